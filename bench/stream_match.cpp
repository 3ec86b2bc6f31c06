// stream_match.cpp - compares received bytes with a translated file, piece by piece.
//
// The file is read through a 64 KiB buffer with read(); after the first difference the
// comparison stops but the counts go on, so the report says both where it went wrong and how
// much arrived in all.
#include "stream_match.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

// Compares two streams in step: for each byte given to Feed, NextExpected supplies one translated
// byte, calling Refill when the buffer runs out. All progress lives in members, so it does not
// matter how the received bytes are split between calls. Open comes first, and Close turns
// whatever is left of the file into the missing count.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

const char* LineFeedSentAs(Translation translation) {
  switch (translation) {
    case Translation::kLfToCr:
      return "as CR";
    case Translation::kLfToCrLf:
      return "as CR LF";
    case Translation::kAsIs:
      return "unchanged";
  }
  return "?";
}

// Resets no counters or end flags, so one matcher serves one comparison.
bool StreamMatcher::Open(const std::string& path, Translation translation, std::string* error) {
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_.valid()) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  translation_ = translation;
  buffer_.assign(kBufferSize, 0);
  return true;
}

bool StreamMatcher::Refill() {
  if (file_end_) return false;
  for (;;) {
    ssize_t n = ::read(fd_.get(), buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    // A failed read ends the file like a real end does, but the flag keeps Exact from returning
    // true.
    if (n <= 0) {
      read_error_ = n < 0;
      file_end_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }
}

bool StreamMatcher::NextExpected(unsigned char* byte) {
  // With kLfToCrLf, "a\nb" comes out as a, CR, LF, b over four calls; the LF waits here in
  // between, even across Feed calls.
  if (pending_ >= 0) {
    *byte = static_cast<unsigned char>(pending_);
    pending_ = -1;
    ++expected_total_;
    return true;
  }
  if (pos_ == len_ && !Refill()) return false;
  unsigned char c = buffer_[pos_++];
  if (c == '\n') {
    switch (translation_) {
      case Translation::kLfToCr:
        c = '\r';
        break;
      case Translation::kLfToCrLf:
        c = '\r';
        pending_ = '\n';
        break;
      case Translation::kAsIs:
        break;
    }
  }
  *byte = c;
  ++expected_total_;
  return true;
}

void StreamMatcher::Feed(std::span<const unsigned char> received) {
  received_ += received.size();
  if (mismatch_) return;
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The file has already ended, so the whole piece is surplus.
    if (extra_ > 0) {
      extra_ += received.size() - i;
      return;
    }
    unsigned char want = 0;
    if (!NextExpected(&want)) {
      // If 10 expected bytes remain and 12 arrive, i is 10 here and 2 are extra.
      extra_ = received.size() - i;
      return;
    }
    if (received[i] != want) {
      mismatch_ = true;
      // NextExpected has already counted this byte, so subtracting 1 gives an offset from zero.
      mismatch_at_ = expected_total_ - 1;
      got_ = received[i];
      want_ = want;
      return;
    }
  }
}

void StreamMatcher::Close() {
  if (mismatch_) return;
  unsigned char ignored = 0;
  while (NextExpected(&ignored)) ++missing_;
  fd_.Reset();
}

// A read error is reported first, because the other counts then rest on a file cut short.
std::string StreamMatcher::Describe() const {
  char text[160];
  if (read_error_) return "the file could not be read";
  if (mismatch_) {
    std::snprintf(text, sizeof text, "differs at byte %llu (got 0x%02x, expected 0x%02x)",
                  static_cast<unsigned long long>(mismatch_at_), got_, want_);
    return text;
  }
  if (missing_ > 0) {
    std::snprintf(text, sizeof text, "%llu of %llu bytes arrived",
                  static_cast<unsigned long long>(received_),
                  static_cast<unsigned long long>(received_ + missing_));
    return text;
  }
  if (extra_ > 0) {
    std::snprintf(text, sizeof text, "%llu bytes more than expected",
                  static_cast<unsigned long long>(extra_));
    return text;
  }
  return "exact";
}

}  // namespace bench
