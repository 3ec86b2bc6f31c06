// dialog_template_fuzz.cpp - pmwin's dialog-template decoder and WinCreateDlg on arbitrary
// bytes, then a person's keys and clicks on the dialog they build.
//
// Expected: any bytes decode or are refused without a read past them; what decodes is a
// pre-order tree (frame first, each parent on the path back to the root, focus item in range).
// An accepted template is built by WinCreateDlg from exactly cbTemplate bytes, the bytes after
// it become keys, characters, clicks and resizes through a presentation backend, and the
// dialog is destroyed, leaving no window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include <os2.h>
#include <os2ext.h>
#include <present.h>

#include "../os2/pmwin/dialog_template.h"
#include "fuzz_check.h"

namespace {

// Input from the fuzz data; nothing is drawn. A wait with nothing queued reports that no
// input will come, so no modal loop could hang the run.
class QueuedInput final : public os2::present::Backend {
 public:
  void Attach(const os2::present::WindowTree*) override {}
  os2::present::Size ScreenSize() const override { return size_; }
  void Invalidate() override {}
  bool PollInput(os2::present::InputEvent* event) override {
    if (events_.empty()) return false;
    *event = events_.front();
    events_.pop_front();
    if (event->type == os2::present::InputEvent::Type::kResize) size_ = {event->cx, event->cy};
    return true;
  }
  os2::present::WaitResult WaitInput(os2::present::InputEvent* event, int) override {
    return PollInput(event) ? os2::present::WaitResult::kEvent : os2::present::WaitResult::kClosed;
  }
  void Push(const os2::present::InputEvent& event) { events_.push_back(event); }
  bool empty() const { return events_.empty(); }
  void Reset() {
    events_.clear();
    size_ = {640, 480};
  }

 private:
  std::deque<os2::present::InputEvent> events_;
  os2::present::Size size_{640, 480};
};

struct Screen {
  Screen() : scope(input) {
    hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
  }
  QueuedInput input;
  os2::present::ScopedBackend scope;
  HAB hab = 0;
};

constexpr USHORT kKeys[] = {VK_TAB,       VK_BACKTAB, VK_NEWLINE, VK_ENTER, VK_ESC,  VK_SPACE,
                            VK_LEFT,      VK_RIGHT,   VK_UP,      VK_DOWN,  VK_HOME, VK_END,
                            VK_BACKSPACE, VK_DELETE,  VK_INSERT,  VK_PAGEUP};

// Three bytes per event: what, and two values.
void QueueEvents(QueuedInput& input, std::span<const BYTE> script) {
  using os2::present::InputEvent;
  for (std::size_t i = 0; i + 3 <= script.size() && i < 3 * 48; i += 3) {
    const BYTE what = script[i], a = script[i + 1], b = script[i + 2];
    const ULONG modifiers = (what >> 2) & (KC_SHIFT | KC_CTRL | KC_ALT);
    switch (what & 3) {
      case 0:
        input.Push(InputEvent::Key(kKeys[a % std::size(kKeys)], modifiers));
        break;
      case 1:
        input.Push(InputEvent::Char(a, modifiers));
        break;
      case 2:
        input.Push(InputEvent::Click(a * 640 / 256, b * 480 / 256));
        break;
      default:
        input.Push(InputEvent::Resize(8 + a * 4, 16 + b * 4));
        break;
    }
  }
}

void CheckTree(const os2::pmwin::DialogTemplateData& data) {
  FUZZ_CHECK(!data.items.empty(), "an accepted template has its frame");
  FUZZ_CHECK(data.items[0].parent == -1, "the first item is the root");
  FUZZ_CHECK(data.focus_item == 0xFFFF || data.focus_item < data.items.size(),
             "the focus item is one of the items");
  for (std::size_t i = 1; i < data.items.size(); ++i) {
    int parent = data.items[i].parent;
    FUZZ_CHECK(parent >= 0 && static_cast<std::size_t>(parent) < i, "parents come first");
    // Pre-order: the parent is the item before or one of that item's ancestors.
    int walk = static_cast<int>(i) - 1;
    while (walk >= 0 && walk != parent) walk = data.items[static_cast<std::size_t>(walk)].parent;
    FUZZ_CHECK(walk == parent, "the parent is on the path from the previous item to the root");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Screen screen;
  screen.input.Reset();

  std::span<const BYTE> bytes(data, size);
  auto decoded = os2::pmwin::DecodeDialogTemplate(bytes);
  if (!decoded) return 0;
  CheckTree(*decoded);

  // Only cbTemplate counts: the same template followed by other bytes decodes the same.
  std::vector<BYTE> longer(bytes.begin(), bytes.end());
  longer.resize(size + 64, 0xA5);
  auto again = os2::pmwin::DecodeDialogTemplate(longer);
  FUZZ_CHECK(again && again->items.size() == decoded->items.size(),
             "bytes past cbTemplate are never read");

  const std::size_t cb = bytes[0] | static_cast<std::size_t>(bytes[1]) << 8;
  std::unique_ptr<BYTE, decltype(&std::free)> copy(static_cast<BYTE*>(std::malloc(cb)), &std::free);
  std::memcpy(copy.get(), data, cb);
  HWND frame = WinCreateDlg(HWND_DESKTOP, NULLHANDLE, nullptr,
                            reinterpret_cast<PDLGTEMPLATE>(copy.get()), nullptr);
  copy.reset();  // the windows keep what they need; the template may go
  if (frame != NULLHANDLE) {
    FUZZ_CHECK(WinIsWindow(screen.hab, frame), "the dialog is a window");
    WinShowWindow(frame, TRUE);
    QueueEvents(screen.input, bytes.subspan(cb));
    for (int pass = 0; pass < 200 && !screen.input.empty(); ++pass) Os2ProcessPending(screen.hab);
    for (const auto& item : decoded->items) {
      char text[64];
      WinQueryWindowText(WinWindowFromID(frame, item.id), sizeof text, text);
    }
    WinDestroyWindow(frame);
    FUZZ_CHECK(!WinIsWindow(screen.hab, frame), "a destroyed dialog is no window");
  }
  Os2ProcessPending(screen.hab);
  FUZZ_CHECK(WinQueryWindow(HWND_DESKTOP, QW_TOP) == NULLHANDLE, "nothing is left on the desktop");
  return 0;
}
