// headless.cpp - the scripted user: steps become input events or checks of the screen.
//
// A poll pass opens a "round": the next step runs and its events are handed out one by one;
// the poll after the last of them closes the round (returns nothing), so the window system
// dispatches everything the step caused before the next step runs. A blocking wait runs
// steps the same way and reports a step without input as a timeout, so the caller looks at
// its queue again (a Do step may have dismissed the dialog). Clicks are checked against the
// screen before they are sent: a hidden, disabled, covered or blocked control fails loudly
// instead of clicking something else.
#include "headless.h"

#include <cstdio>
#include <cstdlib>

namespace os2::headless {
namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Drops each tilde, so "~Save" becomes "Save" and a script can name a control by what the person
// reads.
std::string WithoutMnemonic(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '~') out.push_back(c);
  return out;
}

// A character as a failure names it: 'e', or its byte value when it does not print.
std::string CharName(char c) {
  // The cast comes first because a plain char may be negative: the byte 0xE9 would otherwise be
  // widened with its sign and print as more than two hex digits.
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7F) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", b);
  return buf;
}

// A check box's value: on/off, yes/no, 1/0, true/false, in any case.
std::optional<int> OnOff(std::string_view value) {
  std::string v = NormalLabel(value);
  for (const char* on : {"on", "yes", "1", "true"})
    if (v == on) return 1;
  for (const char* off : {"off", "no", "0", "false"})
    if (v == off) return 0;
  // No value, as opposed to 0, lets SetCheckBox tell a word it does not know from a request for
  // off.
  return std::nullopt;
}

// The default failure handler. It flushes explicitly because abort does not promise to write out
// buffered text.
void PrintAndAbort(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

Driver::Driver() : on_failure_(PrintAndAbort) {}

// Stores only the pointer, so the tree has to stay alive while the driver uses it. With null,
// Describe answers nothing and the queries built on it return their empty values.
void Driver::Attach(const present::WindowTree* tree) { tree_ = tree; }

present::Size Driver::ScreenSize() const { return size_; }

// Nothing is drawn: what the person sees is read from the window tree when asked.
void Driver::Invalidate() {}

void Driver::Alarm() { ++alarms_; }

// Changes the size at once and without an event, unlike Resize, which queues a step that also
// tells the window system.
void Driver::SetScreenSize(LONG cx, LONG cy) { size_ = {cx, cy}; }

// An empty handler restores PrintAndAbort, so on_failure_ can be called without a test.
void Driver::SetFailureHandler(FailureHandler handler) {
  on_failure_ = handler ? std::move(handler) : FailureHandler(PrintAndAbort);
}

// Take a step that makes two events: the first poll runs it and returns event one, the second
// returns event two, the third returns false to close the round, and the fourth runs the next
// step.
bool Driver::PollInput(present::InputEvent* event) {
  if (!events_.empty()) {
    *event = events_.front();
    events_.pop_front();
    return true;
  }
  if (round_open_) {
    round_open_ = false;
    return false;
  }
  if (steps_.empty()) return false;
  // waiting_ tells the running step whether the caller is blocked, which ExpectWindow uses to
  // choose between retrying and failing. It is saved and restored because a step can run code that
  // enters this driver again.
  bool outer = waiting_;
  waiting_ = false;
  RunNext();
  waiting_ = outer;
  // A step without input ends the pass by itself, so no round is opened and the next poll goes
  // straight to the following step.
  if (events_.empty()) return false;
  round_open_ = true;
  *event = events_.front();
  events_.pop_front();
  return true;
}

// Does not sleep: it either delivers an event, runs one step or reports the end. Having no steps
// left is a failure here, whereas PollInput just returns false, because a blocked caller could
// never continue.
present::WaitResult Driver::WaitInput(present::InputEvent* event, int) {
  if (events_.empty()) {
    if (steps_.empty()) {
      // Fail empties the queues, so without this test a run that has already failed would report a
      // second, misleading failure for having no steps.
      if (!failed_) Starved();
      return present::WaitResult::kClosed;
    }
    bool outer = waiting_;
    waiting_ = true;
    RunNext();
    waiting_ = outer;
    if (events_.empty()) {
      // Nothing was produced, so no round is left open and a poll after this may run the next
      // step. After a failure the answer is kClosed, which ends the wait instead of inviting
      // another.
      round_open_ = false;
      return failed_ ? present::WaitResult::kClosed : present::WaitResult::kTimeout;
    }
    // Opens the round for polls that follow: once the remaining events are handed out, the next
    // poll closes it before another step can run.
    round_open_ = true;
  }
  *event = events_.front();
  events_.pop_front();
  return present::WaitResult::kEvent;
}

// Wraps an action that is finished after one run. The location stays empty here; Run fills it in
// for steps that come from a script.
void Driver::Queue(std::string what, std::function<void()> run) {
  steps_.push_back({"", std::move(what), [run = std::move(run)] {
                      run();
                      return true;
                    }});
}

// The action returns false to be tried again, and RunNext then puts the step back at the head of
// the queue.
void Driver::QueueRetrying(std::string what, std::function<bool()> run) {
  steps_.push_back({"", std::move(what), std::move(run)});
}

// Schedules follow-up parts ahead of the steps already waiting, each as a step of its own, so the
// input of one is dispatched before the next looks at the screen. They inherit the location and
// wording of the running step, so a late failure still names the script line that caused it.
void Driver::Then(std::vector<std::function<void()>> parts) {
  const std::string where = current_ != nullptr ? current_->where : std::string();
  const std::string what = current_ != nullptr ? current_->what : std::string();
  // Pushing to the front reverses the order, so the parts are walked backwards: A, B, C are pushed
  // as C, B, A and run as A, B, C.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    steps_.push_front({where, what, [run = std::move(*it)] {
                         run();
                         return true;
                       }});
}

