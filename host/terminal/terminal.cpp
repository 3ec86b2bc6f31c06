// terminal.cpp - the terminal's loop, the line's bytes in and the typed keys out.
//
// Bytes read here pass the session log first (as read), then the upload sequences' matchers and
// the hex dump (as they are), then the input map on their way to the screen; during an upload
// the plug-in reads them through the session. Typed keys are encoded for the remote's terminal
// type, then mapped on the way to the line (output map) and the screen (echo map); terminal
// answers go to the line unmapped. The escape key is watched at the frame, and in the
// backend's key filter while a dialog has the keyboard, so Ctrl-A q works there too.
// While a dialog or a message box runs its own loop, the backend's watch keeps the line
// read: what arrives reaches the log and the screen behind the dialog as it would without it
// (during an upload, the session's receive buffer, as the session would read it itself).
#include "terminal/terminal.h"

#include <poll.h>

#include <algorithm>

#include <tty_layout.h>

#include "line/line.h"
#include "terminal/dialog_hint.h"

namespace mirravane {
namespace {

constexpr int kWheelLines = 3;
constexpr int kMaxPollMs = 250;
// What the line has not taken yet, typed or answered: enough for a pasted page or two; beyond
// it, keys are refused with a bell while the line takes nothing.
constexpr std::size_t kOutgoingBytes = 32 * 1024;
// While bytes wait, the loop tries the line again at least this often (a line whose descriptor
// does not report writability, as the simulated device's).
constexpr int kOutgoingRetryMs = 50;
// The hex dump keeps as many 16-byte rows as the scrollback keeps lines, within 64 KiB and
// 1 MiB of bytes.
constexpr std::size_t kMinHexRows = 4096, kMaxHexRows = 65536;
// The line is read in pieces of this size, and at most this many in a row while a dialog is
// open before its loop looks at the keys again.
constexpr std::size_t kReadBytes = 4096;
constexpr int kModalReads = 16;

int CellRows(os2::present::Size pels) { return static_cast<int>(pels.cy / os2::tty::kCellCy); }
int CellCols(os2::present::Size pels) { return static_cast<int>(pels.cx / os2::tty::kCellCx); }

}  // namespace

Terminal::Terminal(HostContext& host, os2::tty::TtyBackend& tty, std::unique_ptr<Line>& line,
                   const LineChoice& choice, int escape)
    : host_(host),
      tty_(tty),
      keeper_(line, choice, host.options.reconnect),
      control_(choice),
      plugins_(host.plugins, host.plugin, host.session.socket()),
      escape_(escape),
      hex_(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, host.options.scrollback)),
                                   kMinHexRows, kMaxHexRows) *
           16),
      outgoing_(kOutgoingBytes),
      local_echo_(host.options.local_echo),
      log_(host.log != nullptr ? host.log : &own_log_),
      log_name_(host.log != nullptr ? host.log->path() : "") {
  os2::present::Size pels = tty.ScreenSize();
  screen_ = std::make_unique<RemoteScreen>(
      std::max(1, CellRows(pels) - 1), std::max(1, CellCols(pels)),
      static_cast<std::size_t>(std::max(0, host.options.scrollback)));
  screen_->set_reply([this](const char* s, std::size_t n) {
    if (typing_) return SendTyped({s, n});
    if (!uploading_) WriteToLine({s, n});
  });
}

bool Terminal::TakeOptions(std::string* error) {
  const CharMaps& maps = host_.options.maps;
  CharMap input, output, echo;
  if (!ParseCharMap(maps.input, &input, error) || !ParseCharMap(maps.output, &output, error))
    return false;
  bool ok = maps.echo.empty() ? ParseCharMapList(kDefaultEchoMap, &echo, error)
                              : ParseCharMap(maps.echo, &echo, error);
  input_map_ = CharMapper(input);
  output_named_ = output;
  output_map_ = CharMapper(AsOutputMap(output));
  echo_map_ = CharMapper(echo);
  return ok;
}

