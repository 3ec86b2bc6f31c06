// hex_dump.h - what arrives, kept as bytes and shown as a hex dump: offset, bytes, characters.
//
// The bytes are kept in a ring of a fixed size, numbered from the first byte that ever arrived,
// so a row of the dump keeps its number (and its offset) as more arrives. A row is formatted
// only when it is shown, as wide as the screen allows: 16 bytes on 78 columns and more
// ("00000010  48 65 6c 6c 6f 0d 0a 00  00 00 00 00 00 00 00 00  |Hello...........|"), else 8,
// else 4. Bytes from 0x20 to 0x7e show as themselves in the last column, the rest as '.'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirravane {

class HexDump {
 public:
  explicit HexDump(std::size_t capacity_bytes);

  void Append(std::span<const std::uint8_t> bytes);
  std::uint64_t total() const { return total_; }          // bytes that ever arrived
  std::uint64_t first() const { return total_ - size_; }  // offset of the oldest byte kept

  // Bytes per row for a screen of this width: 16, 8 or 4.
  static int BytesPerRow(int cols);
  // The width of a row of per_row bytes.
  static int RowWidth(int per_row);
  // Rows of per_row bytes: row r holds offsets r * per_row up to (r + 1) * per_row; rows from
  // first_row to end_row (exclusive) hold bytes that are kept. A partial last row counts.
  std::int64_t first_row(int per_row) const;
  std::int64_t end_row(int per_row) const;
  // The text of row r; bytes not kept (or not yet arrived) are blank.
  std::string Row(std::int64_t row, int per_row) const;

 private:
  int At(std::uint64_t offset) const;  // the byte at offset, or -1 when not kept

  std::vector<std::uint8_t> ring_;
  std::size_t start_ = 0;  // index of the oldest byte
  std::size_t size_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace mirravane
