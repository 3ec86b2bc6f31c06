// text_files.h - the temporary folder of a benchmark run and the text files it uploads.
//
// The files are plain printable text in lines of varying length, each ending in a line feed,
// generated deterministically so every tool sends exactly the same bytes. They are written in
// pieces of 64 KiB, so even a 100 MiB file never makes the harness large.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// A folder made with mkdtemp and removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  bool Create(std::string* error);
  const std::string& path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// Writes exactly `bytes` bytes of text to path; the last one is a line feed (when bytes > 0).
bool WriteTextFile(const std::string& path, std::uint64_t bytes, std::string* error);

}  // namespace bench
