// stream_match.h - checks what arrived on the line against a file and one way of translating it.
//
// A matcher reads the file in small pieces and compares it, translated (line feed as carriage
// return, as carriage return plus line feed, or unchanged), with the bytes handed to Feed, so
// an upload of any size is checked without holding the file or the received data in memory.
// It records the first difference and never stops counting what arrives after it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "line/unique_fd.h"

namespace bench {

using mirravane::UniqueFd;

enum class Translation { kLfToCr, kLfToCrLf, kAsIs };

// How a sender that matches the translation sends a line feed: "as CR", "as CR LF", "unchanged".
const char* LineFeedSentAs(Translation translation);

class StreamMatcher {
 public:
  // Opens the file; false with a message when it cannot be read.
  bool Open(const std::string& path, Translation translation, std::string* error);

  void Feed(std::span<const unsigned char> received);

  // After the last Feed: counts what the file still held, so Exact and Describe are final.
  void Close();

  Translation translation() const { return translation_; }
  bool Exact() const { return !mismatch_ && extra_ == 0 && missing_ == 0 && !read_error_; }
  // "exact", or where and how the received bytes differ from the translated file.
  std::string Describe() const;

 private:
  // The next byte of the translated file; false at its end.
  bool NextExpected(unsigned char* byte);
  bool Refill();

  Translation translation_ = Translation::kLfToCr;
  UniqueFd fd_;
  std::vector<unsigned char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool file_end_ = false;
  bool read_error_ = false;
  int pending_ = -1;  // the second byte of a translated pair, still to come

  std::uint64_t received_ = 0;
  std::uint64_t expected_total_ = 0;  // translated bytes taken from the file so far
  bool mismatch_ = false;
  std::uint64_t mismatch_at_ = 0;
  unsigned char got_ = 0;
  unsigned char want_ = 0;
  std::uint64_t extra_ = 0;    // received beyond the end of the translated file
  std::uint64_t missing_ = 0;  // translated bytes that never arrived
};

}  // namespace bench
