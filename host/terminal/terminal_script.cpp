// terminal_script.cpp - Ctrl-A g: a Lua script run against the terminal's own line.
//
// The script runs on the terminal's thread; each of its waits is passes of the terminal's loop
// (the line read onto the screen, into the log and to the share's clients, the keys, the
// windows), so what the device sends is shown as it comes. Keys typed meanwhile go to the line
// as ever; Ctrl-C stops the script and Ctrl-A q quits, which stops it too. print() shows its
// line on the screen, not on the line. While it runs no other command starts.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <os2ext.h>

#include "plugins/plugin_set.h"
#include "signals/stop_signals.h"
#include "terminal/terminal.h"
#include "text/printable.h"

#ifdef MIRRAVANE_HAVE_LUA
#include "script/script_engine.h"
#include "script/script_session.h"
#endif

namespace mirravane {

#ifdef MIRRAVANE_HAVE_LUA
namespace {

using ScriptClock = std::chrono::steady_clock;

// The platform name of a file the script names, or "".
std::string PlatformName(const std::string& file) {
  char full[PATH_MAX];
  CHAR platform[CCHMAXPATH];
  // realpath makes the name absolute and fails for a file that does not exist, so "" covers a
  // missing file as well as a name that does not convert.
  if (realpath(file.c_str(), full) == nullptr ||
      Os2PathFromLinux(full, platform, sizeof platform) != NO_ERROR)
    return "";
  return platform;
}

}  // namespace

// The script's side of the terminal: it works on the terminal's own line, queue, log and screen
// through t_, and waits by calling Pass, which keeps the terminal's loop going. RunScript makes
// one for each run.
class TerminalScriptSession : public ScriptSession {
 public:
  explicit TerminalScriptSession(Terminal& t) : t_(t) {}

  // Sends in pieces no larger than the room left in outgoing_. With room for 96 bytes, 250 go as
  // 96 first and the rest after passes that let the queue drain. On failure the earlier pieces
  // have already been handed over.
  bool Send(std::string_view bytes, std::string* error) override {
    while (!bytes.empty()) {
      if (!t_.line_open()) return Fail(error, "the line is closed");
      if (StopRequested()) return Fail(error, "stopped");
      std::size_t room = t_.outgoing_.capacity() - t_.outgoing_.size();
      std::size_t n = std::min(room, bytes.size());
      // Bytes are dropped from the front only once WriteToLine took them; refused ones are tried
      // again after the pass.
      if (n > 0 && t_.WriteToLine(bytes.substr(0, n))) bytes.remove_prefix(n);
      if (!bytes.empty()) t_.Pass(10);
    }
    return true;
  }
  // Waits until something has arrived, the line is closed, a stop is asked for or the time is up.
  // A timeout of zero or less makes no pass and returns what is there already.
  ScriptReceived PollReceived(int timeout_ms) override {
    const auto until = ScriptClock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
    for (;;) {
      if (!t_.script_input_.empty() || !t_.line_open() || StopRequested()) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ScriptClock::now());
      if (left.count() <= 0) break;
      // A pass is asked to wait 50 ms at most, so the tests above run again soon: 120 ms of
      // silence are about 50, 50 and 20.
      t_.Pass(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    ScriptReceived got;
    got.bytes = std::move(t_.script_input_);
    // A moved-from object's contents are unspecified, so it is emptied explicitly for the next
    // poll.
    t_.script_input_.clear();
    // Bytes that came before the line closed are still handed over, together with the end.
    if (!t_.line_open()) {
      got.ended = true;
      got.why = "the line is closed";
    }
    return got;
  }
  bool SendBreak(std::string* error) override {
    if (!t_.line_open()) return Fail(error, "the line is closed");
    LineIo io = t_.line()->SendBreak();
    // Fail returns false, so the error is filled in and the result is false in one expression.
    return io.ok() || Fail(error, t_.line()->Explain(io));
  }
  bool SetModemLine(ModemLine which, bool on, std::string* error) override {
    return t_.line_open() ? t_.line()->SetModemLine(which, on, error)
                          : Fail(error, "the line is closed");
  }
  bool Configure(std::string_view settings, std::string* error) override {
    if (!t_.line_open()) return Fail(error, "the line is closed");
    // The text is parsed into a copy of the present settings; if that fails, the line is not
    // touched.
    LineSettings wanted = t_.line()->Settings();
    return ParseSerialSettings(settings, &wanted, error) && t_.line()->Configure(wanted, error);
  }
  void Log(std::string_view text) override {
    if (!t_.log_->is_open()) return;
    // The leading newline sets the entry apart from received text that may have stopped in the
    // middle of a line.
    std::string entry = "\n[script] " + std::string(text) + "\n";
    t_.log_->Write({reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
  }
  void Print(std::string_view text) override {
    t_.WriteToScreen("\r\n" + Printable(text) + "\r\n");
    t_.tty_.Invalidate();
  }
  ScriptTransfer Upload(const std::string& file, const std::string& protocol) override {
    return Transfer(false, file, protocol);
  }
  ScriptTransfer Receive(const std::string& name, const std::string& protocol) override {
    return Transfer(true, name, protocol);
  }
  bool StopRequested() override { return t_.script_stop_ || t_.quit_ || StopSignal() != 0; }
  // A steady clock's count, good for measuring differences but not a time of day.
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               ScriptClock::now().time_since_epoch())
        .count();
  }

 private:
  static bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
  }
  // An empty protocol means the current plug-in. A named one is looked up in the set and then
  // matched by address to get the terminal's index; a name not found gives null, which equals no
  // plug-in's address.
  ScriptTransfer Transfer(bool receive, const std::string& file, const std::string& protocol) {
    std::size_t index = t_.plugins_.current();
    if (!protocol.empty()) {
      Plugin* wanted = t_.host_.plugins != nullptr ? t_.host_.plugins->Find(protocol) : nullptr;
      bool found = false;
      for (std::size_t i = 0; i < t_.plugins_.size(); ++i)
        if (&t_.plugins_.at(i) == wanted) index = i, found = true;
      if (!found) return {false, "no plug-in named " + Printable(protocol)};
    }
    // A name to receive is passed on as given, since the file need not exist yet and PlatformName
    // would return "" for it.
    std::string platform = receive ? file : PlatformName(file);
    if (!receive && platform.empty()) return {false, "cannot find " + Printable(file)};
    UploadOutcome outcome = t_.Transfer(receive, false, index, platform);
    return {outcome.status == 0, outcome.message};
  }