void Terminal::Install() {
  tty_.SetBackgroundPainter([this](os2::tty::Canvas& canvas) { Paint(canvas); });
  tty_.SetResizeHandler([this](os2::present::Size pels) {
    screen_->Resize(std::max(1, CellRows(pels) - 1), std::max(1, CellCols(pels)));
    host_.windows.FitScreen();
    TellWindowSize();
  });
  tty_.SetKeyFilter([this](const os2::present::InputEvent& key) { return FilterKey(key); });
  tty_.SetWheelHandler([this](int, int, int direction) { OnWheel(direction); });
  tty_.SetWatch([this] { return ModalWatch(); }, [this](short revents) { ServeModal(revents); });
  host_.windows.set_key_handler(
      [this](ULONG flags, USHORT ch, USHORT vk) { OnKey(flags, ch, vk); });
  SessionServices& services = host_.session.services();
  services.received = [this](std::span<const std::uint8_t> bytes) {
    CountReceived(bytes);
    LogReceived(bytes);
    ShareReceived(bytes);
  };
  services.screen = [this](std::uint8_t byte) { ShowReceived({&byte, 1}); };
  // An error the plug-in reports during an upload is why it stopped: the status line says so
  // (and the final count) while the box is up, not a count that seems to run.
  services.error_message = [this, shown = services.error_message](const char* text) {
    if (uploading_) {
      upload_stopped_ = true;
      tty_.Invalidate();
    }
    if (shown) shown(text);
  };
  services.pump_windows = [this] {
    host_.windows.Pump();
    tty_.Flush();
  };
  services.after_pass = [this] {
    if (!upload_start_ && host_.session.stream_opened()) upload_start_ = Clock::now();
    ServeLog();
    tty_.Invalidate();  // the status line's count is taken when it is drawn
  };
}

CommandResult Terminal::Run() {
  std::string error;
  if (!TakeOptions(&error) || !TakeSerialOptions(&error)) return {2, error};
  SessionServices saved = host_.session.services();
  Install();
  AddCommands();
  plugins_.set_watching(host_.options.auto_transfer);
  host_.windows.Focus();
  std::string connected = line() != nullptr ? line()->Description() : keeper_.path();
  Status({PathPart("connected: " + connected, 0, ""),
          {EscapeKeyName(escape_.escape()) + " ? for help", 0, false, ". "}});
  TellWindowSize();
  CommandResult result{0, ""};
  if (!OpenShare(&error)) {
    result = {1, error};
    quit_ = true;
  } else if (!plugins_.Start(plugins_.current())) {
    result = {1, "the plug-in could not create its settings"};
    quit_ = true;
  } else if (std::string unmade = ApplySessionSettings(); !unmade.empty()) {
    result = {1, unmade};
    quit_ = true;
  } else {
    SendInitString();
  }

  while (!quit_) {
    if (pending_transfer_) {
      const std::size_t index = *pending_transfer_;
      pending_transfer_.reset();
      Transfer(pending_download_, true, index);
      continue;
    }
    Pass(PollTimeoutMs());
    ServeExits(Clock::now());
  }
  if (!host_.options.clear_on_quit) tty_.SetTextAfterStop(LastScreenText());
  // A pulse the user quit in the middle of ends as it would have, with DTR up.
  if (line_open() && control_.NextDue(Clock::now()))
    control_.Tick(*line(), Clock::time_point::max());
  plugins_.EndAll();

  tty_.SetWatch(nullptr, nullptr);
  tty_.SetKeyFilter(nullptr);
  tty_.SetWheelHandler(nullptr);
  tty_.SetResizeHandler(nullptr);
  tty_.SetBackgroundPainter(nullptr);
  host_.windows.set_key_handler(nullptr);
  host_.session.services() = std::move(saved);
  host_.session.set_line(line());
  return result;
}