// Needs a step in the queue. The step is moved out before it runs because its action may push to
// the front, clear the queue through Fail or run another step from within, any of which would
// upset a reference into the queue.
void Driver::RunNext() {
  Queued step = std::move(steps_.front());
  steps_.pop_front();
  // current_ points at the local step, so the outer value is put back afterwards; for a nested run
  // that is the step still in progress.
  const Queued* outer = current_;
  current_ = &step;
  bool done = step.run();
  current_ = outer;
  // After a failure an unfinished step must not return to the queue that Fail has just emptied.
  if (!done && !failed_) steps_.push_front(std::move(step));
}

// Puts the location and the step before the message, as in "demo.txt:3: press 5: the control is
// gone". Both queues are emptied before the handler is called, so a handler that returns finds the
// script stopped. The running step then continues, which is why callers return right after Fail
// instead of emitting more input.
void Driver::Fail(const std::string& message) {
  std::string line = message;
  if (current_ != nullptr) line = current_->where + current_->what + ": " + message;
  failed_ = true;
  steps_.clear();
  events_.clear();
  on_failure_(line);
}

// Names the window that is most likely waiting: the modal one, else the top-level window holding
// the focus, else just the message loop.
void Driver::Starved() {
  HWND waiting = tree_ != nullptr ? tree_->ModalWindow() : NULLHANDLE;
  if (waiting == NULLHANDLE) waiting = FocusTopLevel();
  std::string who = waiting != NULLHANDLE ? "window " + Quoted(Title(waiting)) : "the message loop";
  Fail("headless: " + who + " waits for input and no scripted step is left");
}

// --- Queries. ---

std::optional<present::WindowInfo> Driver::Describe(HWND hwnd) const {
  // The one guard for a missing tree or a null handle. Text, Check, Visible and Rect rely on it
  // and turn the empty result into "", 0, false and an empty rectangle.
  if (tree_ == nullptr || hwnd == NULLHANDLE) return std::nullopt;
  return tree_->Describe(hwnd);
}

std::string Driver::Text(HWND hwnd) const {
  auto info = Describe(hwnd);
  return info ? info->text : std::string();
}

std::string Driver::Title(HWND hwnd) const { return Text(hwnd); }

// A window that is gone reads 0, the same as an unchecked box, so the expectation steps resolve
// the control first.
int Driver::Check(HWND hwnd) const {
  auto info = Describe(hwnd);
  return info ? info->check : 0;
}

bool Driver::Visible(HWND hwnd) const {
  auto info = Describe(hwnd);
  return info && info->visible;
}

HWND Driver::Focus() const { return tree_ != nullptr ? tree_->Focus() : NULLHANDLE; }

present::Rect Driver::Rect(HWND hwnd) const {
  auto info = Describe(hwnd);
  return info ? info->rect : present::Rect{};
}

