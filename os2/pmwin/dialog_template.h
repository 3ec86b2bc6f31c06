// dialog_template.h - decoding the binary dialog template into plain items.
//
// Decoding is a pure function of the bytes: every field is read byte by byte (little-endian)
// and every offset and count is checked against the template's own size before it is
// followed, so a damaged or hostile template yields "invalid", never a read out of bounds.
#pragma once

#include <os2.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace os2::pmwin {

struct TemplateItem {
  USHORT status = 0;
  USHORT predefined = 0;   // class index when class_name is empty
  std::string class_name;  // a registered class
  std::string text;
  ULONG style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  USHORT id = 0;
  std::vector<std::pair<ULONG, std::vector<BYTE>>> pres_params;
  std::optional<std::vector<BYTE>> ctl_data;
  int parent = -1;  // index of the parent item; -1 for the root
};

struct DialogTemplateData {
  USHORT codepage = 0;
  USHORT focus_item = 0xFFFF;       // index into items, or 0xFFFF
  std::vector<TemplateItem> items;  // creation order; items[0] is the dialog's frame
};

// The decoded template, or nullopt when the bytes are not a valid template. Only the first
// cbTemplate bytes (from the header) are read, and never more than bytes.size().
std::optional<DialogTemplateData> DecodeDialogTemplate(std::span<const BYTE> bytes);

// The entries of a PRESPARAMS block's body (the bytes after its ULONG count): ULONG id, ULONG
// cb, cb value bytes, repeated. False when an entry runs past the block.
bool ParsePresParams(std::span<const BYTE> block,
                     std::vector<std::pair<ULONG, std::vector<BYTE>>>* out);

}  // namespace os2::pmwin