// The poll sleeps until the line or the keys have something, a redraw is due, a pulse ends or
// a reconnect try is due, and never longer than kMaxPollMs.
int Terminal::PollTimeoutMs() const {
  int timeout = tty_.RedrawTimeoutMs();
  if (timeout < 0 || timeout > kMaxPollMs) timeout = kMaxPollMs;
  if (!outgoing_.empty() && line_open()) timeout = std::min(timeout, kOutgoingRetryMs);
  Clock::time_point now = Clock::now();
  if (int idle = MsUntilIdleExit(now); idle >= 0) timeout = std::min(timeout, idle);
  for (std::optional<Clock::duration> due : {control_.NextDue(now), keeper_.NextTry(now)}) {
    if (!due) continue;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due).count();
    timeout = std::min(timeout, static_cast<int>(std::max<decltype(ms)>(0, ms)));
  }
  return timeout;
}

void Terminal::Pass(int timeout_ms) {
  short line_events = static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT));
  std::vector<pollfd> fds = {{line_open() ? line()->Fd() : -1, line_events, 0},
                             {tty_.InputFd(), POLLIN, 0}};
  AddShareFds(&fds);
  poll(fds.data(), fds.size(), std::min(timeout_ms, PollTimeoutMs()));
  ServeLine(fds[0].revents);
  ServeShare(std::span(fds).subspan(2));
  host_.windows.Pump();
  ServeScreen();
  tty_.Flush();
}

void Terminal::ServeLine(short revents) {
  if (line_open() && (revents & (POLLIN | POLLHUP | POLLERR))) ReadLine();
  DrainOutgoing();
  Clock::time_point now = Clock::now();
  TryReconnect(now);
  ServeLineControl(now);
  ServeLog();
}

void Terminal::ServeScreen() {
  if (screen_->TakeDamage()) tty_.Invalidate();
  if (!message_.empty() && Clock::now() >= message_until_) {
    message_.clear();
    tty_.Invalidate();
  }
}

os2::tty::TtyBackend::Watch Terminal::ModalWatch() const {
  os2::tty::TtyBackend::Watch watch;
  watch.timeout_ms = PollTimeoutMs();
  if (!line_open()) return watch;
  if (uploading_) {
    if (!modal_read_ended_) watch = {line()->Fd(), POLLIN, watch.timeout_ms};
    return watch;
  }
  watch.fd = line()->Fd();
  watch.events = static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT));
  return watch;
}

void Terminal::ServeModal(short revents) {
  if (!uploading_) {
    // As a pass of the loop, less the windows, which the modal loop serves itself. Several
    // reads at a time, so a fast device is read as fast as it sends.
    for (int i = 0; i < kModalReads && line_open(); ++i) {
      std::uint64_t before = received_;
      ServeLine(i == 0 ? revents : POLLIN);
      if (received_ - before < kReadBytes) break;
    }
    ServeScreen();
    return;
  }
  // The plug-in reads what arrives through the session: the bytes go to its receive buffer,
  // as the session would read them once the dialog is gone; when it is full its oldest bytes
  // go to the screen, as the session does when the plug-in does not take them.
  if (line_open() && !modal_read_ended_ && (revents & (POLLIN | POLLHUP | POLLERR))) {
    ReceiveBuffer& kept = host_.session.received();
    for (int i = 0; i < kModalReads; ++i) {
      std::uint8_t buf[kReadBytes];
      std::size_t oldest = 0;
      while (kept.room() < kReadBytes && !kept.empty())
        buf[oldest++] = static_cast<std::uint8_t>(kept.Pop());
      if (oldest > 0) ShowReceived({buf, oldest});
      LineIo io = line()->Read(std::as_writable_bytes(std::span(buf)));
      if (io.ended()) {
        modal_read_ended_ = true;  // the session meets the end at its next read and says so
        break;
      }
      std::span<const std::uint8_t> bytes(buf, io.count);
      if (host_.session.services().received) host_.session.services().received(bytes);
      kept.Push(bytes);
      if (io.count < kReadBytes) break;
    }
  }
  ServeLog();
  ServeScreen();
}

