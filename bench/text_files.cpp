// text_files.cpp - a temporary folder, and deterministic text files of an exact size.
//
// Line n holds its number and a slice of a fixed sentence, 8 to 71 characters before its line
// feed, so lines of many lengths occur; the final line is cut or padded to hit the size.
#include "text_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace bench {
namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr const char kSentence[] =
    "the quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! "
    "0123456789 (){}[]<>=+-*/%&|^~ \"quoted\" 'single' #hash @at $dollar";

std::string Line(std::uint64_t n) {
  char number[24];
  std::snprintf(number, sizeof number, "%06llu ", static_cast<unsigned long long>(n));
  std::size_t length = 1 + (n * 37) % 64;  // 1..64 characters of the sentence
  std::size_t start = (n * 11) % (sizeof kSentence - 1 - 64);
  return std::string(number) + std::string(kSentence + start, length) + "\n";
}

}  // namespace

TempDir::~TempDir() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool TempDir::Create(std::string* error) {
  std::string base = std::filesystem::temp_directory_path().string() + "/mirravane-bench.XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    *error = base + ": " + std::strerror(errno);
    return false;
  }
  path_ = name.data();
  return true;
}

bool WriteTextFile(const std::string& path, std::uint64_t bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = path + ": cannot create";
    return false;
  }
  std::string piece;
  piece.reserve(kPiece + 128);
  std::uint64_t written = 0;
  std::uint64_t n = 0;
  while (written < bytes) {
    piece.clear();
    while (piece.size() < kPiece && written + piece.size() < bytes) piece += Line(n++);
    std::uint64_t room = bytes - written;
    if (piece.size() > room) piece.resize(static_cast<std::size_t>(room));
    if (written + piece.size() == bytes && !piece.empty()) piece.back() = '\n';
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    written += piece.size();
  }
  out.close();
  if (!out) {
    *error = path + ": write failed";
    return false;
  }
  return true;
}

}  // namespace bench
