// tree_view.cpp - describes windows to backends: kind, text, screen place, state.
//
// The kind follows the class and, for buttons, the primary style; presentation colours come
// from the window's PP_FOREGROUNDCOLOR / PP_BACKGROUNDCOLOR entries when they hold 3 or more
// bytes (RGB, low byte blue).
#include "tree_view.h"

#include "window_system.h"

namespace os2::pmwin {
namespace {

// Turns window records into snapshots that a presentation backend can keep after the lock is
// released. A walk can start at TopLevel, go down through Children and call Describe on each
// handle, which uses KindOf and Colour for the derived parts. The lock is dropped between calls,
// so a handle may die on the way: Children then gives an empty list and Describe gives nullopt.
present::Kind KindOf(const Window& w) {
  // Tested first because the desktop's record has no predefined class and would otherwise come out
  // as kOther.
  if (w.hwnd == HWND_DESKTOP) return present::Kind::kDesktop;
  switch (w.predefined) {
    case kClassFrame:
      return present::Kind::kFrame;
    case kClassStatic:
      return present::Kind::kStatic;
    case kClassEntryField:
      return present::Kind::kEntryField;
    case kClassButton:
      switch (w.style & BS_PRIMARYSTYLES) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
          return present::Kind::kCheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return present::Kind::kRadioButton;
        default:
          return present::Kind::kPushButton;
      }
    default:
      return present::Kind::kOther;
  }
}

std::optional<ULONG> Colour(const Window& w, ULONG id) {
  for (const auto& [pid, value] : w.pres_params) {
    // An entry that is too short is passed over, and the search goes on to a later one with the
    // same id.
    if (pid != id || value.size() < 3) continue;
    // Bytes 0x10, 0x20, 0x30 give 0x302010.
    return static_cast<ULONG>(value[0]) | static_cast<ULONG>(value[1]) << 8 |
           static_cast<ULONG>(value[2]) << 16;
  }
  return std::nullopt;
}

}  // namespace

// Children takes the lock, so taking it here as well would deadlock.
std::vector<HWND> TreeView::TopLevel() const { return Children(HWND_DESKTOP); }

std::vector<HWND> TreeView::Children(HWND hwnd) const {
  auto lock = system_.Lock();
  Window* w = system_.Find(hwnd);
  return w != nullptr ? w->children : std::vector<HWND>{};
}

std::optional<present::WindowInfo> TreeView::Describe(HWND hwnd) const {
  auto lock = system_.Lock();
  Window* w = system_.Find(hwnd);
  if (w == nullptr) return std::nullopt;
  present::WindowInfo info;
  info.hwnd = w->hwnd;
  info.parent = w->parent;
  // The record may still name an owner that has died; backends then see none.
  info.owner = system_.Find(w->owner) != nullptr ? w->owner : NULLHANDLE;
  info.kind = KindOf(*w);
  info.class_name = w->class_name;
  info.text = w->text;
  info.id = w->id;
  info.style = w->style;
  info.rect = system_.ScreenRect(hwnd);
  // True only if the ancestors show too, whereas info.style carries just the window's own bit.
  info.visible = system_.VisibleChain(hwnd);
  info.enabled = (w->style & WS_DISABLED) == 0;
  HWND focus = system_.LiveFocus();
  info.focused = focus != NULLHANDLE && focus == hwnd;
  info.active = focus != NULLHANDLE && system_.TopLevelOf(focus) == hwnd;
  info.frame_flags = w->frame_flags;
  info.check = w->button.check;
  info.highlighted = w->button.hilite;
  if (w->predefined == kClassEntryField) {
    info.text_limit = w->entry.limit;
    info.cursor = w->entry.cursor;
    // The anchor may lie on either side of the cursor: cursor 2 with anchor 7, or the reverse,
    // both give 2 to 7.
    info.sel_start = std::min(w->entry.cursor, w->entry.anchor);
    info.sel_end = std::max(w->entry.cursor, w->entry.anchor);
    info.first_char = w->entry.first;
  }
  info.foreground = Colour(*w, PP_FOREGROUNDCOLOR);
  info.background = Colour(*w, PP_BACKGROUNDCOLOR);
  return info;
}

HWND TreeView::Focus() const {
  auto lock = system_.Lock();
  return system_.LiveFocus();
}

HWND TreeView::ModalWindow() const {
  auto lock = system_.Lock();
  // The answer depends on the calling thread: one without window-system state gets NULLHANDLE.
  ThreadState* t = system_.Current();
  if (t == nullptr) return NULLHANDLE;
  // The innermost dialog is last, so the search runs backwards and skips dialogs already
  // destroyed.
  for (auto it = t->modal.rbegin(); it != t->modal.rend(); ++it)
    if (system_.Find(*it) != nullptr) return *it;
  return NULLHANDLE;
}

}  // namespace os2::pmwin
