// layers_test.cpp - the host's folders as layers: no source includes a folder above its own,
// the two front ends never include each other, and the screen module is one folder.
//
// The ranks are CODE-MAP.md's. A folder of the same rank is off limits too (batch/ and
// terminal/ are the front ends; text/, line/ and log/ the bottom), so each include that
// crosses folders goes strictly down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kRanks = {
    {"text", 0},  {"line", 0},     {"log", 0},     {"signals", 1}, {"script", 1},
    {"cli", 1},   {"ui", 2},       {"plugins", 3}, {"pipcall", 4}, {"app", 5},
    {"batch", 6}, {"terminal", 6}, {"share", 1},
};

TEST(Layers, NoFolderOfTheHostIncludesOneAboveOrBesideIt) {
  const fs::path host = fs::path(MIRRAVANE_SOURCE_DIR) / "host";
  const std::regex include(R"re(^\s*#\s*include\s+"([a-z_]+)/)re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(host)) {
    const fs::path path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    const fs::path relative = fs::relative(path, host);
    if (std::distance(relative.begin(), relative.end()) < 2) continue;  // main.cpp: the top
    const std::string folder = relative.begin()->string();
    auto rank = kRanks.find(folder);
    ASSERT_NE(rank, kRanks.end()) << "host/" << folder << "/ has no rank here nor in CODE-MAP.md";
    ++files;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      auto target = kRanks.find(m[1].str());
      if (target == kRanks.end() || target->first == folder) continue;
      EXPECT_LT(target->second, rank->second)
          << "host/" << relative.string() << ":" << number << " includes " << m[1] << "/";
    }
  }
  EXPECT_GT(files, 50);
}

TEST(Layers, TheScreenModuleIsTheTerminalFolder) {
  std::ifstream in(fs::path(MIRRAVANE_SOURCE_DIR) / "host" / "CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string cmake = text.str();
  const std::size_t start = cmake.find("add_library(mirravane_screen_objects OBJECT");
  ASSERT_NE(start, std::string::npos);
  // The list ends at its last source, "....cpp)"; comments inside it may hold parentheses.
  const std::string sources = cmake.substr(start, cmake.find(".cpp)", start) - start + 4);
  const std::regex source(R"(\b([a-z_]+)/[a-z_]+\.cpp)");
  int count = 0;
  for (std::sregex_iterator it(sources.begin(), sources.end(), source), end; it != end; ++it) {
    EXPECT_EQ((*it)[1], "terminal") << (*it)[0];
    ++count;
  }
  EXPECT_GT(count, 10);
  // And the core library holds no terminal/ file.
  const std::size_t core = cmake.find("add_library(mirravane_core STATIC");
  ASSERT_NE(core, std::string::npos);
  const std::string core_sources = cmake.substr(core, cmake.find(".cpp)", core) - core + 4);
  EXPECT_NE(core_sources.find("batch/"), std::string::npos);
  EXPECT_EQ(core_sources.find("terminal/"), std::string::npos);
}

}  // namespace
