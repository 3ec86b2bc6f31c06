// labels.cpp - labels of buttons, entry fields and radio groups, in the dialog's order.
//
// An entry field's label is the static text just before it among its siblings, or else the
// nearest static text to its left on the same row (a static whose centre lies left of the
// field and whose height overlaps the field's); "Delay" before a field reads that way even
// when the template lists the static after the field. A radio group starts at a radio button
// with WS_GROUP or one whose previous sibling is no radio button; its label is the static
// text or group box just before that button.
#include "labels.h"

#include <cctype>

namespace os2::headless {
namespace {

using present::Kind;
using present::WindowInfo;

constexpr ULONG kStaticTypeMask = 0x3F;  // SS_TEXT ... SS_SYSICON; above it SS_AUTOSIZE

bool IsButton(Kind kind) {
  return kind == Kind::kPushButton || kind == Kind::kCheckBox || kind == Kind::kRadioButton;
}

bool IsStaticOfType(const WindowInfo& w, ULONG type) {
  return w.kind == Kind::kStatic && (w.style & kStaticTypeMask) == type &&
         !ShownLabel(w.text).empty();
}

bool SameRow(const present::Rect& a, const present::Rect& b) {
  return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

const WindowInfo* EntryFieldLabel(const std::vector<WindowInfo>& siblings, std::size_t at) {
  if (at > 0 && IsStaticOfType(siblings[at - 1], SS_TEXT)) return &siblings[at - 1];
  const present::Rect& field = siblings[at].rect;
  const WindowInfo* nearest = nullptr;
  for (const WindowInfo& s : siblings) {
    if (!IsStaticOfType(s, SS_TEXT) || !SameRow(s.rect, field)) continue;
    if (s.rect.x + s.rect.cx / 2 >= field.x) continue;
    if (nearest == nullptr || s.rect.x + s.rect.cx > nearest->rect.x + nearest->rect.cx)
      nearest = &s;
  }
  return nearest;
}

bool StartsRadioGroup(const std::vector<WindowInfo>& siblings, std::size_t at) {
  if (siblings[at].kind != Kind::kRadioButton) return false;
  return at == 0 || siblings[at - 1].kind != Kind::kRadioButton ||
         (siblings[at].style & WS_GROUP) != 0;
}

std::vector<WindowInfo> DescribeChildren(const present::WindowTree& tree, HWND parent) {
  std::vector<WindowInfo> out;
  for (HWND c : tree.Children(parent))
    if (auto info = tree.Describe(c)) out.push_back(std::move(*info));
  return out;
}

void Collect(const present::WindowTree& tree, HWND parent, std::vector<LabelledControl>* out) {
  const std::vector<WindowInfo> siblings = DescribeChildren(tree, parent);
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    const WindowInfo& w = siblings[i];
    if (IsButton(w.kind) && !ShownLabel(w.text).empty())
      out->push_back({w.hwnd, ShownLabel(w.text), false});
    if (w.kind == Kind::kEntryField)
      if (const WindowInfo* label = EntryFieldLabel(siblings, i))
        out->push_back({w.hwnd, ShownLabel(label->text), false});
    if (StartsRadioGroup(siblings, i) && i > 0 &&
        (IsStaticOfType(siblings[i - 1], SS_TEXT) || IsStaticOfType(siblings[i - 1], SS_GROUPBOX)))
      out->push_back({w.hwnd, ShownLabel(siblings[i - 1].text), true});
    Collect(tree, w.hwnd, out);
  }
}

}  // namespace

bool IsGroupBox(const WindowInfo& w) {
  return w.kind == Kind::kStatic && (w.style & kStaticTypeMask) == SS_GROUPBOX;
}

std::string ShownLabel(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '~') out.push_back(c);
  auto trim = [&out] {
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    std::size_t lead = out.find_first_not_of(" \t");
    out.erase(0, lead == std::string::npos ? out.size() : lead);
  };
  trim();
  if (!out.empty() && out.back() == ':') out.pop_back();
  trim();
  return out;
}

std::string NormalLabel(std::string_view text) {
  std::string out = ShownLabel(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<LabelledControl> LabelledControls(const present::WindowTree& tree, HWND top) {
  std::vector<LabelledControl> out;
  if (top != NULLHANDLE) Collect(tree, top, &out);
  return out;
}

std::vector<HWND> RadioGroup(const present::WindowTree& tree, HWND button) {
  auto info = tree.Describe(button);
  if (!info || info->kind != Kind::kRadioButton) return {};
  const std::vector<WindowInfo> siblings = DescribeChildren(tree, info->parent);
  std::size_t at = 0;
  while (at < siblings.size() && siblings[at].hwnd != button) ++at;
  if (at == siblings.size()) return {};
  std::size_t first = at;
  while (!StartsRadioGroup(siblings, first)) --first;
  std::vector<HWND> group{siblings[first].hwnd};
  for (std::size_t i = first + 1; i < siblings.size() && !StartsRadioGroup(siblings, i) &&
                                  siblings[i].kind == Kind::kRadioButton;
       ++i)
    group.push_back(siblings[i].hwnd);
  return group;
}

}  // namespace os2::headless
