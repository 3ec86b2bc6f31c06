// presentation.cpp - backend selection and the host's message boxes.
//
// A script or --set makes the headless backend the person at the screen; a failed step ends
// the program with one line (the script's file:line, or the --set as typed), the line and
// terminal restored, since no one else could answer the dialog it was waiting on. The --set
// steps are queued after the script's, each behind a marker step that records which one is
// running, so a failure and a dialog closed too early can both name it. A dialog that refuses
// its values on OK says why in a message box, which no step answers: its text is the line.
// send's --set and info's reading of the settings each put a headless person of their own in
// front for the one dialog (ScopedBackend), whoever stands at the screen otherwise.
#include "ui/presentation.h"

#include <os2ext.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <headless.h>

#include <atomic>

#include "text/message_lines.h"
#include "signals/stop_signals.h"
#include "ui/screen_module.h"

namespace mirravane {

struct Presentation::Impl {
  std::unique_ptr<os2::headless::Driver> headless;
  // The tty backend lives in the screen module, which is loaded only to draw on a terminal.
  const ScreenModule* screen = nullptr;
  os2::tty::TtyBackend* tty = nullptr;
  bool started = false;
  std::vector<std::string> settings;  // --set, as given
  std::size_t settings_begun = 0;     // of them, begun by the driver; one more: OK pressed
  std::string plugin_name;            // the module whose dialog the steps answer ("PIPLINE")

  // The line a failed step prints: which --set or script step, and why.
  std::string FailureLine(const std::string& message) const;
  std::unique_ptr<os2::headless::Driver> MakeDriver();
  // Queues each of set, then the default button, on headless.
  void QueueSettings(const std::vector<std::string>& set);
  bool StartHeadless(const Options& options, std::string* error);
};

namespace {

// The running terminal backend, the module's restore call and the terminal's input, for the
// fatal-signal handlers.
std::atomic<os2::tty::TtyBackend*> g_tty{nullptr};
std::atomic<void (*)(const os2::tty::TtyBackend*) noexcept> g_tty_restore{nullptr};
std::atomic<int> g_tty_input{-1};
int g_stdout_error = 0;

}  // namespace

Presentation::Presentation() : impl_(std::make_unique<Impl>()) {}
Presentation::~Presentation() {
  Stop();
  if (impl_->tty != nullptr) impl_->screen->destroy_backend(impl_->tty);
}

namespace {

bool NeedsPerson(const Options& options) {
  return mirravane::NeedsPerson(CommandOf(options.command_id), options.args.size());
}

// setup's --set answer the dialog setup opens; send's answer one of their own (AnswerSettings).
bool SetsAnswerCommandsDialog(const Options& options) {
  return options.command_id == CommandId::kSetup && !options.set.empty();
}

bool OnTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// A --set as the person typed it, for messages.
std::string SetItem(std::string_view setting) { return "--set \"" + ShownText(setting) + "\""; }

// The text of the message box the person is looking at, its lines joined by blanks; "" when
// the window in front holds anything but texts and push buttons, as a dialog does.
std::string MessageBoxText(const os2::headless::Driver& driver) {
  HWND box = driver.Target();
  if (box == NULLHANDLE) return "";
  std::vector<std::pair<LONG, std::string>> lines;  // from the top down
  for (HWND c = WinQueryWindow(box, QW_TOP); c != NULLHANDLE; c = WinQueryWindow(c, QW_NEXT)) {
    auto info = driver.Describe(c);
    if (!info || !info->visible) continue;
    if (info->kind == os2::present::Kind::kStatic && !info->text.empty())
      lines.emplace_back(-(info->rect.y + info->rect.cy), info->text);
    else if (info->kind != os2::present::Kind::kPushButton &&
             info->kind != os2::present::Kind::kStatic)
      return "";
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : " ") + line.second;
  return text;
}

}  // namespace

std::string Presentation::Impl::FailureLine(const std::string& message) const {
  if (settings_begun == 0) return "script: " + message;
  if (settings_begun > settings.size()) {
    // OK was pressed and the dialog answered with a message instead of closing.
    if (std::string shown = MessageBoxText(*headless); !shown.empty()) return "--set: " + shown;
    return "--set: " + message;
  }
  // The driver names the step as a script writes it; the person typed LABEL=VALUE.
  const std::string& setting = settings[settings_begun - 1];
  const std::size_t eq = setting.find('=');
  const std::string step =
      "set \"" + setting.substr(0, eq) + "\" \"" + setting.substr(eq + 1) + "\": ";
  std::string_view why = message;
  if (why.starts_with(step)) why.remove_prefix(step.size());
  // A label no control has: the plug-in is named first, since its dialog's title says less.
  constexpr std::string_view kNone = "no control is labelled ", kList = "; its labels: ";
  const std::size_t list = why.find(kList);
  const std::size_t title = why.substr(0, list).rfind(" in \"");
  if (!plugin_name.empty() && why.starts_with(kNone) && list != std::string_view::npos &&
      title != std::string_view::npos && title > kNone.size())
    return SetItem(setting) + ": " + plugin_name + " has no control labelled " +
           std::string(why.substr(kNone.size(), title - kNone.size())) +
           std::string(why.substr(list));
  return SetItem(setting) + ": " + std::string(why);
}

std::unique_ptr<os2::headless::Driver> Presentation::Impl::MakeDriver() {
  auto driver = std::make_unique<os2::headless::Driver>();
  driver->SetFailureHandler([this](const std::string& message) {
    const std::string line = WrapAfterName(FittedMessage(FailureLine(message)));
    // The screen first: a line written while the terminal shows the windows would be gone
    // with them.
    RestoreEverything();
    std::fprintf(stderr, "mirravane: %s\n", line.c_str());
    std::fflush(stdout);
    std::_Exit(1);
  });
  return driver;
}

void Presentation::Impl::QueueSettings(const std::vector<std::string>& set) {
  settings = set;
  settings_begun = 0;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const std::size_t eq = settings[i].find('=');
    headless->Do([this, i](os2::headless::Driver&) { settings_begun = i + 1; });
    headless->Set(settings[i].substr(0, eq), settings[i].substr(eq + 1));
  }
  if (!settings.empty()) {
    headless->Do([this](os2::headless::Driver&) { settings_begun = settings.size() + 1; });
    headless->PressDefault();
  }
}

