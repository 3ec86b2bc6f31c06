// headless.h - the presentation backend that draws nothing and lets a test or a script be
// the person at the screen.
//
// Queued steps run one at a time when the program polls or waits for input; each either makes
// input (clicks, keys), checks the screen or runs a function. A wait with no step left, or a
// failed check, reports one line to the failure handler (default: stderr, then abort), so a
// test or script never hangs.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels.h"
#include "present.h"
#include "script.h"

namespace os2::headless {

// Each poll pass of the program runs at most one step, and the window system handles a
// step's input completely before the next step runs, so every step sees the screen as the
// previous one left it. Steps find controls in the target window: the one named by the last
// expect-window (unless a modal dialog started after it), else the innermost modal dialog,
// else the active window, else the topmost visible one. expect-window run from a
// non-blocking poll waits for its window to appear (the step stays first); run from a
// blocking wait it fails at once, as nothing else could bring the window. Clicks are checked
// first: a hidden, disabled, covered or modally blocked control fails the step. After a
// failure no further step runs and every wait reports kClosed.
class Driver final : public present::Backend {
 public:
  using Step = std::function<void(Driver&)>;
  using FailureHandler = std::function<void(const std::string& message)>;

  // The default screen: 640 x 480 pels, 80 x 30 character cells of 8 x 16 pels.
  Driver();

  // --- The backend side (called by the window system). ---
  void Attach(const present::WindowTree* tree) override;
  present::Size ScreenSize() const override;
  void Invalidate() override;
  bool PollInput(present::InputEvent* event) override;
  present::WaitResult WaitInput(present::InputEvent* event, int timeout_ms) override;
  void Alarm() override;  // counted, see alarms()

  // --- Set-up. ---
  void SetScreenSize(LONG cx, LONG cy);
  void SetFailureHandler(FailureHandler handler);  // nullptr restores print-and-abort

  // --- Steps, run in the order queued. ---
  void Do(Step step);  // any function; it may call the platform's calls
  void Idle(int passes = 1);
  void Send(const present::InputEvent& event);
  void Click(LONG x, LONG y);
  void Key(USHORT vk, ULONG modifiers = 0);
  void Esc() { Key(VK_ESC); }
  void Tab() { Key(VK_TAB); }
  void BackTab() { Key(VK_TAB, KC_SHIFT); }
  void Enter() { Key(VK_NEWLINE); }
  void Space() { Key(VK_SPACE); }
  void Resize(LONG cx, LONG cy);
  void Press(ULONG id);                   // click the control with this id
  void PressText(std::string text);       // click the control showing this text
  void PressDefault();                    // click the default push button, else OK (DID_OK)
  void Toggle(ULONG id);                  // click a check box or radio button
  void Type(ULONG id, std::string text);  // click into an entry field, End, type key by key
  void Clear(ULONG id);                   // click into an entry field and delete its text
  // Gives a control a value as a person would. An entry field is cleared and the value typed
  // key by key, so the field's own rules apply: a key it refuses (or a text limit) fails the
  // step, naming the character. A check box takes on/off, yes/no, 1/0, true/false; a radio
  // button or group takes the text of the button to choose.
  void Set(ULONG id, std::string value);
  void ExpectWindow(std::string title);  // and make it the target of later steps
  void ExpectNoWindow(std::string title);
  void ExpectText(ULONG id, std::string text);
  void ExpectCheck(ULONG id, int state);
  void ExpectFocus(ULONG id);
  void ExpectVisible(ULONG id, bool visible);
  void ExpectSee(std::string text);
  // The same steps with the control named by its label (labels.h) instead of its id. A label
  // that fits no control, or several, fails the step with one line naming the window and
  // listing its labels; one that names a radio group fits only Set.
  void Press(std::string label);
  void Toggle(std::string label);
  void Type(std::string label, std::string text);
  void Clear(std::string label);
  void Set(std::string label, std::string value);
  void ExpectText(std::string label, std::string text);
  void ExpectCheck(std::string label, int state);
  void ExpectFocus(std::string label);
  void ExpectVisible(std::string label, bool visible);
  // Parsed script steps; failures name source:line.
  void Run(const std::vector<script::Step>& steps, const std::string& source);
  // Parses and queues a script; false with "source:line: reason" in *error when it is bad.
  bool LoadScript(std::string_view text, const std::string& source, std::string* error);

