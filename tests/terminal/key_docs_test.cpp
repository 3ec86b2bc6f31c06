// key_docs_test.cpp - the keys the terminal has are the keys the man page and the README name.
//
// The help window and the status line's hint are made from the terminal's command table, so
// the table stands for both; the man page's KEYS section and the README's key table are read
// from the source tree. A key added, dropped or renamed in one place fails here until the
// others say the same.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "terminal/terminal.h"

namespace mirravane {
namespace {

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(MIRRAVANE_SOURCE_DIR) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<char> TableKeys() {
  std::set<char> keys;
  for (const Terminal::CommandSpec& c : Terminal::Commands()) keys.insert(c.key);
  return keys;
}

// ".TP" then ".B x" within the KEYS section.
std::set<char> ManPageKeys() {
  std::string page = ReadSource("doc/mirravane.1");
  std::size_t from = page.find("\n.SH KEYS\n");
  std::size_t to = page.find("\n.SH ", from + 1);
  EXPECT_NE(from, std::string::npos);
  std::istringstream section(page.substr(from, to - from));
  std::set<char> keys;
  std::string previous;
  for (std::string line; std::getline(section, line); previous = line)
    if (previous == ".TP" && line.size() == 4 && line.starts_with(".B ")) keys.insert(line[3]);
  return keys;
}

// "| Ctrl-A x | ..." rows of the README's key table.
std::set<char> ReadmeKeys() {
  std::istringstream readme(ReadSource("README.md"));
  std::set<char> keys;
  for (std::string line; std::getline(readme, line);)
    if (line.starts_with("| Ctrl-A ") && line.size() > 11 && line[10] == ' ') keys.insert(line[9]);
  return keys;
}

std::string Text(const std::set<char>& keys) { return std::string(keys.begin(), keys.end()); }

TEST(KeyDocs, TheManPageAndTheReadmeNameEveryCommandKey) {
  std::string table = Text(TableKeys());
  EXPECT_GE(table.size(), 10u);
  EXPECT_EQ(Text(ManPageKeys()), table) << "doc/mirravane.1, section KEYS";
  EXPECT_EQ(Text(ReadmeKeys()), table) << "README.md, the key table";
}

TEST(KeyDocs, EveryCommandHasItsKeyOnceAndAHelpLine) {
  std::set<char> seen;
  for (const Terminal::CommandSpec& c : Terminal::Commands()) {
    SCOPED_TRACE(std::string(1, c.key));
    EXPECT_TRUE(seen.insert(c.key).second) << "one command per key";
    EXPECT_TRUE(c.key == '?' || c.key == '[' || (c.key >= 'a' && c.key <= 'z'))
        << "a key that works with Ctrl held, or a sign";
    EXPECT_NE(std::string(c.help), "");
    EXPECT_NE(c.run, nullptr);
  }
}

}  // namespace
}  // namespace mirravane
