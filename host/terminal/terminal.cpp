// terminal.cpp - the terminal's loop, the line's bytes in and the typed keys out.
//
// Bytes read here pass the session log first (as read), then the automatic-upload matcher and
// the hex dump (as they are), then the input map on their way to the screen. During an upload
// the plug-in reads the line through the session; what it echoes takes the same way from the
// hex dump on. Typed keys are encoded for the remote's terminal type, then the output map
// applies on the way to the line and the echo map on the way to the screen; terminal answers
// (a cursor report) go to the line unmapped. The escape key is watched in two places: at the
// frame for keys that reach it, and in the backend's key filter while a dialog has the
// keyboard, so Ctrl-A q works there too.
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
// The hex dump keeps as many 16-byte rows as the scrollback keeps lines, within 64 KiB and
// 1 MiB of bytes.
constexpr std::size_t kMinHexRows = 4096, kMaxHexRows = 65536;

int CellRows(os2::present::Size pels) { return static_cast<int>(pels.cy / os2::tty::kCellCy); }
int CellCols(os2::present::Size pels) { return static_cast<int>(pels.cx / os2::tty::kCellCx); }

}  // namespace

Terminal::Terminal(HostContext& host, os2::tty::TtyBackend& tty, Line& line, int escape)
    : host_(host),
      tty_(tty),
      line_(line),
      escape_(escape),
      hex_(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, host.options.scrollback)),
                                   kMinHexRows, kMaxHexRows) *
           16),
      local_echo_(host.options.local_echo) {
  os2::present::Size pels = tty.ScreenSize();
  screen_ = std::make_unique<RemoteScreen>(
      std::max(1, CellRows(pels) - 1), std::max(1, CellCols(pels)),
      static_cast<std::size_t>(std::max(0, host.options.scrollback)));
  screen_->set_reply([this](const char* s, std::size_t n) {
    if (typing_) return SendTyped({s, n});
    if (!uploading_ && line_open_) line_.Write(std::as_bytes(std::span(s, n)));
  });
  PIP_PLUG& ppp = host.plugin.plug();
  trigger_text_ = FieldText(ppp.PlugAutoUpload, sizeof ppp.PlugAutoUpload);
  trigger_ = TriggerMatcher(trigger_text_);
  plugin_name_ = FieldText(ppp.PlugName, sizeof ppp.PlugName);
  button_ = FieldText(ppp.PlugCustomButton, sizeof ppp.PlugCustomButton);
}

bool Terminal::TakeOptions(std::string* error) {
  const CharMaps& maps = host_.options.maps;
  CharMap input, output, echo;
  if (!ParseCharMap(maps.input, &input, error) || !ParseCharMap(maps.output, &output, error))
    return false;
  bool ok = maps.echo.empty() ? ParseCharMapList(kDefaultEchoMap, &echo, error)
                              : ParseCharMap(maps.echo, &echo, error);
  input_map_ = CharMapper(input);
  output_map_ = CharMapper(AsOutputMap(output));
  echo_map_ = CharMapper(echo);
  return ok;
}

void Terminal::Install() {
  tty_.SetBackgroundPainter([this](os2::tty::Canvas& canvas) { Paint(canvas); });
  tty_.SetResizeHandler([this](os2::present::Size pels) {
    screen_->Resize(std::max(1, CellRows(pels) - 1), std::max(1, CellCols(pels)));
    host_.windows.FitScreen();
  });
  tty_.SetKeyFilter([this](const os2::present::InputEvent& key) { return FilterKey(key); });
  tty_.SetWheelHandler([this](int, int, int direction) { OnWheel(direction); });
  host_.windows.set_key_handler(
      [this](ULONG flags, USHORT ch, USHORT vk) { OnKey(flags, ch, vk); });
  SessionServices& services = host_.session.services();
  services.screen = [this](std::uint8_t byte) { ShowReceived({&byte, 1}); };
  services.pump_windows = [this] {
    host_.windows.Pump();
    tty_.Flush();
  };
  services.after_pass = [this] {
    if (!upload_start_ && host_.session.stream_opened()) upload_start_ = Clock::now();
    tty_.Invalidate();  // the status line's count is taken when it is drawn
  };
}

