// terminal_commands.cpp - the command table and what each command does.
//
// AddCommands is the one place a command is added: its key, its word for the status line's
// hint, its line in the help and its action. Commands that open a window run from the loop
// (the frame's key handler); only those marked in_dialog run while a dialog has the keyboard,
// since they open nothing (quit cancels the windows and ends the loop once they are gone).
#include <algorithm>
#include <cstring>
#include <sstream>

#include "line/line.h"
#include "terminal/terminal.h"
#include "terminal/upload_status.h"

namespace mirravane {

void Terminal::AddCommands() {
  auto add = [this](char key, std::string hint, std::string help, int rank, bool in_dialog,
                    void (Terminal::*action)()) {
    commands_.Add({key, std::move(hint), std::move(help), rank, in_dialog,
                   [this, action] { (this->*action)(); }});
  };
  std::string button = button_.empty() ? "custom" : button_;
  add('s', "send", "send a file", 1, false, &Terminal::SendFile);
  add('o', "options", "the plug-in's options", 1, false, &Terminal::Options);
  add('h', button, "the plug-in's " + button + " button", 3, false, &Terminal::Custom);
  add('r', "receive", "receive a file", 3, false, &Terminal::Receive);
  add('i', "info", "plug-in and line information", 3, false, &Terminal::Info);
  add('e', "echo", "local echo on, off", 2, true, &Terminal::ToggleEcho);
  add('x', "hex", "hex view on, off", 2, true, &Terminal::ToggleHex);
  add('[', "scroll", "scroll back (or Shift-PgUp)", 2, false, &Terminal::ScrollbackView);
  add('?', "help", "this help", 0, false, &Terminal::OpenHelp);
  add('q', "quit", "quit, also from a dialog", 0, true, &Terminal::Quit);
}

std::vector<HelpSection> Terminal::HelpSections() const {
  std::string escape = EscapeKeyName(escape_.escape());
  HelpSection commands{escape + " then", {}};
  for (const TerminalCommand& c : commands_.all())
    commands.entries.push_back({std::string(1, c.key), c.help});
  commands.entries.push_back({escape, "sends " + escape + " itself"});
  commands.entries.push_back({"Ctrl", "may stay held: Ctrl-S is s"});
  HelpSection views{"Scrollback, hex view, help",
                    {{"PgUp PgDn", "a page up, down"},
                     {"Up Down", "a line up, down"},
                     {"Home End", "the oldest, the newest"},
                     {"wheel", "three lines up, down"},
                     {"Esc q", "back to the live screen"}}};
  HelpSection dialogs{"Dialogs",
                      {{"Tab", "the next control"},
                       {"Shift-Tab", "the control before"},
                       {"Space", "toggle a box, press"},
                       {"Enter", "press the focused button"},
                       {"Esc", "cancel"},
                       {escape + " q", "cancel and quit"}}};
  HelpSection files{"File dialog",
                    {{"arrows", "move in the list"},
                     {"Enter", "open folder, send file"},
                     {"Backspace", "the folder above"},
                     {"typing", "a name; * or ? filters"}}};
  return {commands, views, dialogs, files};
}

void Terminal::SendFile() { Upload(false); }

void Terminal::Upload(bool automatic) {
  if (!line_open_) return Status("the line is closed; nothing can be sent");
  view_.Leave();
  help_.Close();
  message_.clear();  // the dialog's keys and the upload's count take the status line
  Session& session = host_.session;
  session.ResetTransfer();
  PIP_SOCKET& pps = session.socket();
  PIP_PLUG& ppp = host_.plugin.plug();
  uploading_ = true;
  upload_start_.reset();
  LONG rc = ppp.pipSend(&pps, &ppp, nullptr, nullptr);
  uploading_ = false;
  upload_start_.reset();
  session.DrainToScreen(0);
  // What came while the dialog was open is on the screen now; only the sequence seen in what
  // arrives from here on starts another upload.
  trigger_ = TriggerMatcher(trigger_text_);
  std::string name = LinuxName(session.opened_name());
  std::string sent = std::to_string(session.bytes_sent()) + " bytes";
  if (rc != 0) {
    if (session.open_error() != 0)
      Status({{"cannot open", 0, false, ""},
              PathPart(name, 0, " "),
              {std::strerror(session.open_error()), 0, false, ": "}});
    else if (session.opened_name().empty())
      Status(automatic ? "no file sent (the remote asked for one)" : "no file sent");
    else
      Status("the plug-in refused the upload");
  } else if (session.line_failed()) {
    line_open_ = false;
    line_ended_ = "line failed after " + sent + ": " + session.line_error();
  } else if (!session.stream().at_end) {
    Status("upload cancelled after " + sent);
  } else {
    Status({{"sent " + sent + " of", 0, false, ""}, PathPart(name, 0, " ")});
  }
  host_.windows.Focus();
  tty_.Invalidate();
}

void Terminal::Options() {
  message_.clear();
  PIP_PLUG& ppp = host_.plugin.plug();
  ppp.pipSetup(&host_.session.socket(), &ppp);
  host_.windows.Focus();
  tty_.Invalidate();
}

void Terminal::Custom() {
  message_.clear();
  PIP_PLUG& ppp = host_.plugin.plug();
  ppp.pipCustom(&host_.session.socket(), &ppp);
  host_.windows.Focus();
  tty_.Invalidate();
}

void Terminal::Receive() {
  message_.clear();
  PIP_PLUG& ppp = host_.plugin.plug();
  if (ppp.pipReceive(&host_.session.socket(), &ppp, nullptr, nullptr) != 0)
    Message("The " + plugin_name_ + " plug-in only sends files; it cannot receive them.");
  host_.windows.Focus();
  tty_.Invalidate();
}

void Terminal::Info() {
  message_.clear();
  PIP_PLUG& ppp = host_.plugin.plug();
  const Scrollback& kept = screen_->scrollback();
  int width = MessageWidth();
  auto path = [&](const std::string& label, const std::string& name) {
    return label + ShortenMiddle(name, width - static_cast<int>(label.size()), true);
  };
  auto maps = [](const CharMap& m) { return m.empty() ? std::string("none") : CharMapText(m); };
  std::ostringstream text;
  text << plugin_name_ << ": " << FieldText(ppp.PlugDescription, sizeof ppp.PlugDescription) << "\n"
       << path("Line: ", line_.Description()) << "\n"
       << path("Plug-in: ", host_.plugin.file()) << "\nScrollback: " << kept.size() << " of "
       << kept.capacity() << " lines kept"
       << "\nLocal echo: " << (local_echo_ ? "on" : "off") << "\nMaps: in "
       << maps(input_map_.map()) << ", out " << maps(output_map_.map()) << ", echo "
       << maps(echo_map_.map());
  Message(text.str());
  host_.windows.Focus();
  tty_.Invalidate();
}

void Terminal::ToggleEcho() {
  local_echo_ = !local_echo_;
  Status(local_echo_ ? "local echo on" : "local echo off", 3);
}

void Terminal::ToggleHex() {
  hex_view_ = !hex_view_;
  view_.Leave();
  std::string escape = EscapeKeyName(escape_.escape());
  Status(hex_view_ ? "hex view of what arrives; " + escape + " x goes back" : "the screen again",
         4);
}

void Terminal::ScrollbackView() { EnterScrollback(0); }

void Terminal::EnterScrollback(int lines_up) {
  help_.Close();
  message_.clear();
  LineRange range = ViewRange();
  view_.Enter(range, RemoteRows());
  if (lines_up > 0) view_.ScrollBy(range, RemoteRows(), -lines_up);
  tty_.Invalidate();
}

void Terminal::OpenHelp() {
  view_.Leave();
  help_.Open(HelpSections());
  tty_.Invalidate();
}

void Terminal::Quit() {
  quit_ = true;
  if (InDialog()) CancelWindows();
}

void Terminal::CancelWindows() {
  HWND frame = host_.windows.frame();
  for (HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP); hwnd != NULLHANDLE;
       hwnd = WinQueryWindow(hwnd, QW_NEXT)) {
    if (hwnd != frame && WinIsWindowVisible(hwnd))
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, 0));
  }
}

int Terminal::MessageWidth() const {
  // A message box takes the screen's width less its border and margins.
  return std::max(20, screen_->cols() - 4);
}

void Terminal::Message(const std::string& text) {
  if (!host_.session.services().info_message) return;
  std::string fitted;
  std::size_t at = 0;
  for (;;) {  // each line wrapped at word ends to fit the box
    std::size_t end = text.find('\n', at);
    std::string_view line =
        std::string_view(text).substr(at, end == std::string::npos ? end : end - at);
    for (const std::string& part : WrapWords(line, MessageWidth())) {
      if (!fitted.empty()) fitted += '\n';
      fitted += part;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  host_.session.services().info_message(fitted.c_str());
}

}  // namespace mirravane
