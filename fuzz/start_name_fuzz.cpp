// start_name_fuzz.cpp - the file dialog's starting name (the plug-in's BuildStartName) for any
// path bytes up to 600 and working directories of any depth.
//
// The plug-in's source is compiled in. The path lies in a buffer of exactly its length and
// NUL, and the control block is filled with a pattern, so reading past the path or writing
// past szFullFile (inside one object, where the address sanitizer is blind) is caught.
// Expected: an absolute name kept, a relative one joined to the current directory with one
// backslash, exactly when it fits; szFullFile always terminated within CCHMAXPATH.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <os2ext.h>
#include <unistd.h>

#include "../plugins/ascii/pipascii.cpp"
#include "fuzz_check.h"

namespace {

constexpr unsigned char kFill = 0xA5;

// A folder below root whose platform name ("C:" and the Linux name with backslashes, C: being
// the Linux root) is `want` characters long.
std::string FolderOfLength(const std::string& root, std::size_t want) {
  std::string dir = root;
  std::size_t left = want > 2 + dir.size() ? want - 2 - dir.size() : 0;
  while (left > 1) {
    std::size_t take = left > 61 ? (left - 61 == 1 ? 60 : 61) : left;  // never leave a lone '/'
    dir += '/' + std::string(take - 1, 'd');
    left -= take;
  }
  return dir;
}

// Working directories from short to longer than any platform name can be.
struct Folders {
  Folders() {
    char tmpl[] = "/tmp/fuzz-start-XXXXXX";
    FUZZ_CHECK(mkdtemp(tmpl) != nullptr, "a temporary folder");
    root = tmpl;
    for (std::size_t want : {0, 100, 200, 250, 257, 258, 259, 260, 300}) {
      dirs.push_back(FolderOfLength(root, want));
      std::filesystem::create_directories(dirs.back());
    }
  }
  ~Folders() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
  std::vector<std::string> dirs;
};

bool PatternAfterName() {
  const auto* block = reinterpret_cast<const unsigned char*>(&fdlg);
  for (std::size_t i = offsetof(FILEDLG, szFullFile) + CCHMAXPATH; i < sizeof fdlg; ++i)
    if (block[i] != kFill) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folders folders;
  FuzzedDataProvider in(data, size);

  const std::size_t which = in.ConsumeIntegralInRange<std::size_t>(0, folders.dirs.size());
  if (which == folders.dirs.size()) {
    setenv(OS2_DRIVES_VARIABLE, "C:=", 1);  // the working directory is on no drive
    FUZZ_CHECK(chdir(folders.dirs[0].c_str()) == 0, "chdir");
  } else {
    unsetenv(OS2_DRIVES_VARIABLE);
    FUZZ_CHECK(chdir(folders.dirs[which].c_str()) == 0, "chdir");
  }
  std::string text = in.ConsumeRandomLengthString(600);
  text.resize(std::strlen(text.c_str()));
  const std::size_t len = text.size();

  std::unique_ptr<char, decltype(&std::free)> path(static_cast<char*>(std::malloc(len + 1)),
                                                   &std::free);
  std::memcpy(path.get(), text.c_str(), len + 1);

  char cwd[CCHMAXPATH];
  const bool have_cwd = DosQueryPathInfo(".", FIL_QUERYFULLNAME, cwd, sizeof cwd) == NO_ERROR;

  std::memset(&fdlg, kFill, sizeof fdlg);
  const BOOL built = BuildStartName(path.get());

  FUZZ_CHECK(PatternAfterName(), "nothing written past szFullFile");
  const bool absolute = text[0] == '\\' || (len > 0 && text[1] == ':');
  std::string expected;
  if (absolute) {
    expected = text;
  } else if (have_cwd) {
    expected = std::string(cwd) + '\\' + text;
  }
  const bool fits = (absolute || have_cwd) && expected.size() < CCHMAXPATH;
  FUZZ_CHECK(built == (fits ? TRUE : FALSE), "TRUE exactly when the name fits");
  if (built) {
    FUZZ_CHECK(std::memchr(fdlg.szFullFile, 0, CCHMAXPATH) != nullptr, "terminated within 260");
    FUZZ_CHECK(expected == fdlg.szFullFile, "the name kept or joined with one backslash");
  } else {
    // What AskFilename goes on with: the block's name emptied.
    std::memset(fdlg.szFullFile, 0, sizeof fdlg.szFullFile);
  }
  return 0;
}
