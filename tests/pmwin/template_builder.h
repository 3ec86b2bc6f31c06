// template_builder.h - builds binary dialog templates for tests, byte by byte.
//
// Items are given in creation order, each followed by its subtree; `children` counts the
// direct children. Variable data (class names, texts, presentation parameters, control data)
// follows the item array in item order. Written independently of the window system's decoder
// so the tests check the format, not the decoder against itself.
#pragma once

#include <os2.h>

#include <string>
#include <vector>

namespace pmwin_test {

struct Item {
  USHORT cls = 0;          // predefined class (low word of WC_*); 0 with class_name set
  std::string class_name;  // a registered class
  std::string text;
  USHORT id = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  ULONG style = 0;
  USHORT children = 0;
  std::vector<BYTE> ctl;  // control data bytes
  bool has_ctl = false;
  std::vector<BYTE> pres;  // PRESPARAMS entries (id, cb, value...), without the leading cb
  bool has_pres = false;
};

inline void Put16(std::vector<BYTE>& b, std::size_t at, unsigned v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(std::vector<BYTE>& b, std::size_t at, ULONG v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline void Append32(std::vector<BYTE>& b, ULONG v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

inline std::vector<BYTE> Le32(ULONG v) {
  std::vector<BYTE> b;
  Append32(b, v);
  return b;
}

// A frame item with FCF_TITLEBAR control data.
inline Item Frame(std::string text, USHORT id, SHORT cx, SHORT cy, USHORT children,
                  ULONG style = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER) {
  Item i;
  i.cls = 1;
  i.text = std::move(text);
  i.id = id;
  i.x = 10;
  i.y = 10;
  i.cx = cx;
  i.cy = cy;
  i.style = style;
  i.children = children;
  i.ctl = Le32(FCF_TITLEBAR);
  i.has_ctl = true;
  return i;
}

inline Item Control(USHORT cls, std::string text, USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy,
                    ULONG style) {
  Item i;
  i.cls = cls;
  i.text = std::move(text);
  i.id = id;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  i.style = style;
  return i;
}

inline std::vector<BYTE> BuildTemplate(const std::vector<Item>& items, USHORT focus = 0xFFFF) {
  const std::size_t header = 14, item_size = 30;
  std::vector<BYTE> b(header + item_size * items.size(), 0);
  Put16(b, 2, 0);       // type
  Put16(b, 4, 850);     // code page
  Put16(b, 6, header);  // offadlgti
  Put16(b, 8, 1);       // status
  Put16(b, 10, focus);
  Put16(b, 12, 0);
  for (std::size_t n = 0; n < items.size(); ++n) {
    const Item& it = items[n];
    std::size_t at = header + n * item_size;
    Put16(b, at + 2, it.children);
    if (it.class_name.empty()) {
      Put16(b, at + 4, 0);
      Put16(b, at + 6, it.cls);
    } else {
      Put16(b, at + 4, static_cast<unsigned>(it.class_name.size()));
      Put16(b, at + 6, static_cast<unsigned>(b.size()));
      b.insert(b.end(), it.class_name.begin(), it.class_name.end());
      b.push_back(0);
    }
    Put16(b, at + 8, static_cast<unsigned>(it.text.size()));
    Put16(b, at + 10, static_cast<unsigned>(b.size()));
    b.insert(b.end(), it.text.begin(), it.text.end());
    b.push_back(0);
    Put32(b, at + 12, it.style);
    Put16(b, at + 16, static_cast<USHORT>(it.x));
    Put16(b, at + 18, static_cast<USHORT>(it.y));
    Put16(b, at + 20, static_cast<USHORT>(it.cx));
    Put16(b, at + 22, static_cast<USHORT>(it.cy));
    Put16(b, at + 24, it.id);
    Put16(b, at + 26, 0xFFFF);
    Put16(b, at + 28, 0xFFFF);
    if (it.has_pres) {
      Put16(b, at + 26, static_cast<unsigned>(b.size()));
      Append32(b, static_cast<ULONG>(it.pres.size()));
      b.insert(b.end(), it.pres.begin(), it.pres.end());
    }
    if (it.has_ctl) {
      Put16(b, at + 28, static_cast<unsigned>(b.size()));
      b.resize(b.size() + 2);
      Put16(b, b.size() - 2, static_cast<unsigned>(it.ctl.size()));
      b.insert(b.end(), it.ctl.begin(), it.ctl.end());
    }
  }
  Put16(b, 0, static_cast<unsigned>(b.size()));
  return b;
}

// The options-like dialog used by several tests: OK, Cancel, a check box, a field, a label.
enum : USHORT { kDlgId = 100, kCheckId = 201, kFieldId = 202, kLabelId = 102 };

inline std::vector<Item> OptionsItems() {
  return {
      Frame("Options", kDlgId, 189, 67, 5),
      Control(3, "OK", DID_OK, 143, 47, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON),
      Control(3, "Cancel", DID_CANCEL, 144, 30, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON),
      Control(3, "Show Echo", kCheckId, 11, 48, 61, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX),
      Control(6, "", kFieldId, 41, 33, 22, 8, WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN),
      Control(5, "Delay", kLabelId, 9, 33, 28, 8, WS_VISIBLE | WS_GROUP | SS_TEXT),
  };
}

}  // namespace pmwin_test