void Terminal::ReadLine() {
  std::uint8_t buf[kReadBytes];
  LineIo io = line()->Read(std::as_writable_bytes(std::span(buf)));
  if (io.ended()) return LineLost(line()->Explain(io));
  if (io.count == 0) return;
  received_ += io.count;
  std::span<const std::uint8_t> bytes(buf, io.count);
  if (host_.session.services().received) host_.session.services().received(bytes);
  if (std::optional<std::size_t> asked = plugins_.Feed(bytes)) {
    pending_transfer_ = asked;
    pending_download_ = plugins_.asked_download();
  }
  ShowReceived(bytes);
  if (script_running_) script_input_.append(reinterpret_cast<const char*>(buf), io.count);
}

void Terminal::ShowReceived(std::span<const std::uint8_t> bytes) {
  hex_.Append(bytes);
  std::string mapped;
  input_map_.Apply(bytes, &mapped);
  WriteToScreen(mapped);
  tty_.Invalidate();
}

bool Terminal::InDialog() const {
  return WhoHasTheKeyboard(host_.windows.frame()) != KeyboardOwner::kTerminal;
}

void Terminal::OnKey(ULONG flags, USHORT ch, USHORT vk) {
  NoteActivity();
  switch (escape_.Feed(flags, ch, vk)) {
    case EscapeKeys::Meaning::kArmed:
    case EscapeKeys::Meaning::kNothing:
      tty_.Invalidate();
      return;
    case EscapeKeys::Meaning::kCommand:
      tty_.Invalidate();
      return RunCommand(escape_.command(), false);
    case EscapeKeys::Meaning::kEscape:
      tty_.Invalidate();
      output_map_.Reset();
      echo_map_.Reset();
      TypeToRemote(0, static_cast<USHORT>(escape_.escape()), 0);
      return;
    case EscapeKeys::Meaning::kKey:
      break;
  }
  // A script runs: Ctrl-C stops it (it goes to the line only when no script runs).
  if (script_running_ && ch == 3 && !uploading_) {
    script_stop_ = true;
    return;
  }
  // A transfer the host's window shows: Esc and Ctrl-C are its Cancel.
  if (uploading_ && host_.session.transfer_shown() && (vk == VK_ESC || ch == 3)) {
    host_.session.RequestCancel();
    return;
  }
  if (help_.open()) {
    help_.Key(vk, ch);
    tty_.Invalidate();
    return;
  }
  if (view_.active()) {
    tty_.Invalidate();
    if (view_.Key(ViewRange(), RemoteRows(), vk, ch)) return;
    view_.Leave();  // any other key: back to the live screen, and the key goes on, as typed
  }
  if (vk == VK_PAGEUP && (flags & KC_SHIFT)) return EnterScrollback(RemoteRows() - 1);
  TypeToRemote(flags, ch, vk);
}

bool Terminal::FilterKey(const os2::present::InputEvent& key) {
  if (!InDialog()) return false;  // the frame gets it and OnKey decides
  NoteActivity();
  ULONG flags = key.modifiers | (key.ch != 0 ? KC_CHAR : 0) | (key.vk != 0 ? KC_VIRTUALKEY : 0);
  switch (escape_.Feed(flags, key.ch, key.vk)) {
    case EscapeKeys::Meaning::kKey:
      return false;
    case EscapeKeys::Meaning::kCommand:
      tty_.Invalidate();
      RunCommand(escape_.command(), true);
      return true;
    case EscapeKeys::Meaning::kArmed:
    case EscapeKeys::Meaning::kEscape:
    case EscapeKeys::Meaning::kNothing:
      tty_.Invalidate();
      return true;
  }
  return true;
}

