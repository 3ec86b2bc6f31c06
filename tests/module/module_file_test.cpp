// module_file_test.cpp - a module file that is not a whole shared object of this machine is
// refused by DosLoadModule before it is mapped: the built plug-in cut short at many sizes (each
// of which dlopen would map past the file's end, a bus error at the first touch) and files that
// are no ELF at all; one of the other class is still the loader's to refuse, and the whole copy
// still loads and answers.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <os2ext.h>

namespace {

class ModuleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-module-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ifstream in(std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so", std::ios::binary);
    whole_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(whole_.size(), 4096u);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A new file (a new name each time: a loaded module is found again by its path).
  std::string Write(const std::string& bytes) {
    std::string path = dir_ + "/m" + std::to_string(++files_) + ".so";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir_, whole_;
  int files_ = 0;
};

TEST_F(ModuleFileTest, APluginCutShortAnywhereIsRefusedWithTheReason) {
  const std::size_t n = whole_.size();
  for (std::size_t size :
       {std::size_t{0}, std::size_t{3}, std::size_t{40}, std::size_t{63}, std::size_t{64},
        std::size_t{1000}, std::size_t{4096}, n / 4, n / 2, 3 * n / 4, n - 100, n - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " of " + std::to_string(n) + " bytes");
    std::string path = Write(whole_.substr(0, size));
    char failed[256] = "";
    HMODULE h = 0;
    EXPECT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &h), ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(h, 0u);
    EXPECT_NE(std::string(failed), "") << "the reason is given";
    EXPECT_EQ(std::string(failed).find('\n'), std::string::npos) << failed;
  }
  std::string path = Write(whole_.substr(0, 1000));
  char failed[256] = "";
  HMODULE h = 0;
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &h), ERROR_BAD_EXE_FORMAT);
  EXPECT_STREQ(failed, "cut short: a segment ends past the file");
}

TEST_F(ModuleFileTest, FilesThatAreNoModuleOfThisMachineAreRefused) {
  std::string other_class = whole_;
  other_class[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
  struct Row {
    const char* name;
    std::string bytes;
    APIRET rc;
    const char* reason;  // what the failed name says, in part
  };
  const Row rows[] = {
      {"text", "#!/bin/sh\necho not a module\n", ERROR_BAD_EXE_FORMAT, "not an ELF file"},
      {"the ELF magic alone", "\177ELF", ERROR_BAD_EXE_FORMAT, "not an ELF file"},
      {"the ELF ident alone", whole_.substr(0, EI_NIDENT), ERROR_BAD_EXE_FORMAT,
       "cut short inside its ELF header"},
      // The loader's own refusal, before it maps anything, in its own words.
      {"the other class", other_class, ERROR_MOD_NOT_FOUND, "wrong ELF class"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = Write(row.bytes);
    char failed[256] = "";
    HMODULE h = 0;
    EXPECT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &h), row.rc);
    EXPECT_NE(std::string(failed).find(row.reason), std::string::npos) << failed;
  }
  char failed[256] = "";
  HMODULE h = 0;
  EXPECT_EQ(DosLoadModule(failed, sizeof failed, dir_.c_str(), &h), ERROR_BAD_EXE_FORMAT)
      << "a folder";
  EXPECT_STREQ(failed, "not a regular file");
}

TEST_F(ModuleFileTest, AWholeCopyStillLoadsAndAnswers) {
  // The copy finds the platform libraries the plug-in needs only beside the plug-in itself
  // (its run path is relative to its folder): the original, loaded first, brings them in.
  HMODULE original = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, (std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so").c_str(),
                          &original),
            NO_ERROR);
  std::string path = Write(whole_);
  HMODULE h = 0;
  char failed[512] = "";
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &h), NO_ERROR) << failed;
  EXPECT_NE(h, original);
  PFN intro = nullptr;
  EXPECT_EQ(DosQueryProcAddr(h, 3, nullptr, &intro), NO_ERROR);
  EXPECT_NE(intro, nullptr);
  const OS2MODULETABLE* table = Os2QueryModuleTable(h);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->name, "PIPASCII");
  EXPECT_EQ(DosFreeModule(h), NO_ERROR);
  EXPECT_EQ(DosFreeModule(original), NO_ERROR);
}

}  // namespace
