// dialog_layout.cpp - the controls of the file dialog and their binary dialog template.
//
// The template is written field by field, little-endian, in the order the platform defines:
// the 14-byte header, the 30-byte items (the frame, then its children), then the texts, class
// names and the frame's control data. Texts in the template are short constants, so the template's
// 16-bit sizes can never overflow, whatever title a caller passes.
#include "dialog_layout.h"

#include <algorithm>
#include <string>

#include "file_dialog_ids.h"
#include "file_row.h"

namespace os2::pmctls {
namespace {

constexpr LONG kCellCx = 8, kCellCy = 16;  // pels
constexpr SHORT kUnitsX = 4, kUnitsY = 8;  // dialog units per cell
constexpr USHORT kHeaderSize = 14, kItemSize = 30;
constexpr USHORT kNone = 0xFFFF;
constexpr USHORT kCodepage = 850;
constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;

struct Control {
  USHORT cls;  // low word of WC_*, or 0 with class_name
  const char* text;
  USHORT id;
  LONG col, row, width;  // cells; row counted from the dialog's top, one cell high
  ULONG style;
  const char* class_name = nullptr;  // a registered class
};

constexpr USHORT kStatic = 5, kButton = 3, kEntry = 6, kFrame = 1;
constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
constexpr ULONG kRow = WS_VISIBLE;
constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

std::vector<Control> Controls(const Layout& l) {
  LONG inner = l.cols - 4;
  LONG half = inner / 2;
  auto rows = static_cast<LONG>(l.rows);
  std::vector<Control> c = {
      {kStatic, "", FDLG_ID_FOLDER, 2, 1, inner, kText},
      {kStatic, "", FDLG_ID_FILTER, 2, 2, half, kText},
      {kStatic, "", FDLG_ID_COUNT, 2 + half, 2, inner - half, kText | DT_RIGHT},
  };
  for (LONG i = 0; i < rows; ++i)
    c.push_back(
        {0, "", static_cast<USHORT>(FDLG_ID_ROW_FIRST + i), 2, 3 + i, inner, kRow, kFileRowClass});
  c.push_back({kStatic, "", FDLG_ID_MESSAGE, 2, 3 + rows, inner, kText});
  c.push_back({kStatic, "Name:", FDLG_ID_NAME_LABEL, 2, 4 + rows, 6, kText});
  c.push_back({kEntry, "", FDLG_ID_NAME, 8, 4 + rows, inner - 6,
               WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL});
  c.push_back({kButton, "OK", FDLG_ID_OK, l.cols - 26, 6 + rows, 10, kPush | BS_DEFAULT});
  c.push_back({kButton, "Cancel", FDLG_ID_CANCEL, l.cols - 14, 6 + rows, 10, kPush});
  return c;
}

class Writer {
 public:
  explicit Writer(std::size_t items) : bytes_(kHeaderSize + items * kItemSize, 0) {}
  void Put16(std::size_t at, unsigned v) {
    bytes_[at] = static_cast<BYTE>(v);
    bytes_[at + 1] = static_cast<BYTE>(v >> 8);
  }
  void Put32(std::size_t at, ULONG v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  // Appends bytes at the end; returns their offset.
  USHORT Append(const void* data, std::size_t n) {
    auto at = static_cast<USHORT>(bytes_.size());
    const auto* p = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return at;
  }
  std::vector<BYTE>& bytes() { return bytes_; }

 private:
  std::vector<BYTE> bytes_;
};

struct ItemPlace {
  SHORT x, y, cx, cy;
};

void WriteItem(Writer& w, std::size_t index, const Control& c, ItemPlace place, USHORT children) {
  std::size_t at = kHeaderSize + index * kItemSize;
  std::string t(c.text);
  USHORT off_text = w.Append(t.c_str(), t.size() + 1);
  std::string cls = c.class_name != nullptr ? c.class_name : "";
  w.Put16(at + 0, 0);                                  // fsItemStatus
  w.Put16(at + 2, children);                           // cChildren
  w.Put16(at + 4, static_cast<unsigned>(cls.size()));  // 0: a predefined class
  w.Put16(at + 6, cls.empty() ? c.cls : w.Append(cls.c_str(), cls.size() + 1));
  w.Put16(at + 8, static_cast<unsigned>(t.size()));
  w.Put16(at + 10, off_text);
  w.Put32(at + 12, c.style);
  w.Put16(at + 16, static_cast<USHORT>(place.x));
  w.Put16(at + 18, static_cast<USHORT>(place.y));
  w.Put16(at + 20, static_cast<USHORT>(place.cx));
  w.Put16(at + 22, static_cast<USHORT>(place.cy));
  w.Put16(at + 24, c.id);
  w.Put16(at + 26, kNone);  // offPresParams
  w.Put16(at + 28, kNone);  // offCtlData
}

}  // namespace

Layout ChooseLayout(LONG screen_cx, LONG screen_cy) {
  LONG cols = screen_cx / kCellCx, lines = screen_cy / kCellCy;
  Layout l;
  l.rows = static_cast<std::size_t>(std::clamp<LONG>(lines - 10, FDLG_MIN_ROWS, FDLG_MAX_ROWS));
  l.cols = std::clamp<LONG>(cols - 8, 44, 76);
  l.lines = static_cast<LONG>(l.rows) + 8;
  return l;
}

std::vector<BYTE> BuildTemplate(const Layout& layout) {
  std::vector<Control> controls = Controls(layout);
  Writer w(controls.size() + 1);
  const Control frame{kFrame, "", 0, 0, 0, layout.cols, FS_DLGBORDER | WS_CLIPSIBLINGS};
  WriteItem(
      w, 0, frame,
      {0, 0, static_cast<SHORT>(layout.cols * kUnitsX), static_cast<SHORT>(layout.lines * kUnitsY)},
      static_cast<USHORT>(controls.size()));
  USHORT cb = sizeof(ULONG);
  ULONG flags = kFrameFlags;
  BYTE ctl[6] = {static_cast<BYTE>(cb),          static_cast<BYTE>(cb >> 8),
                 static_cast<BYTE>(flags),       static_cast<BYTE>(flags >> 8),
                 static_cast<BYTE>(flags >> 16), static_cast<BYTE>(flags >> 24)};
  w.Put16(kHeaderSize + 28, w.Append(ctl, sizeof ctl));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    ItemPlace place{static_cast<SHORT>(c.col * kUnitsX),
                    static_cast<SHORT>((layout.lines - c.row - 1) * kUnitsY),
                    static_cast<SHORT>(c.width * kUnitsX), kUnitsY};
    WriteItem(w, i + 1, c, place, 0);
  }
  std::vector<BYTE>& bytes = w.bytes();
  w.Put16(0, static_cast<unsigned>(bytes.size()));  // cbTemplate
  w.Put16(2, 0);                                    // type
  w.Put16(4, kCodepage);
  w.Put16(6, kHeaderSize);  // offadlgti
  w.Put16(8, 1);            // fsTemplateStatus
  w.Put16(10, kNone);       // iItemFocus: the dialog sets the focus itself
  w.Put16(12, 0);           // coffPresParams
  return std::move(bytes);
}

POINTL CentredOrigin(const Layout& layout, LONG area_cx, LONG area_cy) {
  LONG dx = area_cx - layout.cols * kCellCx;
  LONG dy = area_cy - layout.lines * kCellCy;
  POINTL p;
  p.x = dx > 0 ? dx / 2 / kCellCx * kCellCx : 0;
  p.y = dy >= 0 ? dy / 2 / kCellCy * kCellCy : dy;
  return p;
}

}  // namespace os2::pmctls