void Terminal::RunCommand(char key, bool in_dialog) {
  std::string escape = EscapeKeyName(escape_.escape());
  const TerminalCommand* command = commands_.Find(key);
  if (command == nullptr) return Status("no such command", escape + " ? for help");
  if (in_dialog && !command->in_dialog)
    return Status("not while a dialog is open", escape + " q quits");
  if (script_running_ && key != 'q' && key != '?' && key != 'i' && !uploading_)
    return Status("not while a script runs", "Ctrl-C stops it");
  message_.clear();
  std::function<void()> run = command->run;
  run();
}

void Terminal::OnWheel(int direction) {
  if (InDialog()) return;
  if (help_.open()) {
    help_.Wheel(direction);
    tty_.Invalidate();
    return;
  }
  LineRange range = ViewRange();
  int page = RemoteRows();
  if (!view_.active()) {
    if (direction > 0) return;  // already at the newest
    message_.clear();
    view_.Enter(range, page);
  }
  view_.ScrollBy(range, page, direction * kWheelLines);
  if (direction > 0 && view_.AtEnd(range, page)) view_.Leave();
  tty_.Invalidate();
}

void Terminal::TypeToRemote(ULONG flags, USHORT ch, USHORT vk) {
  if (!line_open()) return Status(NoLine() + "; what is typed goes nowhere", 3);
  output_map_.Reset();
  echo_map_.Reset();
  typing_ = true;
  int control = ch > 0 && ch < 32 ? ch : 0;
  if ((flags & KC_CTRL) && ch < 128 && std::isalpha(ch)) control = std::tolower(ch) - 'a' + 1;
  if (vk == VK_BACKSPACE) {
    // The byte the user's terminal sends for the key (its terminfo kbs), or Ctrl-H.
    SendTyped(std::string(1, static_cast<char>(ch != 0 ? ch : 0x7F)));
  } else if (vk != 0 && !(flags & KC_CHAR)) {
    screen_->TypeKey(vk, flags);
  } else if (vk == VK_NEWLINE || vk == VK_ENTER || vk == VK_TAB || vk == VK_ESC ||
             vk == VK_BACKTAB) {
    screen_->TypeKey(vk, flags);
  } else if (control != 0) {
    SendTyped(std::string(1, static_cast<char>(control)));
  } else if (ch >= 0x80 && ch <= 0xFF) {  // typed characters arrive as their UTF-8 bytes
    char32_t chars[2];
    int n = utf8_.Feed(static_cast<unsigned char>(ch), chars);
    for (int i = 0; i < n; ++i) screen_->TypeChar(chars[i], flags);
  } else {
    utf8_.Reset();
    if (ch != 0) screen_->TypeChar(ch, flags);
  }
  typing_ = false;
}

void Terminal::SendTyped(std::string_view bytes) {
  if (!line_open() || bytes.empty()) return;
  std::string out;
  output_map_.Apply(bytes, &out);
  if (!WriteToLine(out)) return;  // refused: not echoed either, as it never went
  if (!local_echo_) return;
  std::string echo;
  echo_map_.Apply(bytes, &echo);
  screen_->Write(echo.data(), echo.size());
  tty_.Invalidate();
}

bool Terminal::WriteToLine(std::string_view bytes) {
  if (!line_open() || bytes.empty()) return false;
  const bool was_empty = outgoing_.empty();
  if (!outgoing_.Push(bytes)) {
    stats_.refused += bytes.size();
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    Status("not sent: the line takes nothing and " + std::to_string(outgoing_.size()) +
               " bytes wait for it",
           3);
    return false;
  }
  DrainOutgoing();
  // Held from now on: the status line says so at once, not after an older message.
  if (was_empty && !outgoing_.empty()) message_.clear();
  return true;
}

void Terminal::DrainOutgoing() {
  if (outgoing_.empty() || !line_open()) return;
  const std::size_t before = outgoing_.size();
  LineIo io = outgoing_.Drain(*line(), [this](std::string_view sent) {
    stats_.sent.Add(sent);
    NoteActivity();
  });
  if (io.ended()) return LineLost(line()->Explain(io));
  if (outgoing_.size() != before) tty_.Invalidate();  // the held count changed
}

}  // namespace mirravane
