// line_test_util.h - small helpers the line tests share: byte patterns and bounded reads.
//
// The reads wait in poll for as long as a slow machine could need; the bound only turns a
// hang into a failure and is never what a test measures.
#pragma once

#include "line/line.h"
#include "line/unique_fd.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirravane::testing {

inline constexpr int kHangGuardMs = 20000;

inline LineChoice ParamsOf(LineKind kind, std::string path = {}, LineSettings settings = {}) {
  LineChoice wanted;
  wanted.kind = kind;
  wanted.path = std::move(path);
  wanted.settings = settings;
  return wanted;
}

inline std::vector<std::byte> Bytes(std::string_view text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

inline std::vector<std::byte> AllByteValues(int repeat = 1) {
  std::vector<std::byte> out;
  for (int r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<std::byte>(b));
  return out;
}

// A pattern that shows a lost, repeated or reordered byte.
inline std::vector<std::byte> Pattern(std::size_t size) {
  std::vector<std::byte> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>((i * 7) ^ (i >> 8));
  return out;
}

inline bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kHangGuardMs) > 0;
}

// Reads from the line until size bytes came, or the line ended.
inline std::vector<std::byte> ReadFromLine(Line& line, std::size_t size, LineIo* last = nullptr) {
  std::vector<std::byte> got;
  std::vector<std::byte> buffer(4096);
  LineIo io;
  while (got.size() < size) {
    if (!WaitReadable(line.Fd())) {
      ADD_FAILURE() << "line " << line.Description() << " stayed silent";
      break;
    }
    io = line.Read(std::span(buffer).first(std::min(buffer.size(), size - got.size())));
    if (io.ended()) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(io.count));
  }
  if (last) *last = io;
  return got;
}

// Reads until the line ends; returns what came before.
inline std::vector<std::byte> ReadToEnd(Line& line, LineIo* end) {
  std::vector<std::byte> got;
  std::vector<std::byte> buffer(4096);
  for (;;) {
    if (!WaitReadable(line.Fd())) {
      ADD_FAILURE() << "line " << line.Description() << " did not end";
      return got;
    }
    LineIo io = line.Read(buffer);
    if (io.ended()) {
      *end = io;
      return got;
    }
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(io.count));
  }
}

// Reads exactly size bytes from a plain descriptor (a pty's other side, a socket).
inline std::vector<std::byte> ReadFromFd(int fd, std::size_t size) {
  std::vector<std::byte> got(size);
  std::size_t have = 0;
  while (have < size) {
    if (!WaitReadable(fd)) {
      ADD_FAILURE() << "descriptor stayed silent after " << have << " of " << size << " bytes";
      break;
    }
    ssize_t n = read(fd, got.data() + have, size - have);
    if (n <= 0) {
      ADD_FAILURE() << "descriptor ended after " << have << " of " << size << " bytes";
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  got.resize(have);
  return got;
}

inline void WriteToFd(int fd, std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    ASSERT_GT(n, 0) << "write to descriptor failed";
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace mirravane::testing