// Turns a rectangle measured from the bottom of the screen into character cells counted from the
// top. On a screen 480 high, y 400 and cy 40 leave 40 above the window; with cells 16 high that is
// row 2, as the divisions drop the remainder.
present::Rect Driver::Cells(HWND hwnd) const {
  present::Rect r = Rect(hwnd);
  LONG top = size_.cy - (r.y + r.cy);
  return {r.x / present::kCellCx, top / present::kCellCy, r.cx / present::kCellCx,
          r.cy / present::kCellCy};
}

std::string Driver::Ref::Text() const { return label ? Quoted(*label) : std::to_string(id); }

// Returns NULLHANDLE only after Fail has been called, so callers just return. An id takes the
// first match, while a label has to fit exactly one control.
HWND Driver::ControlOrFail(const Ref& ref, bool group_ok) {
  if (!ref.label) {
    HWND c = Control(ref.id);
    if (c == NULLHANDLE)
      Fail("no control " + std::to_string(ref.id) + " in " + Quoted(Title(Target())));
    return c;
  }
  std::string why;
  std::optional<LabelledControl> found = FindLabel(*ref.label, &why);
  if (!found) {
    Fail(why);
    return NULLHANDLE;
  }
  // The label of a radio group does not say which button is meant, so only SetRef, which passes
  // group_ok and has a value to choose by, accepts it.
  if (found->radio_group && !group_ok) {
    Fail(Quoted(found->label) + " names a group of radio buttons; set chooses one of them");
    return NULLHANDLE;
  }
  return found->hwnd;
}

// Both sides go through NormalLabel before they are compared. Two matches are as much a failure as
// none, since picking one could act on the wrong control. The reason is written only on failure
// and only if the caller asked for it.
std::optional<LabelledControl> Driver::FindLabel(std::string_view label, std::string* why) const {
  HWND top = Target();
  std::vector<LabelledControl> all;
  if (tree_ != nullptr) all = LabelledControls(*tree_, top);
  const std::string wanted = NormalLabel(label);
  std::vector<const LabelledControl*> hits;
  for (const LabelledControl& c : all)
    if (NormalLabel(c.label) == wanted) hits.push_back(&c);
  // Returned as a copy, because the hits point into a list that ends with this call.
  if (hits.size() == 1) return *hits.front();
  if (why != nullptr) {
    std::string labels;
    for (const LabelledControl& c : all) labels += (labels.empty() ? "" : ", ") + Quoted(c.label);
    *why = (hits.empty() ? "no control is labelled " + Quoted(label)
                         : "the label " + Quoted(label) + " fits " + std::to_string(hits.size()) +
                               " controls") +
           " in " + Quoted(Title(top)) + "; its labels: " + (labels.empty() ? "none" : labels);
  }
  return std::nullopt;
}

HWND Driver::ControlByLabel(std::string_view label, std::string* why) const {
  std::optional<LabelledControl> found = FindLabel(label, why);
  return found ? found->hwnd : NULLHANDLE;
}

// The title must match exactly, and a hidden window does not count. Among equal titles the first
// in the tree's order wins.
HWND Driver::FindWindow(std::string_view title) const {
  if (tree_ == nullptr) return NULLHANDLE;
  for (HWND h : tree_->TopLevel()) {
    auto info = Describe(h);
    if (info && info->visible && info->text == title) return h;
  }
  return NULLHANDLE;
}

// Climbs from the focus through the parents until it reaches a window directly under the desktop.
// Without a focus, or if the chain ends earlier, the result is NULLHANDLE.
HWND Driver::FocusTopLevel() const {
  if (tree_ == nullptr) return NULLHANDLE;
  for (auto info = Describe(tree_->Focus()); info; info = Describe(info->parent))
    if (info->parent == HWND_DESKTOP) return info->hwnd;
  return NULLHANDLE;
}

// Decides which window the steps act on: the one chosen by ExpectWindow, then the modal window,
// then the top-level window with the focus, then the first visible one.
HWND Driver::Target() const {
  if (tree_ == nullptr) return NULLHANDLE;
  HWND modal = tree_->ModalWindow();
  // The choice holds only while the modal window is the one that was current when it was made. If
  // the main window was chosen and a dialog opens, steps go to the dialog; once it closes, the
  // main window is the target again.
  if (selected_ != NULLHANDLE && Visible(selected_) && modal == selected_modal_) return selected_;
  if (modal != NULLHANDLE) return modal;
  if (HWND top = FocusTopLevel()) return top;
  for (HWND h : tree_->TopLevel())
    if (Visible(h)) return h;
  return NULLHANDLE;
}

