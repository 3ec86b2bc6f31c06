// reliability_util.h - what the reliability tests share: temporary folders, files whose bytes
// show a loss, the wire form of a file, the process's open descriptors and stored settings.
//
// Header-only and free of the host, so the tests of the plug-in and the platform layer build it
// in every build, the 32-bit one included. Nothing here waits without a bound.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <os2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace reliability {

inline constexpr char kPrfApp[] = "Mirravane PIPs";
inline constexpr char kPrfKey[] = "Ascii by T.Wendlow";

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const char* tag = "reliability") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<long>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text whose every byte position is recognisable: numbered lines of mixed letters, some ending
// in CR LF, some in LF, so a lost, doubled or reordered byte shows and both line ends occur.
inline std::string NumberedText(std::size_t size, std::uint32_t seed = 1) {
  std::string out;
  out.reserve(size + 80);
  std::mt19937 rng(seed);
  for (std::size_t line = 0; out.size() < size; ++line) {
    out += std::to_string(line);
    out += ':';
    const int len = static_cast<int>(rng() % 60);
    for (int i = 0; i < len; ++i) out += static_cast<char>(' ' + rng() % 95);
    out += (rng() % 4 == 0) ? "\r\n" : "\n";
  }
  out.resize(size);
  return out;
}

// What the line carries for a file read as text: CR LF read as LF, then every LF sent as CR.
inline std::string WireForm(std::string_view file, bool binary = false) {
  std::string out;
  out.reserve(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (!binary && c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    out += c == '\n' ? '\r' : c;
  }
  return out;
}

// The descriptors this process has open (the listing's own one not counted).
inline int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;
}

// The 12-byte settings block as the plug-in stores it.
struct Settings {
  std::int32_t delay;
  std::uint32_t show_echo;
  char entrybuf[4];
};
static_assert(sizeof(Settings) == 12);

// Stores raw bytes as the plug-in's profile entry in the profile USER_INI names.
inline bool StoreEntry(std::string_view bytes) {
  return PrfWriteProfileData(HINI_USERPROFILE, kPrfApp, kPrfKey, const_cast<char*>(bytes.data()),
                             static_cast<ULONG>(bytes.size())) != FALSE;
}

inline bool StoreSettings(std::int32_t delay, std::uint32_t echo) {
  Settings s{delay, echo, {}};
  return StoreEntry(std::string_view(reinterpret_cast<const char*>(&s), sizeof s));
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace reliability