  std::size_t pending_steps() const { return steps_.size(); }
  // Alarms the program sounded (WinAlarm) since the driver was made: keys a field refused.
  std::size_t alarms() const { return alarms_.load(); }
  bool failed() const { return failed_; }

  // --- What the person at the screen sees (any time, also from inside a Do step). ---
  HWND FindWindow(std::string_view title) const;  // visible top-level window, topmost first
  HWND Target() const;
  HWND Control(ULONG id) const;                     // in Target(), at any depth
  HWND ControlByText(std::string_view text) const;  // in Target(); '~' mnemonics ignored
  // The one control in Target() with this label, else NULLHANDLE and, in *why, the line a
  // failed step shows.
  HWND ControlByLabel(std::string_view label, std::string* why = nullptr) const;
  std::optional<present::WindowInfo> Describe(HWND hwnd) const;
  std::string Text(HWND hwnd) const;
  std::string ControlText(ULONG id) const { return Text(Control(id)); }
  int Check(HWND hwnd) const;
  bool Visible(HWND hwnd) const;
  HWND Focus() const;
  present::Rect Rect(HWND hwnd) const;  // screen pels, origin lower left
  // Character cells: x column and y row counted from the top-left, cx columns, cy rows.
  present::Rect Cells(HWND hwnd) const;

 private:
  struct Queued {
    std::string where;          // "file:line: " for script steps, "" otherwise
    std::string what;           // the step in script syntax
    std::function<bool()> run;  // false: not yet (only from a poll); the step stays first
  };
  // A control as a step names it: by id, or by label.
  struct Ref {
    ULONG id = 0;
    std::optional<std::string> label;
    std::string Text() const;  // as a script writes it: 202 or "Delay"
  };
  void Queue(std::string what, std::function<void()> run);
  void QueueRetrying(std::string what, std::function<bool()> run);
  // Parts of the running step, run next, each in a round of its own so it sees what the part
  // before it did; a failure names the running step.
  void Then(std::vector<std::function<void()>> parts);
  void RunNext();
  void Emit(const present::InputEvent& event) { events_.push_back(event); }
  void Fail(const std::string& message);
  void Starved();
  // The control ref names in Target(), or a failure that names what is missing. A label of a
  // radio group counts only when group_ok.
  HWND ControlOrFail(const Ref& ref, bool group_ok = false);
  std::optional<LabelledControl> FindLabel(std::string_view label, std::string* why) const;
  void PressRef(const Ref& ref);
  void ToggleRef(const Ref& ref);
  void TypeRef(const Ref& ref, std::string text);
  void ClearRef(const Ref& ref);
  void SetRef(const Ref& ref, std::string value);
  void SetEntryField(HWND field, const std::string& value);
  void SetCheckBox(const present::WindowInfo& box, const std::string& value);
  void ChooseRadio(HWND button, const std::string& value);
  void ExpectTextRef(const Ref& ref, std::string text);
  void ExpectCheckRef(const Ref& ref, int state);
  void ExpectFocusRef(const Ref& ref);
  void ExpectVisibleRef(const Ref& ref, bool visible);
  HWND FocusTopLevel() const;  // the top-level window holding the focus, if any
  bool ClickControl(HWND hwnd);
  HWND HitTest(LONG x, LONG y) const;
  std::vector<HWND> Descendants(HWND hwnd) const;
  std::string Title(HWND hwnd) const;

  const present::WindowTree* tree_ = nullptr;
  present::Size size_{640, 480};
  FailureHandler on_failure_;
  std::deque<Queued> steps_;
  std::deque<present::InputEvent> events_;
  const Queued* current_ = nullptr;   // the step running now, for messages
  HWND selected_ = NULLHANDLE;        // set by expect-window
  HWND selected_modal_ = NULLHANDLE;  // the modal dialog running when it was set
  bool waiting_ = false;              // the step runs inside a blocking wait
  bool round_open_ = false;
  bool failed_ = false;
  std::atomic<std::size_t> alarms_{0};
};

}  // namespace os2::headless