CommandResult Terminal::Run() {
  std::string error;
  if (!TakeOptions(&error)) return {2, error};
  SessionServices saved = host_.session.services();
  Install();
  AddCommands();
  host_.windows.Focus();
  Status({PathPart("connected: " + line_.Description(), 0, ""),
          {EscapeKeyName(escape_.escape()) + " ? for help", 0, false, ". "}});
  PIP_SOCKET& pps = host_.session.socket();
  PIP_PLUG& ppp = host_.plugin.plug();
  CommandResult result{0, ""};
  if (ppp.pipInit(&pps, &ppp) != 0) {
    result = {1, "the plug-in could not create its settings"};
    quit_ = true;
  }
  bool initialised = !quit_;

  while (!quit_) {
    if (pending_upload_) {
      pending_upload_ = false;
      Upload(true);
      continue;
    }
    pollfd fds[2] = {{line_open_ ? line_.Fd() : -1, POLLIN, 0}, {tty_.InputFd(), POLLIN, 0}};
    int timeout = tty_.RedrawTimeoutMs();
    if (timeout < 0 || timeout > kMaxPollMs) timeout = kMaxPollMs;
    poll(fds, 2, timeout);
    if (line_open_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadLine();
    host_.windows.Pump();
    if (screen_->TakeDamage()) tty_.Invalidate();
    if (!message_.empty() && Clock::now() >= message_until_) {
      message_.clear();
      tty_.Invalidate();
    }
    tty_.Flush();
  }
  if (initialised) ppp.pipCleanup(&pps, &ppp);

  tty_.SetKeyFilter(nullptr);
  tty_.SetWheelHandler(nullptr);
  tty_.SetResizeHandler(nullptr);
  tty_.SetBackgroundPainter(nullptr);
  host_.windows.set_key_handler(nullptr);
  host_.session.services() = std::move(saved);
  return result;
}

void Terminal::ReadLine() {
  std::uint8_t buf[4096];
  LineIo io = line_.Read(std::as_writable_bytes(std::span(buf)));
  if (io.ended()) {
    line_open_ = false;
    line_ended_ = line_.Explain(io);
    tty_.Invalidate();
    return;
  }
  if (io.count == 0) return;
  std::span<const std::uint8_t> bytes(buf, io.count);
  if (host_.session.services().received) host_.session.services().received(bytes);
  if (trigger_.Feed(bytes) > 0) pending_upload_ = true;
  ShowReceived(bytes);
}

void Terminal::ShowReceived(std::span<const std::uint8_t> bytes) {
  hex_.Append(bytes);
  std::string mapped;
  input_map_.Apply(bytes, &mapped);
  screen_->Write(mapped.data(), mapped.size());
  tty_.Invalidate();
}

bool Terminal::InDialog() const {
  return WhoHasTheKeyboard(host_.windows.frame()) != KeyboardOwner::kTerminal;
}

void Terminal::OnKey(ULONG flags, USHORT ch, USHORT vk) {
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
      if (line_open_) SendTyped(std::string(1, static_cast<char>(escape_.escape())));
      return;
    case EscapeKeys::Meaning::kKey:
      break;
  }
  if (help_.open()) {
    help_.Key(vk, ch);
    tty_.Invalidate();
    return;
  }
  if (view_.active()) {
    view_.Key(ViewRange(), RemoteRows(), vk, ch);
    tty_.Invalidate();
    return;
  }
  if (vk == VK_PAGEUP && (flags & KC_SHIFT)) return EnterScrollback(RemoteRows() - 1);
  TypeToRemote(flags, ch, vk);
}

bool Terminal::FilterKey(const os2::present::InputEvent& key) {
  if (!InDialog()) return false;  // the frame gets it and OnKey decides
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
  if (command == nullptr) return Status("no such command; " + escape + " ? for help");
  if (in_dialog && !command->in_dialog)
    return Status("not while a dialog is open; " + escape + " q quits");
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
  if (!line_open_) return;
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
  if (!line_open_ || bytes.empty()) return;
  std::string out;
  output_map_.Apply(bytes, &out);
  if (!out.empty()) line_.Write(std::as_bytes(std::span(out.data(), out.size())));
  if (!local_echo_) return;
  std::string echo;
  echo_map_.Apply(bytes, &echo);
  screen_->Write(echo.data(), echo.size());
  tty_.Invalidate();
}

}  // namespace mirravane