// Lists children before grandchildren, so searches for an id or a text prefer the match nearest
// the top. Hidden windows are included.
std::vector<HWND> Driver::Descendants(HWND hwnd) const {
  std::vector<HWND> out;
  if (tree_ == nullptr || hwnd == NULLHANDLE) return out;
  std::vector<HWND> todo = tree_->Children(hwnd);
  // The list grows while it is walked, which is why the loop uses an index: push_back may move the
  // elements and invalidate iterators.
  for (std::size_t i = 0; i < todo.size(); ++i) {
    out.push_back(todo[i]);
    for (HWND c : tree_->Children(todo[i])) todo.push_back(c);
  }
  return out;
}

// Hidden controls are found too. That lets ExpectVisible check for them, and ClickControl can then
// say why one cannot be pressed.
HWND Driver::Control(ULONG id) const {
  for (HWND h : Descendants(Target())) {
    auto info = Describe(h);
    if (info && info->id == id) return h;
  }
  return NULLHANDLE;
}

// Matches the stored text or the text without its tildes, so both "~Save" and "Save" find the same
// button.
HWND Driver::ControlByText(std::string_view text) const {
  for (HWND h : Descendants(Target())) {
    auto info = Describe(h);
    if (info && (info->text == text || WithoutMnemonic(info->text) == text)) return h;
  }
  return NULLHANDLE;
}

// Goes down one level at a time, taking the first window in each list that is shown and contains
// the point, until no child does. Needs an attached tree. The window's own style bit is enough
// here, since its ancestors have already passed the same test.
HWND Driver::HitTest(LONG x, LONG y) const {
  HWND hit = NULLHANDLE;
  std::vector<HWND> level = tree_->TopLevel();
  for (bool descended = true; descended;) {
    descended = false;
    for (HWND h : level) {
      auto info = Describe(h);
      if (!info || (info->style & WS_VISIBLE) == 0 || !info->rect.Contains(x, y)) continue;
      if (IsGroupBox(*info)) continue;  // clicks pass through to what it frames
      hit = h;
      // Replaces the list the inner loop is walking, so the break below must follow before the
      // loop advances.
      level = tree_->Children(h);
      descended = true;
      break;
    }
  }
  return hit;
}

// True means that the click was emitted. Each false return has already gone through Fail, so
// callers stop without reporting again.
bool Driver::ClickControl(HWND hwnd) {
  auto info = Describe(hwnd);
  if (!info) {
    Fail("the control is gone");
    return false;
  }
  std::string name = Quoted(info->text);
  if (!info->visible) {
    Fail("control " + std::to_string(info->id) + " " + name + " is not visible");
    return false;
  }
  if (!info->enabled) {
    Fail("control " + std::to_string(info->id) + " " + name + " is disabled");
    return false;
  }
  // A modal window blocks what lies outside it, so the control must be that window or have it
  // among its ancestors.
  if (HWND modal = tree_->ModalWindow(); modal != NULLHANDLE && modal != hwnd) {
    bool inside = false;
    for (auto p = Describe(info->parent); p && !inside; p = Describe(p->parent))
      inside = p->hwnd == modal;
    if (!inside) {
      Fail("control " + name + " is blocked by the modal window " + Quoted(Title(modal)));
      return false;
    }
  }
  // Aims at the middle, rounding down: x 100 with cx 81 gives 140.
  LONG x = info->rect.x + info->rect.cx / 2;
  LONG y = info->rect.y + info->rect.cy / 2;
  HWND hit = HitTest(x, y);
  // The window found must be the control itself. A sibling lying over its middle, or a child of
  // its own there, counts as covering it.
  if (hit != hwnd) {
    Fail("control " + name + " is covered by " + Quoted(Text(hit)));
    return false;
  }
  Emit(present::InputEvent::Click(x, y));
  return true;
}

// --- Steps. ---

void Driver::Do(Step step) {
  // The step receives the driver and may queue more. Such steps go to the back of the queue,
  // behind those already waiting, unlike the parts given to Then.
  Queue("do", [this, step = std::move(step)] { step(*this); });
}

// An empty step makes no input, so each one uses up a single poll pass or one timeout of a
// blocking wait. A count of zero or less queues nothing.
void Driver::Idle(int passes) {
  for (int i = 0; i < passes; ++i) Queue("idle", [] {});
}

