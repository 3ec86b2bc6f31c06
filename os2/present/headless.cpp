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

std::string WithoutMnemonic(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '~') out.push_back(c);
  return out;
}

void PrintAndAbort(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

Driver::Driver() : on_failure_(PrintAndAbort) {}

void Driver::Attach(const present::WindowTree* tree) { tree_ = tree; }

present::Size Driver::ScreenSize() const { return size_; }

// Nothing is drawn: what the person sees is read from the window tree when asked.
void Driver::Invalidate() {}

void Driver::Alarm() { ++alarms_; }

void Driver::SetScreenSize(LONG cx, LONG cy) { size_ = {cx, cy}; }

void Driver::SetFailureHandler(FailureHandler handler) {
  on_failure_ = handler ? std::move(handler) : FailureHandler(PrintAndAbort);
}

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
  bool outer = waiting_;
  waiting_ = false;
  RunNext();
  waiting_ = outer;
  if (events_.empty()) return false;
  round_open_ = true;
  *event = events_.front();
  events_.pop_front();
  return true;
}

present::WaitResult Driver::WaitInput(present::InputEvent* event, int) {
  if (events_.empty()) {
    if (steps_.empty()) {
      if (!failed_) Starved();
      return present::WaitResult::kClosed;
    }
    bool outer = waiting_;
    waiting_ = true;
    RunNext();
    waiting_ = outer;
    if (events_.empty()) {
      round_open_ = false;
      return failed_ ? present::WaitResult::kClosed : present::WaitResult::kTimeout;
    }
    round_open_ = true;
  }
  *event = events_.front();
  events_.pop_front();
  return present::WaitResult::kEvent;
}

void Driver::Queue(std::string what, std::function<void()> run) {
  steps_.push_back({"", std::move(what), [run = std::move(run)] {
                      run();
                      return true;
                    }});
}

void Driver::QueueRetrying(std::string what, std::function<bool()> run) {
  steps_.push_back({"", std::move(what), std::move(run)});
}

void Driver::RunNext() {
  Queued step = std::move(steps_.front());
  steps_.pop_front();
  const Queued* outer = current_;
  current_ = &step;
  bool done = step.run();
  current_ = outer;
  if (!done && !failed_) steps_.push_front(std::move(step));
}

void Driver::Fail(const std::string& message) {
  std::string line = message;
  if (current_ != nullptr) line = current_->where + current_->what + ": " + message;
  failed_ = true;
  steps_.clear();
  events_.clear();
  on_failure_(line);
}

void Driver::Starved() {
  HWND waiting = tree_ != nullptr ? tree_->ModalWindow() : NULLHANDLE;
  if (waiting == NULLHANDLE) waiting = FocusTopLevel();
  std::string who = waiting != NULLHANDLE ? "window " + Quoted(Title(waiting)) : "the message loop";
  Fail("headless: " + who + " waits for input and no scripted step is left");
}

// --- Queries. ---

std::optional<present::WindowInfo> Driver::Describe(HWND hwnd) const {
  if (tree_ == nullptr || hwnd == NULLHANDLE) return std::nullopt;
  return tree_->Describe(hwnd);
}

std::string Driver::Text(HWND hwnd) const {
  auto info = Describe(hwnd);
  return info ? info->text : std::string();
}

std::string Driver::Title(HWND hwnd) const { return Text(hwnd); }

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

present::Rect Driver::Cells(HWND hwnd) const {
  present::Rect r = Rect(hwnd);
  LONG top = size_.cy - (r.y + r.cy);
  return {r.x / present::kCellCx, top / present::kCellCy, r.cx / present::kCellCx,
          r.cy / present::kCellCy};
}

HWND Driver::ControlOrFail(ULONG id) {
  HWND c = Control(id);
  if (c == NULLHANDLE) Fail("no control " + std::to_string(id) + " in " + Quoted(Title(Target())));
  return c;
}

HWND Driver::FindWindow(std::string_view title) const {
  if (tree_ == nullptr) return NULLHANDLE;
  for (HWND h : tree_->TopLevel()) {
    auto info = Describe(h);
    if (info && info->visible && info->text == title) return h;
  }
  return NULLHANDLE;
}

HWND Driver::FocusTopLevel() const {
  if (tree_ == nullptr) return NULLHANDLE;
  for (auto info = Describe(tree_->Focus()); info; info = Describe(info->parent))
    if (info->parent == HWND_DESKTOP) return info->hwnd;
  return NULLHANDLE;
}

