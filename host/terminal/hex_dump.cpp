// hex_dump.cpp - the byte ring and the row format.
//
// Bytes are numbered from the first that ever arrived; the ring keeps the newest and a row
// asks for its bytes by number, so a row of bytes that are gone shows blanks there. A write
// larger than the ring keeps only its end.
#include "terminal/hex_dump.h"

#include <algorithm>
#include <cstdio>

namespace mirravane {

HexDump::HexDump(std::size_t capacity_bytes) : ring_(std::max<std::size_t>(capacity_bytes, 16)) {}

void HexDump::Append(std::span<const std::uint8_t> bytes) {
  total_ += bytes.size();
  if (bytes.size() >= ring_.size()) {  // only the newest bytes fit
    bytes = bytes.last(ring_.size());
    std::copy(bytes.begin(), bytes.end(), ring_.begin());
    start_ = 0;
    size_ = ring_.size();
    return;
  }
  // In at most two copies: up to the ring's end, then from its start.
  const std::size_t n = ring_.size();
  std::size_t at = (start_ + size_) % n;
  std::size_t first = std::min(bytes.size(), n - at);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first),
            ring_.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), ring_.begin());
  std::size_t over = size_ + bytes.size() > n ? size_ + bytes.size() - n : 0;
  size_ = std::min(n, size_ + bytes.size());
  start_ = (start_ + over) % n;
}

int HexDump::BytesPerRow(int cols) {
  for (int per_row : {16, 8})
    if (RowWidth(per_row) <= cols) return per_row;
  return 4;
}

int HexDump::RowWidth(int per_row) {
  // offset, two blanks, "xx " per byte (one more blank after the eighth of 16), "|chars|"
  return 8 + 2 + 3 * per_row + (per_row == 16 ? 1 : 0) + 1 + per_row + 1;
}

std::int64_t HexDump::first_row(int per_row) const {
  return static_cast<std::int64_t>(first() / static_cast<std::uint64_t>(per_row));
}

std::int64_t HexDump::end_row(int per_row) const {
  auto n = static_cast<std::uint64_t>(per_row);
  return static_cast<std::int64_t>((total_ + n - 1) / n);
}

int HexDump::At(std::uint64_t offset) const {
  if (offset < first() || offset >= total_) return -1;
  return ring_[(start_ + (offset - first())) % ring_.size()];
}

std::string HexDump::Row(std::int64_t row, int per_row) const {
  std::uint64_t base = static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(per_row);
  char offset[24];
  std::snprintf(offset, sizeof offset, "%08llx  ", static_cast<unsigned long long>(base));
  std::string text = offset, chars = "|";
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < per_row; ++i) {
    int b = At(base + static_cast<std::uint64_t>(i));
    if (b < 0) {
      text += "   ";
      chars += ' ';
    } else {
      text += kDigits[b >> 4];
      text += kDigits[b & 15];
      text += ' ';
      chars += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
    }
    if (per_row == 16 && i == 7) text += ' ';
  }
  return text + chars + "|";
}

}  // namespace mirravane
