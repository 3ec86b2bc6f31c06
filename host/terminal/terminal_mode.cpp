// terminal_mode.cpp - the interactive terminal's loop, commands and status line.
#include "terminal/terminal_mode.h"

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>

#include <os2ext.h>
#include <tty_backend.h>
#include <tty_layout.h>
#include <tty_text.h>

#include "session/auto_upload.h"
#include "line/line.h"
#include "batch/progress_meter.h"
#include "terminal/remote_screen.h"

namespace mirravane {
namespace {

using Clock = std::chrono::steady_clock;

// The rows and columns the remote screen gets: the terminal's cells less the status line.
int RemoteRows(os2::present::Size pels) {
  return std::max(1, static_cast<int>(pels.cy / os2::tty::kCellCy) - 1);
}
int RemoteColumns(os2::present::Size pels) {
  return std::max(1, static_cast<int>(pels.cx / os2::tty::kCellCx));
}

std::string KeyName(int key) {
  std::string name = "Ctrl-";
  name += static_cast<char>('A' + key - 1);
  return name;
}

class Terminal {
 public:
  Terminal(HostContext& host, os2::tty::TtyBackend& tty, Line& line, int escape)
      : host_(host), tty_(tty), line_(line), escape_(escape) {
    os2::present::Size pels = tty.ScreenSize();
    screen_ = std::make_unique<RemoteScreen>(RemoteRows(pels), RemoteColumns(pels));
    screen_->set_reply([this](const char* s, std::size_t n) {
      if (!uploading_) line_.Write(std::as_bytes(std::span(s, n)));
    });
    PIP_PLUG& ppp = host.plugin.plug();
    trigger_ = TriggerMatcher(FieldText(ppp.PlugAutoUpload, sizeof ppp.PlugAutoUpload));
    plugin_name_ = FieldText(ppp.PlugName, sizeof ppp.PlugName);
    button_ = FieldText(ppp.PlugCustomButton, sizeof ppp.PlugCustomButton);
  }