bool Presentation::Impl::StartHeadless(const Options& options, std::string* error) {
  headless = MakeDriver();
  if (!options.script.empty()) {
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
      *error = "cannot read the script " + ShownText(options.script, 60);
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!headless->LoadScript(text.str(), options.script, error)) return false;
  }
  if (SetsAnswerCommandsDialog(options)) QueueSettings(options.set);
  return true;
}

bool Presentation::Start(const Options& options, std::string* error) {
  if (!options.script.empty() || SetsAnswerCommandsDialog(options)) {
    if (!impl_->StartHeadless(options, error)) {
      impl_->headless.reset();
      return false;
    }
    os2::present::SetPresentationBackend(impl_->headless.get());
    impl_->started = true;
    interactive_ = true;
    return true;
  }
  const CommandSpec& command = CommandOf(options.command_id);
  if (OnTerminal() && (NeedsPerson(options) || (command.needs & kDrawsOnTerminal) != 0)) {
    std::string why;
    const ScreenModule* screen = LoadScreenModule(&why);
    if (screen == nullptr) {
      *error = "cannot use the terminal: " + why;
      return false;
    }
    os2::tty::TtyBackend* tty = screen->create_backend();
    if (screen->start(tty, &why) != NO_ERROR) {
      *error = "cannot use the terminal: " + why;
      screen->destroy_backend(tty);
      return false;
    }
    impl_->screen = screen;
    impl_->tty = tty;
    g_tty_restore = screen->restore_terminal;
    g_tty = tty;
    g_tty_input = screen->input_fd(tty);
    // A key (Esc in a transfer window) ends a plug-in's pause after a byte at once, so a long
    // delay never holds a cancel back.
    Os2AddSleepWakeFd(g_tty_input);
    os2::present::SetPresentationBackend(screen->as_backend(tty));
    impl_->started = true;
    interactive_ = true;
    return true;
  }
  if (NeedsPerson(options)) {
    *error = command.needs_person;
    return false;
  }
  interactive_ = false;
  return true;
}

void Presentation::Stop() {
  if (!impl_->started) return;
  impl_->started = false;
  os2::present::SetPresentationBackend(nullptr);
  if (impl_->tty) {
    g_tty = nullptr;
    int input = g_tty_input.exchange(-1);
    Os2RemoveSleepWakeFd(input);
    if (input >= 0) tcflush(input, TCIFLUSH);  // typed for this program, never for the shell
    impl_->screen->stop(impl_->tty);
  }
}

int Presentation::InputFd() { return drawing() ? impl_->screen->input_fd(impl_->tty) : -1; }

os2::tty::TtyBackend* Presentation::tty() { return impl_->tty; }

const ScreenModule* Presentation::screen() {
  return impl_->tty != nullptr ? impl_->screen : nullptr;
}

bool Presentation::drawing() { return impl_->tty != nullptr && impl_->screen->started(impl_->tty); }

void Presentation::SetHostWindow(HWND frame) {
  if (impl_->tty != nullptr) impl_->screen->set_host_window(impl_->tty, frame);
}

void Presentation::SetPluginName(std::string name) { impl_->plugin_name = std::move(name); }

std::string Presentation::AnswerSettings(const std::vector<std::string>& set,
                                         const std::function<bool()>& dialog) {
  Impl& p = *impl_;
  // The presentation's own person (a script's, or none) waits while this one answers.
  std::unique_ptr<os2::headless::Driver> script = std::move(p.headless);
  std::vector<std::string> script_settings = std::move(p.settings);
  const std::size_t script_begun = p.settings_begun;
  p.headless = p.MakeDriver();
  p.QueueSettings(set);
  std::string result;
  {
    os2::present::ScopedBackend person(*p.headless);
    result = dialog() ? UnmadeSettings() : "the plug-in's options dialog did not show";
  }
  p.headless = std::move(script);
  p.settings = std::move(script_settings);
  p.settings_begun = script_begun;
  return result;
}