HWND Driver::Target() const {
  if (tree_ == nullptr) return NULLHANDLE;
  HWND modal = tree_->ModalWindow();
  if (selected_ != NULLHANDLE && Visible(selected_) && modal == selected_modal_) return selected_;
  if (modal != NULLHANDLE) return modal;
  if (HWND top = FocusTopLevel()) return top;
  for (HWND h : tree_->TopLevel())
    if (Visible(h)) return h;
  return NULLHANDLE;
}

std::vector<HWND> Driver::Descendants(HWND hwnd) const {
  std::vector<HWND> out;
  if (tree_ == nullptr || hwnd == NULLHANDLE) return out;
  std::vector<HWND> todo = tree_->Children(hwnd);
  for (std::size_t i = 0; i < todo.size(); ++i) {
    out.push_back(todo[i]);
    for (HWND c : tree_->Children(todo[i])) todo.push_back(c);
  }
  return out;
}

HWND Driver::Control(ULONG id) const {
  for (HWND h : Descendants(Target())) {
    auto info = Describe(h);
    if (info && info->id == id) return h;
  }
  return NULLHANDLE;
}

HWND Driver::ControlByText(std::string_view text) const {
  for (HWND h : Descendants(Target())) {
    auto info = Describe(h);
    if (info && (info->text == text || WithoutMnemonic(info->text) == text)) return h;
  }
  return NULLHANDLE;
}

HWND Driver::HitTest(LONG x, LONG y) const {
  HWND hit = NULLHANDLE;
  std::vector<HWND> level = tree_->TopLevel();
  for (bool descended = true; descended;) {
    descended = false;
    for (HWND h : level) {
      auto info = Describe(h);
      if (!info || (info->style & WS_VISIBLE) == 0 || !info->rect.Contains(x, y)) continue;
      hit = h;
      level = tree_->Children(h);
      descended = true;
      break;
    }
  }
  return hit;
}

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
  if (HWND modal = tree_->ModalWindow(); modal != NULLHANDLE && modal != hwnd) {
    bool inside = false;
    for (auto p = Describe(info->parent); p && !inside; p = Describe(p->parent))
      inside = p->hwnd == modal;
    if (!inside) {
      Fail("control " + name + " is blocked by the modal window " + Quoted(Title(modal)));
      return false;
    }
  }
  LONG x = info->rect.x + info->rect.cx / 2;
  LONG y = info->rect.y + info->rect.cy / 2;
  HWND hit = HitTest(x, y);
  if (hit != hwnd) {
    Fail("control " + name + " is covered by " + Quoted(Text(hit)));
    return false;
  }
  Emit(present::InputEvent::Click(x, y));
  return true;
}

// --- Steps. ---

void Driver::Do(Step step) {
  Queue("do", [this, step = std::move(step)] { step(*this); });
}

void Driver::Idle(int passes) {
  for (int i = 0; i < passes; ++i) Queue("idle", [] {});
}

void Driver::Send(const present::InputEvent& event) {
  Queue("input", [this, event] { Emit(event); });
}

void Driver::Click(LONG x, LONG y) {
  Queue("click " + std::to_string(x) + " " + std::to_string(y),
        [this, x, y] { Emit(present::InputEvent::Click(x, y)); });
}

void Driver::Key(USHORT vk, ULONG modifiers) {
  script::Step s;
  s.op = script::Op::kKey;
  s.vk = vk;
  s.modifiers = modifiers;
  Queue(script::Format(s),
        [this, vk, modifiers] { Emit(present::InputEvent::Key(vk, modifiers)); });
}

void Driver::Resize(LONG cx, LONG cy) {
  Queue("resize", [this, cx, cy] {
    size_ = {cx, cy};
    Emit(present::InputEvent::Resize(cx, cy));
  });
}

void Driver::Press(ULONG id) {
  Queue("press " + std::to_string(id), [this, id] {
    HWND c = ControlOrFail(id);
    if (c == NULLHANDLE) return;
    ClickControl(c);
  });
}

void Driver::PressText(std::string text) {
  Queue("press-text " + Quoted(text), [this, text] {
    HWND c = ControlByText(text);
    if (c == NULLHANDLE)
      return Fail("nothing shows " + Quoted(text) + " in " + Quoted(Title(Target())));
    ClickControl(c);
  });
}

void Driver::Toggle(ULONG id) {
  Queue("toggle " + std::to_string(id), [this, id] {
    auto info = Describe(ControlOrFail(id));
    if (!info) return;
    if (info->kind != present::Kind::kCheckBox && info->kind != present::Kind::kRadioButton)
      return Fail("control " + std::to_string(id) + " " + Quoted(info->text) + " is no check box");
    ClickControl(info->hwnd);
  });
}