void Driver::Send(const present::InputEvent& event) {
  Queue("input", [this, event] { Emit(event); });
}

// Sends the point as given, without the checks ClickControl makes, so it reaches whatever lies
// there.
void Driver::Click(LONG x, LONG y) {
  Queue("click " + std::to_string(x) + " " + std::to_string(y),
        [this, x, y] { Emit(present::InputEvent::Click(x, y)); });
}

void Driver::Key(USHORT vk, ULONG modifiers) {
  // Built only for its text, so a failure words the key the same way a script does.
  script::Step s;
  s.op = script::Op::kKey;
  s.vk = vk;
  s.modifiers = modifiers;
  Queue(script::Format(s),
        [this, vk, modifiers] { Emit(present::InputEvent::Key(vk, modifiers)); });
}

void Driver::Resize(LONG cx, LONG cy) {
  // The size changes when the step runs, so earlier steps still see the old one, and it changes
  // before the event goes out, so ScreenSize already gives the new one when the event is handled.
  Queue("resize", [this, cx, cy] {
    size_ = {cx, cy};
    Emit(present::InputEvent::Resize(cx, cy));
  });
}

// A Ref without a label is looked up by id. In the label form the id of 0 is only a filler that
// ControlOrFail does not read.
void Driver::Press(ULONG id) { PressRef({id, std::nullopt}); }
void Driver::Press(std::string label) { PressRef({0, std::move(label)}); }

void Driver::PressRef(const Ref& ref) {
  // The control is looked up when the step runs, not when it is queued, so a script can name
  // controls of a dialog that an earlier step has yet to open.
  Queue("press " + ref.Text(), [this, ref] {
    HWND c = ControlOrFail(ref);
    if (c == NULLHANDLE) return;
    ClickControl(c);
  });
}

void Driver::PressText(std::string text) {
  // Not limited to buttons: the first window under the target that shows the text is clicked.
  Queue("press-text " + Quoted(text), [this, text] {
    HWND c = ControlByText(text);
    if (c == NULLHANDLE)
      return Fail("nothing shows " + Quoted(text) + " in " + Quoted(Title(Target())));
    ClickControl(c);
  });
}

void Driver::PressDefault() {
  Queue("press-default", [this] {
    HWND top = Target();
    HWND default_button = NULLHANDLE;
    HWND ok = NULLHANDLE;
    // The first default button that is visible and enabled wins, and DID_OK is the fallback. The
    // OK button is taken without those two tests, so that ClickControl fails with the reason if it
    // is hidden or disabled.
    for (HWND h : Descendants(top)) {
      auto info = Describe(h);
      if (!info || info->kind != present::Kind::kPushButton) continue;
      if ((info->style & BS_DEFAULT) != 0 && info->visible && info->enabled &&
          default_button == NULLHANDLE)
        default_button = h;
      if (info->id == DID_OK && ok == NULLHANDLE) ok = h;
    }
    HWND button = default_button != NULLHANDLE ? default_button : ok;
    if (button == NULLHANDLE)
      return Fail("no default push button and no OK in " + Quoted(Title(top)));
    ClickControl(button);
  });
}

void Driver::Toggle(ULONG id) { ToggleRef({id, std::nullopt}); }
void Driver::Toggle(std::string label) { ToggleRef({0, std::move(label)}); }

void Driver::ToggleRef(const Ref& ref) {
  // Clicks once without looking at the state before or after. SetRef is the step that makes sure
  // of a particular state.
  Queue("toggle " + ref.Text(), [this, ref] {
    auto info = Describe(ControlOrFail(ref));
    if (!info) return;
    if (info->kind != present::Kind::kCheckBox && info->kind != present::Kind::kRadioButton)
      return Fail("control " + std::to_string(info->id) + " " + Quoted(info->text) +
                  " is no check box");
    ClickControl(info->hwnd);
  });
}

void Driver::Type(ULONG id, std::string text) { TypeRef({id, std::nullopt}, std::move(text)); }
void Driver::Type(std::string label, std::string text) {
  TypeRef({0, std::move(label)}, std::move(text));
}