std::string Presentation::UnmadeSettings() const {
  const Impl& p = *impl_;
  if (p.settings.empty() || !p.headless || p.headless->pending_steps() == 0) return "";
  if (p.settings_begun < p.settings.size())
    return "the options dialog closed before " + SetItem(p.settings[p.settings_begun]);
  return "the options dialog closed before its default button was pressed";
}

void Presentation::InfoMessage(HWND owner, const char* text) {
  if (!interactive_) {
    std::printf("%s\n", text);
    if (std::fflush(stdout) != 0 && g_stdout_error == 0) g_stdout_error = errno;
    return;
  }
  WinMessageBox(HWND_DESKTOP, owner, text, "Mirravane", 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

void Presentation::ErrorMessage(HWND owner, const char* text) {
  if (!interactive_) {
    std::fprintf(stderr, "%s\n", text);
    return;
  }
  WinMessageBox(HWND_DESKTOP, owner, text, "Mirravane", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

namespace {

// A headless person who, once a modal dialog waits for input, reads every labelled control of
// it and cancels it. The driver does the waiting; this wrapper keeps the window tree the
// window system hands the backend, which the labels are read from.
class DialogReader final : public os2::present::Backend {
 public:
  DialogReader() {
    driver_.SetFailureHandler([this](const std::string& message) {
      if (why_.empty()) why_ = message;
    });
    driver_.Do([this](os2::headless::Driver&) { ReadAndCancel(); });
  }
  void Attach(const os2::present::WindowTree* tree) override {
    tree_ = tree;
    driver_.Attach(tree);
  }
  os2::present::Size ScreenSize() const override { return driver_.ScreenSize(); }
  void Invalidate() override { driver_.Invalidate(); }
  bool PollInput(os2::present::InputEvent* event) override { return driver_.PollInput(event); }
  os2::present::WaitResult WaitInput(os2::present::InputEvent* event, int timeout_ms) override {
    return driver_.WaitInput(event, timeout_ms);
  }
  void Wake() override { driver_.Wake(); }
  void Alarm() override { driver_.Alarm(); }

  bool read() const { return read_; }
  bool asked() const { return asked_; }
  const std::vector<DialogValue>& values() const { return values_; }
  const std::string& why() const { return why_; }

 private:
  void ReadAndCancel() {
    asked_ = true;
    HWND dialog = tree_ != nullptr ? tree_->ModalWindow() : NULLHANDLE;
    if (dialog == NULLHANDLE) {
      why_ = "no dialog waited for an answer";
      return;
    }
    for (const os2::headless::LabelledControl& c :
         os2::headless::LabelledControls(*tree_, dialog)) {
      std::optional<os2::present::WindowInfo> info = tree_->Describe(c.hwnd);
      if (!info) continue;
      std::optional<std::string> value;
      if (c.radio_group) {
        value = "";  // no button chosen
        for (HWND button : os2::headless::RadioGroup(*tree_, c.hwnd))
          if (auto b = tree_->Describe(button); b && b->check == 1)
            value = os2::headless::ShownLabel(b->text);
      } else if (info->kind == os2::present::Kind::kEntryField) {
        value = info->text;
      } else if (info->kind == os2::present::Kind::kCheckBox) {
        value = info->check == 1 ? "on" : info->check == 0 ? "off" : "neither on nor off";
      }
      if (value) values_.push_back({c.label, *value});
    }
    read_ = true;
    // Closed as Cancel closes it: the dialog's settings are left as they were.
    WinDismissDlg(dialog, DID_CANCEL);
  }

  os2::headless::Driver driver_;
  const os2::present::WindowTree* tree_ = nullptr;
  bool asked_ = false;  // the program waited for input: a dialog may have been showing
  bool read_ = false;
  std::vector<DialogValue> values_;
  std::string why_;
};

}  // namespace

std::optional<std::vector<DialogValue>> ReadDialogValues(const std::function<bool()>& dialog,
                                                         std::string* why) {
  DialogReader reader;
  bool shown;
  {
    os2::present::ScopedBackend person(reader);
    shown = dialog();
  }
  if (reader.read()) return reader.values();
  if (!shown || !reader.asked())
    *why = "the plug-in showed no options dialog";
  else
    *why = reader.why().empty() ? "its options dialog could not be read" : reader.why();
  return std::nullopt;
}

int StandardOutputError() { return g_stdout_error; }

void RestorePresentation() noexcept {
  int input = g_tty_input.load();
  if (input >= 0) tcflush(input, TCIFLUSH);
  if (os2::tty::TtyBackend* tty = g_tty.load())
    if (auto restore = g_tty_restore.load()) restore(tty);
}

}  // namespace mirravane