  Terminal& t_;
};

void Terminal::RunScript() {
  // The script's waits run the terminal's loop, so this command can be reached again while a
  // script runs.
  if (script_running_) return Status("a script runs already; Ctrl-C stops it");
  if (!line_open()) return Status(NoLine() + "; no script can run");
  std::optional<std::string> path = AskScriptFile();
  BackFromWindow();
  if (!path) return;
  script_running_ = true;
  // A stop or input left from before must not reach the new script, so both are reset before it
  // starts.
  script_stop_ = false;
  script_input_.clear();
  Status("running " + Printable(*path) + "; Ctrl-C stops it", 4);
  TerminalScriptSession session(*this);
  // Returns only when the script has ended; until then the terminal is served by the session's
  // passes.
  ScriptOutcome outcome = RunScriptFile(*path, {}, session);
  script_running_ = false;
  script_input_.clear();
  switch (outcome.end) {
    case ScriptOutcome::End::kStopped:
      return Status("the script was stopped", 6);
    case ScriptOutcome::End::kFailed:
      return Status(Printable(outcome.message), 10);
    case ScriptOutcome::End::kFinished:
    case ScriptOutcome::End::kExited:
      break;
  }
  Status("the script ended with exit status " + std::to_string(outcome.status), 6);
}

#else

void Terminal::RunScript() { Status("this mirravane was built without Lua: no scripts"); }

#endif

// The file dialog, at the working folder's *.lua.
std::optional<std::string> Terminal::AskScriptFile() {
  FILEDLG fdlg;
  std::memset(&fdlg, 0, sizeof fdlg);
  fdlg.cbSize = sizeof fdlg;
  fdlg.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  fdlg.pszTitle = const_cast<PSZ>("Script to run");
  char cwd[PATH_MAX];
  CHAR start[CCHMAXPATH];
  if (getcwd(cwd, sizeof cwd) != nullptr &&
      Os2PathFromLinux(cwd, start, sizeof start) == NO_ERROR &&
      std::strlen(start) + 7 < sizeof fdlg.szFullFile) {
    std::strcpy(fdlg.szFullFile, start);
    std::strcat(fdlg.szFullFile, "\\*.lua");
  }
  // A dialog that could not be shown and one that was cancelled both count as no choice.
  if (WinFileDlg(HWND_DESKTOP, host_.windows.frame(), &fdlg) == NULLHANDLE ||
      fdlg.lReturn != DID_OK)
    return std::nullopt;
  char linux_name[PATH_MAX];
  if (Os2PathToLinux(fdlg.szFullFile, linux_name, sizeof linux_name) != NO_ERROR)
    return std::nullopt;
  return std::string(linux_name);
}

}  // namespace mirravane