void Driver::TypeRef(const Ref& ref, std::string text) {
  // The click puts the input in the field and VK_END moves behind what it holds, so typing "c"
  // into "ab" is meant to give "abc". The keys go out in one round and the result is not checked,
  // unlike SetEntryField.
  Queue("type " + ref.Text() + " " + Quoted(text), [this, ref, text] {
    auto info = Describe(ControlOrFail(ref));
    if (!info) return;
    if (info->kind != present::Kind::kEntryField)
      return Fail("control " + std::to_string(info->id) + " is no entry field");
    if (!ClickControl(info->hwnd)) return;
    Emit(present::InputEvent::Key(VK_END));
    // Going through unsigned char keeps a byte above 0x7F from turning negative.
    for (char c : text) Emit(present::InputEvent::Char(static_cast<unsigned char>(c)));
  });
}

void Driver::Clear(ULONG id) { ClearRef({id, std::nullopt}); }
void Driver::Clear(std::string label) { ClearRef({0, std::move(label)}); }

void Driver::ClearRef(const Ref& ref) {
  Queue("clear " + ref.Text(), [this, ref] {
    auto info = Describe(ControlOrFail(ref));
    if (!info) return;
    if (info->kind != present::Kind::kEntryField)
      return Fail("control " + std::to_string(info->id) + " is no entry field");
    if (!ClickControl(info->hwnd)) return;
    // From the end, Home with shift selects back to the start, so the single delete takes the
    // whole text.
    Emit(present::InputEvent::Key(VK_END));
    Emit(present::InputEvent::Key(VK_HOME, KC_SHIFT));
    Emit(present::InputEvent::Key(VK_DELETE));
  });
}

void Driver::Set(ULONG id, std::string value) { SetRef({id, std::nullopt}, std::move(value)); }
void Driver::Set(std::string label, std::string value) {
  SetRef({0, std::move(label)}, std::move(value));
}

void Driver::SetRef(const Ref& ref, std::string value) {
  Queue("set " + ref.Text() + " " + Quoted(value), [this, ref, value] {
    // Passing true admits the label of a radio group. The kind of control then decides what the
    // value means, and each of the three branches checks in later steps that it took effect.
    auto info = Describe(ControlOrFail(ref, true));
    if (!info) return;
    switch (info->kind) {
      case present::Kind::kEntryField:
        return SetEntryField(info->hwnd, value);
      case present::Kind::kCheckBox:
        return SetCheckBox(*info, value);
      case present::Kind::kRadioButton:
        return ChooseRadio(info->hwnd, value);
      default:
        return Fail("control " + std::to_string(info->id) + " " + Quoted(info->text) +
                    " takes no value: set fills an entry field, a check box or a radio group");
    }
  });
}

// Clears the field, then types one key per part and checks, before the next, that the field
// took it: the text so far must be exactly the value's first characters.
void Driver::SetEntryField(HWND field, const std::string& value) {
  if (!ClickControl(field)) return;
  Emit(present::InputEvent::Key(VK_END));
  Emit(present::InputEvent::Key(VK_HOME, KC_SHIFT));
  Emit(present::InputEvent::Key(VK_DELETE));
  std::vector<std::function<void()>> parts;
  // Runs one past the last character. For "ab", part 0 expects "" and types a, part 1 expects "a"
  // and types b, and part 2 expects "ab" and types nothing. An empty value still gets its one
  // check that the field was cleared.
  for (std::size_t typed = 0; typed <= value.size(); ++typed) {
    parts.push_back([this, field, value, typed] {
      auto info = Describe(field);
      if (!info) return Fail("the field is gone");
      if (info->text != value.substr(0, typed)) {
        // Handled apart because no character has been typed yet and value[typed - 1] would reach
        // before the start.
        if (typed == 0) return Fail("the field cannot be cleared; it shows " + Quoted(info->text));
        return Fail("the field refused " + CharName(value[typed - 1]) + " (character " +
                    std::to_string(typed) + " of " + Quoted(value) + "); it shows " +
                    Quoted(info->text));
      }
      if (typed < value.size())
        Emit(present::InputEvent::Char(static_cast<unsigned char>(value[typed])));
    });
  }
  // The parts run only after the click and the clearing keys have been dispatched, so part 0 sees
  // the emptied field.
  Then(std::move(parts));
}