  CommandResult Run() {
    tty_.SetBackgroundPainter([this](os2::tty::Canvas& canvas) { Paint(canvas); });
    tty_.SetResizeHandler([this](os2::present::Size pels) {
      screen_->Resize(RemoteRows(pels), RemoteColumns(pels));
      host_.windows.FitScreen();
    });
    host_.windows.set_key_handler(
        [this](ULONG flags, USHORT ch, USHORT vk) { OnKey(flags, ch, vk); });
    SessionServices& services = host_.session.services();
    services.screen = [this](std::uint8_t byte) {
      screen_->Write(&byte, 1);
      tty_.Invalidate();
    };
    services.pump_windows = [this] {
      host_.windows.Pump();
      tty_.Flush();
    };
    services.after_pass = [this] { UploadProgress(); };
    host_.windows.Focus();
    Status("connected: " + line_.Description() + ". " + KeyName(escape_) + " ? for help");
    PIP_SOCKET& pps = host_.session.socket();
    PIP_PLUG& ppp = host_.plugin.plug();
    if (ppp.pipInit(&pps, &ppp) != 0) return {1, "the plug-in could not create its settings"};

    while (!quit_) {
      if (pending_upload_) {
        pending_upload_ = false;
        Upload();
        continue;
      }
      pollfd fds[2] = {{line_open_ ? line_.Fd() : -1, POLLIN, 0}, {tty_.InputFd(), POLLIN, 0}};
      int timeout = tty_.RedrawTimeoutMs();
      if (timeout < 0 || timeout > 250) timeout = 250;
      poll(fds, 2, timeout);
      if (line_open_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadLine();
      host_.windows.Pump();
      if (screen_->TakeDamage()) tty_.Invalidate();
      ExpireStatus();
      tty_.Flush();
    }
    ppp.pipCleanup(&pps, &ppp);
    return {0, ""};
  }

 private:
  void ReadLine() {
    std::uint8_t buf[4096];
    LineIo io = line_.Read(std::as_writable_bytes(std::span(buf)));
    if (io.ended()) {
      line_open_ = false;
      Status(line_.Explain(io) + ". " + KeyName(escape_) + " q quits", 0);
      return;
    }
    screen_->Write(buf, io.count);
    if (trigger_.Feed(std::span<const std::uint8_t>(buf, io.count)) > 0) pending_upload_ = true;
  }

  void OnKey(ULONG flags, USHORT ch, USHORT vk) {
    bool ctrl = flags & KC_CTRL;
    int control = 0;  // the control code the key stands for, if any
    if (ch > 0 && ch < 32) control = ch;
    if (ctrl && ch < 128 && std::isalpha(ch)) control = std::tolower(ch) - 'a' + 1;
    if (command_pending_) {
      command_pending_ = false;
      if (control == escape_) return Send(static_cast<std::uint8_t>(escape_));
      return Command(static_cast<char>(std::tolower(ch < 128 ? ch : 0)));
    }
    if (control == escape_) {
      command_pending_ = true;
      Status(KeyName(escape_) + ": s send  o options  h " + button_ +
                 "  r receive  i info  ? help  q quit",
             0);
      return;
    }
    if (!line_open_) return;
    if (vk != 0 && !(flags & KC_CHAR)) return screen_->TypeKey(vk, flags);
    if (vk == VK_NEWLINE || vk == VK_ENTER || vk == VK_TAB || vk == VK_BACKSPACE || vk == VK_ESC ||
        vk == VK_BACKTAB)
      return screen_->TypeKey(vk, flags);
    if (control != 0) return Send(static_cast<std::uint8_t>(control));
    if (ch >= 0x80 && ch <= 0xFF) {  // typed characters arrive as their UTF-8 bytes
      char32_t chars[2];
      int n = utf8_.Feed(static_cast<unsigned char>(ch), chars);
      for (int i = 0; i < n; ++i) screen_->TypeChar(chars[i], flags);
      return;
    }
    utf8_.Reset();
    if (ch != 0) screen_->TypeChar(ch, flags);
  }

  void Send(std::uint8_t byte) {
    if (line_open_) line_.WriteByte(byte);
  }

  void Command(char c) {
    PIP_SOCKET& pps = host_.session.socket();
    PIP_PLUG& ppp = host_.plugin.plug();
    switch (c) {
      case 's':
        Upload();
        break;
      case 'o':
        Status("options");
        ppp.pipSetup(&pps, &ppp);
        Status("ready");
        break;
      case 'h':
        ppp.pipCustom(&pps, &ppp);
        break;
      case 'r':
        if (ppp.pipReceive(&pps, &ppp, nullptr, nullptr) != 0)
          Message("The " + plugin_name_ + " plug-in only sends files; it cannot receive them.");
        break;
      case 'i': {
        std::ostringstream text;
        text << plugin_name_ << ": " << FieldText(ppp.PlugDescription, sizeof ppp.PlugDescription)
             << "\nLine: " << line_.Description() << "\nPlug-in: " << host_.plugin.file();
        Message(text.str());
        break;
      }
      case '?':
        Message(KeyName(escape_) + " then: s send a file, o options, h " + button_ +
                ", r receive, i info, q quit; " + KeyName(escape_) + " twice sends " +
                KeyName(escape_) + ".");
        break;
      case 'q':
        quit_ = true;
        break;
      default:
        Status("no such command; " + KeyName(escape_) + " ? for help");
    }
    host_.windows.Focus();
    tty_.Invalidate();
  }

  void Message(const std::string& text) { host_.session.services().info_message(text.c_str()); }

  void Upload() {
    if (!line_open_) {
      Status("the line is closed; nothing can be sent");
      return;
    }
    Session& session = host_.session;
    session.ResetTransfer();
    PIP_SOCKET& pps = session.socket();
    PIP_PLUG& ppp = host_.plugin.plug();
    uploading_ = true;
    meter_.reset();
    Status("choose a file to send");
    LONG rc = ppp.pipSend(&pps, &ppp, nullptr, nullptr);
    uploading_ = false;
    session.DrainToScreen(0);
    std::string sent = std::to_string(session.bytes_sent()) + " bytes";
    if (rc != 0) {
      Status(session.open_error() != 0 ? "cannot open " + session.opened_name() + ": " +
                                             std::strerror(session.open_error())
             : session.opened_name().empty() ? "no file sent"
                                             : "the plug-in refused the upload");
    } else if (session.line_failed()) {
      line_open_ = false;
      Status("line failed after " + sent + ": " + session.line_error(), 0);
    } else if (!session.stream().at_end) {
      Status("upload cancelled after " + sent);
    } else {
      Status("sent " + sent + " of " + session.opened_name());
    }
    host_.windows.Focus();
    tty_.Invalidate();
  }

  void UploadProgress() {
    Session& session = host_.session;
    if (!session.stream_opened()) return;
    auto now = Clock::now();
    if (!meter_)
      meter_ = std::make_unique<ProgressMeter>(nullptr, session.opened_name(),
                                               session.stream().file_bytes);
    if (now - last_progress_ < std::chrono::milliseconds(200)) return;
    last_progress_ = now;
    status_ = "sending " + meter_->Line(session.bytes_sent(), now);
    status_until_ = {};
    tty_.Invalidate();
  }

  // A message in the status line; it gives way to the normal line after `seconds` (0: stays).
  void Status(const std::string& text, int seconds = 6) {
    status_ = text;
    status_until_ =
        seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point{};
    tty_.Invalidate();
  }

  void ExpireStatus() {
    if (status_until_ != Clock::time_point{} && Clock::now() > status_until_) {
      status_.clear();
      status_until_ = {};
      tty_.Invalidate();
    }
  }

  void Paint(os2::tty::Canvas& canvas) {
    int rows = std::min(screen_->rows(), canvas.rows() - 1);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < std::min(screen_->cols(), canvas.cols()); ++c) {
        ScreenCell cell = screen_->Cell(r, c);
        if (cell.width == 0) continue;
        os2::tty::Attr attr;
        attr.fg = static_cast<std::int16_t>(cell.fg);
        attr.bg = static_cast<std::int16_t>(cell.bg);
        if (cell.bold) attr.flags |= os2::tty::Attr::kBold;
        if (cell.underline) attr.flags |= os2::tty::Attr::kUnderline;
        if (cell.reverse) attr.flags |= os2::tty::Attr::kReverse;
        canvas.Put(r, c, cell.text, attr, cell.width);
      }
    }
    int crow, ccol;
    screen_->CursorPos(&crow, &ccol);
    canvas.SetCursor(crow, ccol);
    os2::tty::Attr bar;
    bar.flags = os2::tty::Attr::kReverse;
    int last = canvas.rows() - 1;
    canvas.Fill({last, 0, 1, canvas.cols()}, bar);
    std::string text = status_.empty() ? " " + line_.Description() + " | " + plugin_name_ + " | " +
                                             KeyName(escape_) + " ? help"
                                       : " " + status_;
    canvas.Put(last, 0, text, bar, canvas.cols());
  }

  HostContext& host_;
  os2::tty::TtyBackend& tty_;
  Line& line_;
  int escape_;
  std::unique_ptr<RemoteScreen> screen_;
  TriggerMatcher trigger_;
  os2::tty::Utf8Collector utf8_;
  std::string plugin_name_, button_;
  std::string status_;
  Clock::time_point status_until_{};
  Clock::time_point last_progress_{};
  std::unique_ptr<ProgressMeter> meter_;
  bool command_pending_ = false;
  bool pending_upload_ = false;
  bool uploading_ = false;
  bool line_open_ = true;
  bool quit_ = false;
};

}  // namespace

int ParseEscapeKey(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char letter = 0;
  if (n.size() == 3 && (n.rfind("c-", 0) == 0)) letter = n[2];
  if (n.size() == 2 && n[0] == '^') letter = n[1];
  if (n.size() == 6 && n.rfind("ctrl-", 0) == 0) letter = n[5];
  if (letter < 'a' || letter > 'z') return 0;
  return letter - 'a' + 1;
}

CommandResult RunTerminal(HostContext& host, os2::tty::TtyBackend& tty, Line& line,
                          int escape_key) {
  Terminal terminal(host, tty, line, escape_key);
  return terminal.Run();
}

}  // namespace mirravane
