// module_test.cpp - the built plug-in as a module: its exports, ordinals and name, and how the
// platform's module calls find, load and free it.
#include <gtest/gtest.h>

#include <os2ext.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <set>
#include <string>

namespace {

// Loads the built plug-in through the Dos module calls and compares what they report with a fixed
// list of exports, then reads the library's dynamic symbols with nm and compares those with the
// same list. Load counts and the extended library path belong to the process, so the tests free
// each handle they obtain.
std::string PluginPath() { return std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so"; }

// A change to the plug-in's exports must be made in this list too, and also in the table test,
// which expects a count of 7 and takes 8 as the first unused ordinal.
struct Export {
  const char* name;
  ULONG ordinal;
};
// As the module definition lists them.
const Export kExports[] = {{"pipCustom", 1}, {"pipSend", 2},    {"pipIntro", 3},  {"pipSetup", 4},
                           {"pipInit", 5},   {"pipReceive", 6}, {"pipCleanup", 7}};

TEST(Module, TableNamesTheModuleAndEveryOrdinal) {
  HMODULE hmod = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, PluginPath().c_str(), &hmod), NO_ERROR);
  const OS2MODULETABLE* table = Os2QueryModuleTable(hmod);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->name, "PIPASCII");
  EXPECT_STREQ(table->description, "Plug in Ascii Upload Protocol");
  ASSERT_EQ(table->cExports, 7u);
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    // A nonzero ordinal selects by number and ordinal 0 by name; both routes must reach the same
    // address.
    PFN by_ordinal = nullptr, by_name = nullptr;
    ASSERT_EQ(DosQueryProcAddr(hmod, e.ordinal, nullptr, &by_ordinal), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(hmod, 0, e.name, &by_name), NO_ERROR);
    EXPECT_EQ(by_ordinal, by_name);
  }
  PFN pfn = nullptr;
  EXPECT_EQ(DosQueryProcAddr(hmod, 8, nullptr, &pfn), ERROR_INVALID_ORDINAL);
  EXPECT_EQ(DosQueryProcAddr(hmod, 0, "VersionServed", &pfn), ERROR_PROC_NOT_FOUND);
  // This symbol is in the library's dynamic table, as the nm test shows, so a plain dlsym would
  // find it; the lookup must refuse it all the same.
  EXPECT_EQ(DosQueryProcAddr(hmod, 0, "os2_module_table", &pfn), ERROR_PROC_NOT_FOUND)
      << "only listed exports resolve by name";
  EXPECT_EQ(DosFreeModule(hmod), NO_ERROR);
}

TEST(Module, HandlesCountLoadsAndDieWithTheLastFree) {
  HMODULE a = 0, b = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, PluginPath().c_str(), &a), NO_ERROR);
  ASSERT_EQ(DosLoadModule(nullptr, 0, PluginPath().c_str(), &b), NO_ERROR);
  // The second load adds to the count instead of making a new handle, so two frees are needed:
  // after the first, lookups still work; after the second, the handle is invalid even for another
  // free.
  EXPECT_EQ(a, b);
  EXPECT_EQ(DosFreeModule(a), NO_ERROR);
  PFN pfn = nullptr;
  EXPECT_EQ(DosQueryProcAddr(a, 1, nullptr, &pfn), NO_ERROR) << "still loaded once";
  EXPECT_EQ(DosFreeModule(a), NO_ERROR);
  EXPECT_EQ(DosQueryProcAddr(a, 1, nullptr, &pfn), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFreeModule(a), ERROR_INVALID_HANDLE);

  HMODULE c = 0;
  ASSERT_EQ(DosLoadModule(nullptr, 0, PluginPath().c_str(), &c), NO_ERROR);
  // A stale copy of the old handle must not reach the module loaded later.
  EXPECT_NE(c, a) << "a reloaded module gets a new handle";
  EXPECT_EQ(DosFreeModule(c), NO_ERROR);
}

TEST(Module, NamesAreFoundOnlyWhereTheProgramSaidToLook) {
  char failed[256];
  HMODULE h = 0;
  // A bare name is not looked up in the current directory.
  ASSERT_EQ(chdir(MIRRAVANE_PLUGIN_DIR), 0);
  // On failure the call writes the name it could not load into the buffer.
  EXPECT_EQ(DosLoadModule(failed, sizeof failed, "pipascii", &h), ERROR_MOD_NOT_FOUND);
  EXPECT_STREQ(failed, "pipascii");
  EXPECT_EQ(DosLoadModule(failed, sizeof failed, "./pipascii.so", &h), ERROR_INVALID_NAME);
  EXPECT_EQ(DosLoadModule(failed, sizeof failed, "/nonexistent/pipascii.so", &h),
            ERROR_FILE_NOT_FOUND);
  // The extended library path is searched, upper-case module names map to the file.
  ASSERT_EQ(DosSetExtLIBPATH(MIRRAVANE_PLUGIN_DIR, BEGIN_LIBPATH), NO_ERROR);
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, "PIPASCII", &h), NO_ERROR);
  char name[512];
  ASSERT_EQ(DosQueryModuleName(h, sizeof name, name), NO_ERROR);
  // The module was asked for by bare name, yet the query gives the full path of the file found.
  EXPECT_EQ(std::string(name), PluginPath());
  EXPECT_EQ(DosQueryModuleName(h, 4, name), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosFreeModule(h), NO_ERROR);
  DosSetExtLIBPATH("", BEGIN_LIBPATH);
}

// The library exports the seven entry points and the module's tables, nothing else.
TEST(Module, DynamicSymbolsAreExactlyTheExports) {
  std::string cmd = "nm -D --defined-only " + PluginPath();
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    char address[64], type[8], name[256];
    // Each width is one less than its array, leaving room for the terminating null. Lines without
    // all three fields are skipped.
    if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3) symbols.insert(name);
  }
  // The exit status of nm is checked first, so a failed command shows up as such and not as a
  // wrong set of symbols.
  ASSERT_EQ(pclose(p), 0) << cmd;
  std::set<std::string> expected = {"os2_module_table", "os2_resource_table"};
  for (const Export& e : kExports) expected.insert(e.name);
  EXPECT_EQ(symbols, expected);
}

}  // namespace