void Driver::SetCheckBox(const present::WindowInfo& box, const std::string& value) {
  std::optional<int> wanted = OnOff(value);
  if (!wanted)
    return Fail("a check box takes on or off (yes/no, 1/0, true/false), not " + Quoted(value));
  // A click flips the box, so one that is already right has to be left alone.
  if (box.check == *wanted) return;
  if (!ClickControl(box.hwnd)) return;
  // Copied because box refers to a local of the calling step, which is gone when the check below
  // runs.
  HWND hwnd = box.hwnd;
  int state = *wanted;
  Then({[this, hwnd, state] {
    if (Check(hwnd) != state)
      Fail("the check box did not change; it shows " + std::to_string(Check(hwnd)));
  }});
}

void Driver::ChooseRadio(HWND button, const std::string& value) {
  HWND choice = NULLHANDLE;
  std::string names;
  // The names are gathered along the way for the failure message. If two buttons have the same
  // label, the first is chosen.
  for (HWND b : RadioGroup(*tree_, button)) {
    const std::string text = Text(b);
    names += (names.empty() ? "" : ", ") + Quoted(ShownLabel(text));
    if (choice == NULLHANDLE && NormalLabel(text) == NormalLabel(value)) choice = b;
  }
  if (choice == NULLHANDLE)
    return Fail("no button " + Quoted(value) + " in the group; its buttons: " + names);
  if (Check(choice) == 1) return;
  if (!ClickControl(choice)) return;
  // The click has not been dispatched yet at this point, so whether it took can only be seen in a
  // following step.
  Then({[this, choice] {
    if (Check(choice) != 1) Fail("the radio button " + Quoted(Text(choice)) + " did not take");
  }});
}

void Driver::ExpectWindow(std::string title) {
  // On a poll a missing window leaves the step at the head of the queue for another try, because
  // the program may still be on its way to opening it.
  QueueRetrying("expect-window " + Quoted(title), [this, title] {
    HWND w = FindWindow(title);
    if (w != NULLHANDLE) {
      // Remembers the window together with the modal window of this moment; Target compares the
      // two to decide whether the choice still holds.
      selected_ = w;
      selected_modal_ = tree_->ModalWindow();
      return true;
    }
    // In a blocking wait the program is idle until input comes, so trying again would not make the
    // window appear and the step fails. The same goes for a missing tree.
    if (!waiting_ && tree_ != nullptr) return false;
    std::string seen;
    if (tree_ != nullptr)
      for (HWND h : tree_->TopLevel())
        if (Visible(h)) seen += (seen.empty() ? "" : ", ") + Quoted(Text(h));
    Fail("no such window; visible: " + (seen.empty() ? std::string("none") : seen));
    return true;
  });
}

void Driver::ExpectNoWindow(std::string title) {
  // Looks once and does not retry. A window that exists but is hidden counts as gone.
  Queue("expect-no-window " + Quoted(title), [this, title] {
    if (FindWindow(title) != NULLHANDLE) Fail("the window is still there");
  });
}

void Driver::ExpectText(ULONG id, std::string text) {
  ExpectTextRef({id, std::nullopt}, std::move(text));
}
void Driver::ExpectText(std::string label, std::string text) {
  ExpectTextRef({0, std::move(label)}, std::move(text));
}

void Driver::ExpectTextRef(const Ref& ref, std::string text) {
  Queue("expect-text " + ref.Text() + " " + Quoted(text), [this, ref, text] {
    HWND c = ControlOrFail(ref);
    if (c == NULLHANDLE) return;
    // Compares the raw text exactly, tildes and case included, even when the control itself was
    // found by its normalized label.
    if (Text(c) != text) Fail("saw " + Quoted(Text(c)));
  });
}

void Driver::ExpectCheck(ULONG id, int state) { ExpectCheckRef({id, std::nullopt}, state); }
void Driver::ExpectCheck(std::string label, int state) {
  ExpectCheckRef({0, std::move(label)}, state);
}

void Driver::ExpectCheckRef(const Ref& ref, int state) {
  Queue("expect-check " + ref.Text() + " " + std::to_string(state), [this, ref, state] {
    HWND c = ControlOrFail(ref);
    if (c == NULLHANDLE) return;
    if (Check(c) != state) Fail("saw " + std::to_string(Check(c)));
  });
}

void Driver::ExpectFocus(ULONG id) { ExpectFocusRef({id, std::nullopt}); }
void Driver::ExpectFocus(std::string label) { ExpectFocusRef({0, std::move(label)}); }