void Driver::Type(ULONG id, std::string text) {
  Queue("type " + std::to_string(id) + " " + Quoted(text), [this, id, text] {
    auto info = Describe(ControlOrFail(id));
    if (!info) return;
    if (info->kind != present::Kind::kEntryField)
      return Fail("control " + std::to_string(id) + " is no entry field");
    if (!ClickControl(info->hwnd)) return;
    Emit(present::InputEvent::Key(VK_END));
    for (char c : text) Emit(present::InputEvent::Char(static_cast<unsigned char>(c)));
  });
}

void Driver::Clear(ULONG id) {
  Queue("clear " + std::to_string(id), [this, id] {
    auto info = Describe(ControlOrFail(id));
    if (!info) return;
    if (info->kind != present::Kind::kEntryField)
      return Fail("control " + std::to_string(id) + " is no entry field");
    if (!ClickControl(info->hwnd)) return;
    Emit(present::InputEvent::Key(VK_END));
    Emit(present::InputEvent::Key(VK_HOME, KC_SHIFT));
    Emit(present::InputEvent::Key(VK_DELETE));
  });
}

void Driver::ExpectWindow(std::string title) {
  QueueRetrying("expect-window " + Quoted(title), [this, title] {
    HWND w = FindWindow(title);
    if (w != NULLHANDLE) {
      selected_ = w;
      selected_modal_ = tree_->ModalWindow();
      return true;
    }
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
  Queue("expect-no-window " + Quoted(title), [this, title] {
    if (FindWindow(title) != NULLHANDLE) Fail("the window is still there");
  });
}

void Driver::ExpectText(ULONG id, std::string text) {
  Queue("expect-text " + std::to_string(id) + " " + Quoted(text), [this, id, text] {
    HWND c = ControlOrFail(id);
    if (c == NULLHANDLE) return;
    if (Text(c) != text) Fail("saw " + Quoted(Text(c)));
  });
}

void Driver::ExpectCheck(ULONG id, int state) {
  Queue("expect-check " + std::to_string(id) + " " + std::to_string(state), [this, id, state] {
    HWND c = ControlOrFail(id);
    if (c == NULLHANDLE) return;
    if (Check(c) != state) Fail("saw " + std::to_string(Check(c)));
  });
}

void Driver::ExpectFocus(ULONG id) {
  Queue("expect-focus " + std::to_string(id), [this, id] {
    HWND c = ControlOrFail(id);
    if (c == NULLHANDLE) return;
    HWND f = Focus();
    if (f == c) return;
    auto info = Describe(f);
    Fail(info ? "the focus is on " + std::to_string(info->id) + " " + Quoted(info->text)
              : std::string("nothing has the focus"));
  });
}

void Driver::ExpectVisible(ULONG id, bool visible) {
  Queue("expect-visible " + std::to_string(id) + " " + (visible ? "1" : "0"), [this, id, visible] {
    HWND c = ControlOrFail(id);
    if (c == NULLHANDLE) return;
    if (Visible(c) != visible) Fail(visible ? "it is hidden" : "it is visible");
  });
}

void Driver::ExpectSee(std::string text) {
  Queue("expect-see " + Quoted(text), [this, text] {
    HWND t = Target();
    if (Text(t) == text && Visible(t)) return;
    for (HWND h : Descendants(t))
      if (Visible(h) && Text(h) == text) return;
    Fail("not shown in " + Quoted(Title(t)));
  });
}

void Driver::Run(const std::vector<script::Step>& steps, const std::string& source) {
  for (const script::Step& s : steps) {
    std::size_t before = steps_.size();
    switch (s.op) {
      case script::Op::kExpectWindow:
        ExpectWindow(s.text);
        break;
      case script::Op::kExpectNoWindow:
        ExpectNoWindow(s.text);
        break;
      case script::Op::kExpectText:
        ExpectText(s.id, s.text);
        break;
      case script::Op::kExpectCheck:
        ExpectCheck(s.id, s.a);
        break;
      case script::Op::kExpectFocus:
        ExpectFocus(s.id);
        break;
      case script::Op::kExpectVisible:
        ExpectVisible(s.id, s.a != 0);
        break;
      case script::Op::kExpectSee:
        ExpectSee(s.text);
        break;
      case script::Op::kPress:
        Press(s.id);
        break;
      case script::Op::kPressText:
        PressText(s.text);
        break;
      case script::Op::kToggle:
        Toggle(s.id);
        break;
      case script::Op::kType:
        Type(s.id, s.text);
        break;
      case script::Op::kClear:
        Clear(s.id);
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
    for (std::size_t i = before; i < steps_.size(); ++i) {
      steps_[i].where = where;
      steps_[i].what = script::Format(s);
    }
  }
}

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
