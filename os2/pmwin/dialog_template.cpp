// dialog_template.cpp - the byte-by-byte decoder of binary dialog templates.
//
// The item array has no count of its own: item 0 is the root and each item is followed by
// its whole subtree, cChildren counting its direct children. The walk keeps an explicit
// stack (bounded depth) and stops at the template's end, so neither deep nesting nor a child
// count that promises more items than exist can run it off the bytes.
#include "dialog_template.h"

namespace os2::pmwin {
namespace {

constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kItemSize = 30;
// The root counts as a level, so a chain of 64 nested items decodes and a 65th level is refused.
constexpr std::size_t kMaxDepth = 64;
constexpr USHORT kNone = 0xFFFF;

// The readers do no bounds checks of their own: every caller must establish the range with Has, or
// by the item count, before reading.
class Bytes {
 public:
  explicit Bytes(std::span<const BYTE> b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  // Compares against the bytes left instead of computing at + n, which could wrap for a huge n and
  // pass.
  bool Has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  // Low byte first: 34 12 reads as 0x1234.
  USHORT U16(std::size_t at) const {
    return static_cast<USHORT>(b_[at] | static_cast<unsigned>(b_[at + 1]) << 8);
  }
  ULONG U32(std::size_t at) const {
    return static_cast<ULONG>(U16(at)) | static_cast<ULONG>(U16(at + 2)) << 16;
  }
  std::span<const BYTE> Sub(std::size_t at, std::size_t n) const { return b_.subspan(at, n); }
  // n bytes at `at` as text, ending early at a NUL.
  std::string Text(std::size_t at, std::size_t n) const {
    std::string s;
    for (std::size_t i = 0; i < n && b_[at + i] != 0; ++i)
      s.push_back(static_cast<char>(b_[at + i]));
    return s;
  }

 private:
  std::span<const BYTE> b_;
};

// Needs all kItemSize bytes at `at` to be in range, which the caller's max_items test ensures. On
// false, *item may be partly filled.
bool ReadItem(const Bytes& b, std::size_t at, TemplateItem* item, USHORT* children) {
  item->status = b.U16(at + 0);
  *children = b.U16(at + 2);
  USHORT cch_class = b.U16(at + 4), off_class = b.U16(at + 6);
  USHORT cch_text = b.U16(at + 8), off_text = b.U16(at + 10);
  item->style = b.U32(at + 12);
  // The cast restores the sign, so 0xFFFF becomes -1.
  item->x = static_cast<SHORT>(b.U16(at + 16));
  item->y = static_cast<SHORT>(b.U16(at + 18));
  item->cx = static_cast<SHORT>(b.U16(at + 20));
  item->cy = static_cast<SHORT>(b.U16(at + 22));
  item->id = b.U16(at + 24);
  USHORT off_pres = b.U16(at + 26), off_ctl = b.U16(at + 28);

  // With no name length, the offset field is itself the class index, and 0 is refused.
  if (cch_class == 0) {
    if (off_class == 0) return false;
    item->predefined = off_class;
  } else {
    if (!b.Has(off_class, cch_class)) return false;
    item->class_name = b.Text(off_class, cch_class);
    // A name starting with NUL comes out empty, and an empty class_name would make the item pass
    // for one of a predefined class.
    if (item->class_name.empty()) return false;
  }
  if (cch_text != 0) {
    if (!b.Has(off_text, cch_text)) return false;
    item->text = b.Text(off_text, cch_text);
  }
  if (off_pres != kNone && off_pres != 0) {
    if (!b.Has(off_pres, 4)) return false;
    ULONG cb = b.U32(off_pres);
    if (!b.Has(off_pres + 4u, cb)) return false;
    if (!ParsePresParams(b.Sub(off_pres + 4u, cb), &item->pres_params)) return false;
  }
  if (off_ctl != kNone && off_ctl != 0) {
    if (!b.Has(off_ctl, 2)) return false;
    USHORT cb = b.U16(off_ctl);
    if (!b.Has(off_ctl + 2u, cb)) return false;
    auto data = b.Sub(off_ctl + 2u, cb);
    // A zero count still sets ctl_data, to an empty vector, which stays distinct from an item
    // without control data.
    item->ctl_data.emplace(data.begin(), data.end());
  }
  return true;
}

}  // namespace

// Appends to *out; entries read before a bad one stay there when this returns false.
bool ParsePresParams(std::span<const BYTE> block,
                     std::vector<std::pair<ULONG, std::vector<BYTE>>>* out) {
  Bytes b(block);
  std::size_t at = 0;
  while (at < b.size()) {
    if (!b.Has(at, 8)) return false;
    ULONG id = b.U32(at);
    ULONG cb = b.U32(at + 4);
    at += 8;
    if (!b.Has(at, cb)) return false;
    auto value = b.Sub(at, cb);
    out->emplace_back(id, std::vector<BYTE>(value.begin(), value.end()));
    at += cb;
  }
  return true;
}

std::optional<DialogTemplateData> DecodeDialogTemplate(std::span<const BYTE> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  Bytes whole(bytes);
  std::size_t cb = whole.U16(0);
  if (cb < kHeaderSize || cb > bytes.size()) return std::nullopt;
  // From here offsets are checked against the declared size, even if the caller passed more bytes.
  Bytes b(bytes.first(cb));
  if (b.U16(2) != 0) return std::nullopt;  // template type
  DialogTemplateData data;
  data.codepage = b.U16(4);
  std::size_t items_at = b.U16(6);
  data.focus_item = b.U16(10);
  if (items_at < kHeaderSize || !b.Has(items_at, kItemSize)) return std::nullopt;
  // Whole items that fit: cb 100 with items at 14 leaves 86 bytes, so 2.
  std::size_t max_items = (cb - items_at) / kItemSize;

  struct Open {
    int index;
    USHORT remaining;
  };
  std::vector<Open> open;
  // Each item's parent is the innermost open item still owed children. A root with two children,
  // the first having one child, gives parents -1, 0, 1, 0. Parents thus precede their children, as
  // window creation requires.
  for (std::size_t i = 0;; ++i) {
    int parent = -1;
    if (i > 0) {
      while (!open.empty() && open.back().remaining == 0) open.pop_back();
      if (open.empty()) break;
      --open.back().remaining;
      parent = open.back().index;
    }
    if (i >= max_items || open.size() >= kMaxDepth) return std::nullopt;
    TemplateItem item;
    USHORT children = 0;
    if (!ReadItem(b, items_at + i * kItemSize, &item, &children)) return std::nullopt;
    item.parent = parent;
    data.items.push_back(std::move(item));
    open.push_back({static_cast<int>(i), children});
  }
  // Checked last, once the item count is known; dialog creation indexes its window list with this
  // value.
  if (data.focus_item != kNone && data.focus_item >= data.items.size()) return std::nullopt;
  return data;
}

}  // namespace os2::pmwin
