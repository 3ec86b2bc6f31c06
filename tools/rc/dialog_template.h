// dialog_template.h - a dialog template as the script describes it, and its binary form.
//
// The model is a tree of windows (the frame and its controls, in creation order). The encoder
// lays it out exactly as os2.h describes DLGTEMPLATE / DLGTITEM: header, items in pre-order,
// then the strings and blocks they point to, little-endian on every host. It never produces a
// template that the 16-bit offsets cannot address: such a template is an error instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rctool {

struct PresParam {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> value;
};

struct DialogItem {
  std::uint16_t class_index = 0;  // predefined class (low word of WC_*); unused with class_name
  std::string class_name;         // a registered class by name; empty for a predefined one
  std::string text;
  std::uint16_t id = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::vector<PresParam> pres_params;
  bool has_ctl_data = false;
  std::vector<std::uint8_t> ctl_data;
  std::vector<DialogItem> children;
};

struct DialogTemplate {
  std::uint16_t codepage = 850;
  std::vector<DialogItem> items;  // top-level windows; normally the one frame
};

// The binary template, or false with *error set when it does not fit 16-bit offsets.
bool EncodeDialogTemplate(const DialogTemplate& dialog, std::vector<std::uint8_t>* out,
                          std::string* error);

}  // namespace rctool