void Driver::ExpectFocusRef(const Ref& ref) {
  Queue("expect-focus " + ref.Text(), [this, ref] {
    HWND c = ControlOrFail(ref);
    if (c == NULLHANDLE) return;
    // The focus must be on the control itself; one of its children having it is not enough.
    HWND f = Focus();
    if (f == c) return;
    auto info = Describe(f);
    Fail(info ? "the focus is on " + std::to_string(info->id) + " " + Quoted(info->text)
              : std::string("nothing has the focus"));
  });
}

void Driver::ExpectVisible(ULONG id, bool visible) {
  ExpectVisibleRef({id, std::nullopt}, visible);
}
void Driver::ExpectVisible(std::string label, bool visible) {
  ExpectVisibleRef({0, std::move(label)}, visible);
}

void Driver::ExpectVisibleRef(const Ref& ref, bool visible) {
  Queue("expect-visible " + ref.Text() + " " + (visible ? "1" : "0"), [this, ref, visible] {
    // A control that does not exist fails both ways, so expecting 0 means present but hidden.
    HWND c = ControlOrFail(ref);
    if (c == NULLHANDLE) return;
    if (Visible(c) != visible) Fail(visible ? "it is hidden" : "it is visible");
  });
}

void Driver::ExpectSee(std::string text) {
  Queue("expect-see " + Quoted(text), [this, text] {
    HWND t = Target();
    // The target's own text counts as well as that of its descendants, but it must match in full
    // and be visible.
    if (Text(t) == text && Visible(t)) return;
    for (HWND h : Descendants(t))
      if (Visible(h) && Text(h) == text) return;
    Fail("not shown in " + Quoted(Title(t)));
  });
}

// Queues script steps through the same methods that C++ callers use, so both behave alike, and
// then labels what was added. Nothing runs yet: the steps start with later calls to PollInput or
// WaitInput.
void Driver::Run(const std::vector<script::Step>& steps, const std::string& source) {
  for (const script::Step& s : steps) {
    std::size_t before = steps_.size();
    const Ref ref{s.id, s.label};
    switch (s.op) {
      case script::Op::kExpectWindow:
        ExpectWindow(s.text);
        break;
      case script::Op::kExpectNoWindow:
        ExpectNoWindow(s.text);
        break;
      case script::Op::kExpectText:
        ExpectTextRef(ref, s.text);
        break;
      case script::Op::kExpectCheck:
        ExpectCheckRef(ref, s.a);
        break;
      case script::Op::kExpectFocus:
        ExpectFocusRef(ref);
        break;
      case script::Op::kExpectVisible:
        ExpectVisibleRef(ref, s.a != 0);
        break;
      case script::Op::kExpectSee:
        ExpectSee(s.text);
        break;
      case script::Op::kPress:
        PressRef(ref);
        break;
      case script::Op::kPressText:
        PressText(s.text);
        break;
      case script::Op::kPressDefault:
        PressDefault();
        break;
      case script::Op::kToggle:
        ToggleRef(ref);
        break;
      case script::Op::kType:
        TypeRef(ref, s.text);
        break;
      case script::Op::kClear:
        ClearRef(ref);
        break;
      case script::Op::kSet:
        SetRef(ref, s.text);
        break;
      case script::Op::kKey:
        Key(s.vk, s.modifiers);
        break;
      case script::Op::kClick:
        Click(s.a, s.b);
        break;
      case script::Op::kIdle:
        Idle(s.a);
        break;
      case script::Op::kResize:
        Resize(s.a, s.b);
        break;
    }
    std::string where = source + ":" + std::to_string(s.line) + ": ";
    // One script line can add several steps, as idle 3 adds three, so everything from the old end
    // of the queue on gets this line's location and wording. The parts made later by Then copy
    // both from the running step.
    for (std::size_t i = before; i < steps_.size(); ++i) {
      steps_[i].where = where;
      steps_[i].what = script::Format(s);
    }
  }
}

// The whole text is parsed before anything is queued, so a script with an error adds no steps. The
// error starts with the source and line, as in "demo.txt:7: ". True means that the steps are
// queued, not that they have passed.
bool Driver::LoadScript(std::string_view text, const std::string& source, std::string* error) {
  script::ParseResult parsed = script::Parse(text);
  if (!parsed.ok()) {
    if (error != nullptr)
      *error = source + ":" + std::to_string(parsed.error_line) + ": " + parsed.error;
    return false;
  }
  Run(parsed.steps, source);
  return true;
}

}  // namespace os2::headless
