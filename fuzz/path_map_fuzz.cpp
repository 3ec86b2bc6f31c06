// path_map_fuzz.cpp - the platform's path names onto Linux names and back, on arbitrary names.
//
// Drives map into a temporary folder (or as the input's own OS2_DRIVES says), the working
// directory on one of them. Every answer goes into a buffer of exactly cb bytes from malloc, so
// a write past it is caught. Expected: the same answer as with a large buffer or a clear
// overflow, nothing written on any error; a Linux name always inside a mapped drive (".."
// never climbs out); there, back and there again changes nothing; the fully qualified name and
// the name itself map to the same Linux name.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <os2ext.h>
#include <unistd.h>

#include "../os2/doscalls/path_map.h"
#include "fuzz_check.h"

namespace {

constexpr unsigned char kFill = 0xA5;

// A buffer of exactly cb bytes, filled with a pattern so an untouched buffer can be told.
class ExactBuffer {
 public:
  // malloc(0) under the address sanitizer is a block with no usable byte at all.
  explicit ExactBuffer(ULONG cb) : cb_(cb), p_(static_cast<char*>(std::malloc(cb))) {
    FUZZ_CHECK(p_ != nullptr, "memory");
    std::memset(p_, kFill, cb_);
  }
  ~ExactBuffer() { std::free(p_); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;
  char* get() { return p_; }
  bool Untouched() const {
    for (ULONG i = 0; i < cb_; ++i)
      if (static_cast<unsigned char>(p_[i]) != kFill) return false;
    return true;
  }
  bool Terminated() const { return std::memchr(p_, 0, cb_) != nullptr; }

 private:
  ULONG cb_;
  char* p_;
};

struct Tree {
  Tree() {
    char tmpl[] = "/tmp/fuzz-paths-XXXXXX";
    FUZZ_CHECK(mkdtemp(tmpl) != nullptr, "a temporary folder");
    root = tmpl;
    std::filesystem::create_directories(root + "/c/sub/deeper");
    std::filesystem::create_directories(root + "/c/d");
    std::filesystem::create_directories(root + "/e");
    FUZZ_CHECK(chdir((root + "/c/sub").c_str()) == 0, "the working directory");
    nested = "C:=" + root + "/c;D:=" + root + "/c/d;E:=" + root + "/e";
  }
  ~Tree() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
  std::string nested;  // C: and a drive inside it, and one beside it
};

using Call = APIRET (*)(PCSZ, PSZ, ULONG);

// The call's answer with a generous buffer, and the same call into exactly cb bytes.
APIRET Checked(Call call, const std::string& in, ULONG big, ULONG cb, std::string* out) {
  std::string large(big, '\0');
  APIRET rc = call(in.c_str(), large.data(), big);
  if (rc == NO_ERROR) {
    FUZZ_CHECK(std::memchr(large.data(), 0, big) != nullptr, "the answer is terminated");
    *out = large.c_str();
  }
  ExactBuffer small(cb);
  APIRET rc_small = call(in.c_str(), small.get(), cb);
  if (rc == NO_ERROR && out->size() < cb) {
    FUZZ_CHECK(rc_small == NO_ERROR, "an answer that fits is given");
    FUZZ_CHECK(*out == small.get(), "the same answer in a small buffer");
  } else {
    FUZZ_CHECK(rc_small == (rc == NO_ERROR ? ERROR_BUFFER_OVERFLOW : rc),
               "a small buffer changes only the fit");
    FUZZ_CHECK(small.Untouched(), "nothing written on an error");
  }
  return rc;
}

APIRET FullName(PCSZ name, PSZ buf, ULONG cb) {
  return DosQueryPathInfo(name, FIL_QUERYFULLNAME, buf, cb);
}

// The name as the C calls see it: up to its first NUL.
std::string CName(std::string s) {
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool InsideSomeDrive(const os2::paths::DriveMap& drives, const std::string& linux_name) {
  for (int d = 0; d < os2::paths::kDriveCount; ++d) {
    if (!drives.Mapped(d)) continue;
    const std::string& root = drives.Root(d);
    if (root == "/" || linux_name == root ||
        (linux_name.starts_with(root) && linux_name[root.size()] == '/'))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  FuzzedDataProvider in(data, size);

  std::string wanted;
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      wanted = tree.nested;
      break;
    case 1:
      break;  // C: is the Linux root, every other drive unmapped
    default:
      wanted = CName(in.ConsumeRandomLengthString(120));
      break;
  }
  setenv(OS2_DRIVES_VARIABLE, wanted.c_str(), 1);
  const os2::paths::DriveMap drives = os2::paths::DriveMap::Parse(wanted.c_str());

  const ULONG cb = in.ConsumeIntegralInRange<ULONG>(0, 300);
  const std::string os2_name = CName(in.ConsumeRandomLengthString(600));
  const int prefix = in.ConsumeIntegralInRange<int>(0, 3);
  std::string linux_name = CName(in.ConsumeRandomLengthString(600));
  if (prefix == 1) linux_name = tree.root + "/c/" + linux_name;
  if (prefix == 2) linux_name = tree.root + "/c/d/" + linux_name;
  if (prefix == 3) linux_name = tree.root + "/e/" + linux_name;

  // Platform name -> Linux name.
  std::string linux_of;
  APIRET rc_to = Checked(Os2PathToLinux, os2_name, PATH_MAX, cb, &linux_of);
  if (rc_to == NO_ERROR) {
    FUZZ_CHECK(linux_of.starts_with('/'), "an absolute Linux name");
    FUZZ_CHECK(InsideSomeDrive(drives, linux_of), "never outside the mapped folders");
    // There and back and there again.
    std::string os2_of;
    APIRET rc_back = Checked(Os2PathFromLinux, linux_of, CCHMAXPATH, cb, &os2_of);
    if (linux_of.find('\\') == std::string::npos) {
      FUZZ_CHECK(rc_back == NO_ERROR, "a mapped name maps back");
      std::string again;
      FUZZ_CHECK(Checked(Os2PathToLinux, os2_of, PATH_MAX, cb, &again) == NO_ERROR,
                 "the name mapped back maps again");
      FUZZ_CHECK(WithoutTrailingSlash(again) == WithoutTrailingSlash(linux_of),
                 "to Linux, back and again is the same name");
    }
  }

  // The fully qualified platform name.
  std::string full;
  APIRET rc_full = Checked(FullName, os2_name, CCHMAXPATH, cb, &full);
  if (rc_full == NO_ERROR) {
    FUZZ_CHECK(full.size() >= 3 && full[1] == ':' && full[2] == '\\', "D:\\ first");
    FUZZ_CHECK(rc_to == NO_ERROR, "a name with a full name has a Linux name");
    std::string linux_of_full;
    FUZZ_CHECK(Checked(Os2PathToLinux, full, PATH_MAX, cb, &linux_of_full) == NO_ERROR,
               "the full name maps");
    FUZZ_CHECK(WithoutTrailingSlash(linux_of_full) == WithoutTrailingSlash(linux_of),
               "the full name is the same file");
  }

  // File information never fills a buffer smaller than its record.
  {
    const ULONG cb_info = std::min<ULONG>(cb, sizeof(FILESTATUS3));
    ExactBuffer info(cb_info);
    APIRET rc = DosQueryPathInfo(os2_name.c_str(), FIL_STANDARD, info.get(), cb_info);
    if (cb_info < sizeof(FILESTATUS3)) {
      FUZZ_CHECK(rc == ERROR_BUFFER_OVERFLOW && info.Untouched(), "a short record buffer");
    } else if (rc != NO_ERROR) {
      FUZZ_CHECK(info.Untouched(), "nothing written on an error");
    }
  }

  // A drive's current directory: the size needed comes back when the buffer is too small.
  {
    const ULONG disk = in.ConsumeIntegralInRange<ULONG>(0, os2::paths::kDriveCount + 1);
    std::string dir(CCHMAXPATH + 1, '\0');
    ULONG cb_dir = static_cast<ULONG>(dir.size());
    const APIRET rc = DosQueryCurrentDir(disk, reinterpret_cast<PBYTE>(dir.data()), &cb_dir);
    ExactBuffer small(cb);
    ULONG cb_small = cb;
    const APIRET rc_small =
        DosQueryCurrentDir(disk, reinterpret_cast<PBYTE>(small.get()), &cb_small);
    if (rc == NO_ERROR) {
      const std::size_t needed = std::strlen(dir.c_str()) + 1;
      FUZZ_CHECK(needed <= CCHMAXPATH, "a directory fits a path buffer");
      if (needed <= cb) {
        FUZZ_CHECK(rc_small == NO_ERROR && dir.c_str() == std::string(small.get()), "the same");
      } else {
        FUZZ_CHECK(rc_small == ERROR_BUFFER_OVERFLOW && cb_small == needed && small.Untouched(),
                   "too small: the size needed and nothing written");
      }
    } else {
      FUZZ_CHECK(rc_small == rc && small.Untouched(), "an error whatever the buffer");
    }
  }

  // Linux name -> platform name.
  std::string os2_of;
  APIRET rc_from = Checked(Os2PathFromLinux, linux_name, CCHMAXPATH, cb, &os2_of);
  if (rc_from == NO_ERROR) {
    FUZZ_CHECK(linux_name.find('\\') == std::string::npos, "a backslash is never mapped");
    FUZZ_CHECK(os2_of.size() <= CCHMAXPATH - 1 && os2_of[1] == ':' && os2_of[2] == '\\',
               "a fully qualified platform name");
    std::string linux_again;
    FUZZ_CHECK(Checked(Os2PathToLinux, os2_of, PATH_MAX, cb, &linux_again) == NO_ERROR,
               "the platform name maps back");
    std::string os2_again;
    FUZZ_CHECK(Checked(Os2PathFromLinux, linux_again, CCHMAXPATH, cb, &os2_again) == NO_ERROR,
               "and forth");
    FUZZ_CHECK(os2_again == os2_of, "back and forth is the same platform name");
  }
  return 0;
}
