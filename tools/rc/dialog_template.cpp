// dialog_template.cpp - writes the binary dialog template.
//
// Layout: 14-byte header, one 30-byte DLGTITEM per window in pre-order (each followed by its
// subtree), then per item its class name, text, presentation parameters and control data.
// Blocks holding ULONGs are placed so those ULONGs are 4-aligned in a 4-aligned template, which
// lets a reader cast as well as copy. Bytes are written one by one, never through host structs.
#include "dialog_template.h"

#include <cstddef>

namespace rctool {
namespace {

constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kItemSize = 30;
constexpr std::size_t kMaxTemplate = 0xFFFF;
constexpr std::uint16_t kNone = 0xFFFF;

struct Flat {
  const DialogItem* item;
  std::uint16_t children;
};

void Flatten(const std::vector<DialogItem>& items, std::vector<Flat>* out) {
  for (const DialogItem& item : items) {
    out->push_back({&item, static_cast<std::uint16_t>(item.children.size())});
    Flatten(item.children, out);
  }
}

std::size_t CountItems(const std::vector<DialogItem>& items) {
  std::size_t n = items.size();
  for (const DialogItem& item : items) n += CountItems(item.children);
  return n;
}

class Writer {
 public:
  explicit Writer(std::size_t fixed) : bytes_(fixed, 0) {}

  void Put16(std::size_t at, std::uint32_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  void Append16(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void Append32(std::uint32_t v) {
    Append16(v & 0xFFFF);
    Append16(v >> 16);
  }
  void AppendBytes(const std::vector<std::uint8_t>& v) {
    bytes_.insert(bytes_.end(), v.begin(), v.end());
  }
  // A NUL-terminated string; returns where it starts.
  std::size_t AppendString(const std::string& s) {
    std::size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    return at;
  }
  // Pads with zeros until size % 4 == rest.
  void AlignTo(std::size_t rest) {
    while (bytes_.size() % 4 != rest) bytes_.push_back(0);
  }
  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

bool EncodeDialogTemplate(const DialogTemplate& dialog, std::vector<std::uint8_t>* out,
                          std::string* error) {
  std::size_t count = CountItems(dialog.items);
  if (kHeaderSize + count * kItemSize > kMaxTemplate) {
    *error = "the dialog template has too many windows (" + std::to_string(count) + ")";
    return false;
  }
  std::vector<Flat> flat;
  flat.reserve(count);
  Flatten(dialog.items, &flat);

  Writer w(kHeaderSize + count * kItemSize);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const DialogItem& item = *flat[i].item;
    std::size_t at = kHeaderSize + i * kItemSize;
    w.Put16(at + 0, 0);  // fsItemStatus
    w.Put16(at + 2, flat[i].children);
    if (item.class_name.empty()) {
      w.Put16(at + 4, 0);
      w.Put16(at + 6, item.class_index);
    } else {
      std::size_t off = w.AppendString(item.class_name);
      w.Put16(at + 4, static_cast<std::uint32_t>(item.class_name.size()));
      w.Put16(at + 6, static_cast<std::uint32_t>(off));
    }
    std::size_t text_off = w.AppendString(item.text);
    w.Put16(at + 8, static_cast<std::uint32_t>(item.text.size()));
    w.Put16(at + 10, static_cast<std::uint32_t>(text_off));
    w.Put32(at + 12, item.style);
    w.Put16(at + 16, static_cast<std::uint16_t>(item.x));
    w.Put16(at + 18, static_cast<std::uint16_t>(item.y));
    w.Put16(at + 20, static_cast<std::uint16_t>(item.cx));
    w.Put16(at + 22, static_cast<std::uint16_t>(item.cy));
    w.Put16(at + 24, item.id);
    if (item.pres_params.empty()) {
      w.Put16(at + 26, kNone);
    } else {
      w.AlignTo(0);
      w.Put16(at + 26, static_cast<std::uint32_t>(w.Size()));
      std::size_t cb = 0;
      for (const PresParam& p : item.pres_params) cb += 8 + p.value.size();
      if (cb > kMaxTemplate) {
        *error = "the presentation parameters of one window are too large";
        return false;
      }
      w.Append32(static_cast<std::uint32_t>(cb));
      for (const PresParam& p : item.pres_params) {
        w.Append32(p.id);
        w.Append32(static_cast<std::uint32_t>(p.value.size()));
        w.AppendBytes(p.value);
      }
    }
    if (!item.has_ctl_data) {
      w.Put16(at + 28, kNone);
    } else {
      w.AlignTo(2);  // the data after the USHORT count starts 4-aligned
      if (item.ctl_data.size() > kMaxTemplate) {
        *error = "the control data of one window is too large";
        return false;
      }
      w.Put16(at + 28, static_cast<std::uint32_t>(w.Size()));
      w.Append16(static_cast<std::uint32_t>(item.ctl_data.size()));
      w.AppendBytes(item.ctl_data);
    }
    if (w.Size() > kMaxTemplate) break;  // reported below; offsets would no longer fit
  }
  if (w.Size() > kMaxTemplate) {
    *error = "the dialog template is larger than 65535 bytes";
    return false;
  }
  w.Put16(0, static_cast<std::uint32_t>(w.Size()));  // cbTemplate
  w.Put16(2, 0);                                     // type
  w.Put16(4, dialog.codepage);
  w.Put16(6, kHeaderSize);  // offadlgti
  w.Put16(8, 1);            // fsTemplateStatus
  w.Put16(10, kNone);       // iItemFocus: none named
  w.Put16(12, 0);           // coffPresParams: none at template level
  *out = w.Take();
  return true;
}

}  // namespace rctool
