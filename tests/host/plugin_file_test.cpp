// plugin_file_test.cpp - a plug-in folder holding a module cut short (the start of a real
// plug-in, as an interrupted copy leaves it): every command still runs, through the real
// program, and the listing names the file among those not loaded, with why.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_process.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Runs the real program as a child process against a temporary plug-in folder that holds one whole
// module and one cut short. The fixture builds the folder, keeps the whole module's bytes in
// memory and points the child's environment at it. The test then writes a prefix of those bytes
// and runs four commands for each length. The cut file stays in the folder for all four, so
// commands that do not name it meet it too.
class PluginFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mirravane-cut-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    folder_ = dir_ + "/plugins";
    fs::create_directory(folder_);
    const std::string ascii = std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so";
    fs::create_symlink(fs::canonical(ascii), folder_ + "/pipascii.so");
    std::ifstream in(ascii, std::ios::binary);
    whole_.assign(std::istreambuf_iterator<char>(in), {});
    env_ = {"MIRRAVANE_PLUGIN_DIR=" + folder_, "USER_INI=" + dir_ + "/user.ini", "HOME=" + dir_,
            "XDG_CONFIG_HOME=" + dir_ + "/config", "MIRRAVANE_LOCK_DIR=" + dir_};
    file_ = dir_ + "/up.txt";
    // Six bytes, the count the send message must show; the temporary stream closes here, before a
    // child reads the file.
    std::ofstream(file_) << "hello\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_, folder_, whole_, file_;
  std::vector<std::string> env_;
};

TEST_F(PluginFileTest, AModuleCutShortIsListedAsNotLoadedAndEveryCommandRuns) {
  for (std::size_t size :
       {std::size_t{1000}, std::size_t{64}, whole_.size() / 2, whole_.size() - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    const std::string cut = folder_ + "/trunc.so";
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole_.substr(0, size);

    Result list = RunHost({"plugins"}, env_);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find(" ASCII  PIPASCII  Upload of ASCII files\n"), std::string::npos)
        << list.out;
    // The whole module causes no entry, so the cut one must come directly under the heading.
    EXPECT_NE(list.out.find("not loaded:\n  " + cut + ": not a whole plug-in module ("),
              std::string::npos)
        << list.out;
    EXPECT_EQ(list.out.find(cut + ": not found"), std::string::npos) << list.out;

    Result version = RunHost({"--version"}, env_);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("mirravane ", 0), 0u) << version.out;

    Result send = RunHost({"send", file_}, env_);  // the built-in device
    EXPECT_EQ(send.status, 0) << send.err;
    EXPECT_EQ(send.err, "mirravane: sent 6 bytes of " + file_ + "\n");

    Result info = RunHost({"--pip", cut, "info"}, env_);
    EXPECT_EQ(info.status, 1) << info.err;
    EXPECT_EQ(info.err.rfind("mirravane: plug-in " + cut + ": ", 0), 0u) << info.err;
    // An empty err would pass here, npos being equal to 0 - 1; the prefix check above rules that
    // out.
    EXPECT_EQ(info.err.find('\n'), info.err.size() - 1) << "one line: " << info.err;
    // Touching a mapped page beyond the end of its file raises SIGBUS, which loading a shortened
    // module could do.
    for (const Result* r : {&list, &version, &send, &info})
      EXPECT_NE(r->status, 128 + SIGBUS) << "a bus error";
  }
}

}  // namespace
}  // namespace hosttest
