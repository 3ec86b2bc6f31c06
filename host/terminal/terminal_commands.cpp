// terminal_commands.cpp - the command table and the plug-ins' commands.
//
// Commands() is the one place a command is added: its key, its word for the status line's
// hint, its line in the help and its action; AddCommands makes the key loop's table from it
// (again after a protocol switch, since the custom button's name is the plug-in's). Commands
// that open a window run from the loop (the frame's key handler); only those marked in_dialog
// run while a dialog has the keyboard, since they open nothing (quit cancels the windows and
// ends the loop once they are gone).
#include <algorithm>
#include <cstring>
#include <sstream>

#include "text/word_wrap.h"
#include "pipcall/setup_call.h"
#include "line/line.h"
#include "plugins/held_profile_writes.h"
#include "plugins/plugin_choice.h"
#include "text/printable.h"
#include "pipcall/transfer.h"
#include "pipcall/upload_outcome.h"
#include "terminal/terminal.h"
#include "terminal/terminal_dialogs.h"
#include "ui/presentation.h"
#include "terminal/upload_status.h"

namespace mirravane {
namespace {

constexpr int kOutcomeSeconds = 10;

}  // namespace

std::span<const Terminal::CommandSpec> Terminal::Commands() {
  static constexpr CommandSpec kCommands[] = {
      {'s', "send", "send a file", 1, false, &Terminal::SendFile},
      {'o', "options", "the plug-in's options", 1, false, &Terminal::Options},
      {'h', nullptr, "the plug-in's own button", 3, false, &Terminal::Custom},
      {'r', "receive", "receive a file", 3, false, &Terminal::Receive},
      {'p', "protocol", "choose the protocol", 2, false, &Terminal::ChooseProtocol},
      {'i', "info", "plug-in and line information", 3, false, &Terminal::Info},
      {'e', "echo", "local echo on, off", 2, true, &Terminal::ToggleEcho},
      {'x', "hex", "hex view on, off", 2, true, &Terminal::ToggleHex},
      {'l', "log", "session log on, off", 2, false, &Terminal::ToggleLog},
      {'[', "scroll", "scroll back (or Shift-PgUp)", 3, false, &Terminal::ScrollbackView},
      {'b', "break", "send a break", 3, false, &Terminal::SendBreak},
      {'d', "DTR", "DTR on, off", 3, false, &Terminal::ToggleDtr},
      {'t', "RTS", "RTS on, off", 3, false, &Terminal::ToggleRts},
      {'k', "reset", "pulse DTR (resets boards)", 3, false, &Terminal::PulseDtr},
      {'c', "speed", "the line's speed and framing", 3, false, &Terminal::LineSettingsDialog},
      {'?', "help", "this help", 0, false, &Terminal::OpenHelp},
      {'q', "quit", "quit, also from a dialog", 0, true, &Terminal::Quit},
      // The keys picocom's, minicom's and tio's users look for, after the terminal's own.
      {'u', "faster", "the next standard speed up", 3, false, &Terminal::SpeedUp},
      {'v', "slower", "the next standard speed down", 3, false, &Terminal::SpeedDown},
      {'w', "send hex", "send bytes typed in hex", 3, false, &Terminal::SendHex},
      {'n', "time", "timestamps on each line, in turn", 2, false, &Terminal::CycleTimestamps},
      {'f', "clear", "clear the screen", 3, false, &Terminal::ClearScreen},
      {'g', "script", "run a Lua script (Ctrl-C stops it)", 3, false, &Terminal::RunScript},
  };
  return kCommands;
}

void Terminal::AddCommands() {
  std::string button =
      FieldText(CurrentPlug().PlugCustomButton, sizeof CurrentPlug().PlugCustomButton);
  if (button.empty()) button = "custom";
  for (const CommandSpec& c : Commands()) {
    std::string hint = c.hint != nullptr ? c.hint : button;
    std::string help = c.hint != nullptr ? c.help : "the plug-in's " + button + " button";
    commands_.Add({c.key, std::move(hint), std::move(help), c.rank, c.in_dialog,
                   [this, run = c.run] { (this->*run)(); }});
  }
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
                     {"Esc q", "back to the live screen"},
                     {"other keys", "live screen, key sent"}}};
  HelpSection dialogs{"Dialogs",
                      {{"Tab", "the next control"},
                       {"Shift-Tab", "the control before"},
                       {"Space", "toggle a box, press"},
                       {"Enter", "press the focused button"},
                       {"Esc Ctrl-C", "cancel"},
                       {escape + " q", "cancel and quit"}}};
  HelpSection files{"File dialog",
                    {{"arrows", "move in the list"},
                     {"Enter", "open folder, send file"},
                     {"Backspace", "the folder above"},
                     {"typing", "a name; * or ? filters"}}};
  return {commands, views, dialogs, files};
}

void Terminal::SendFile() { Upload(false, plugins_.current()); }

void Terminal::Upload(bool automatic, std::size_t index) { Transfer(false, automatic, index); }

UploadOutcome Terminal::Transfer(bool receive, bool automatic, std::size_t index,
                                 const std::string& platform_name) {
  const char* what = receive ? "received" : "sent";
  if (!line_open()) {
    Status(NoLine() + "; nothing can be " + what);
    return {1, NoLine()};
  }
  Plugin& plugin = plugins_.at(index);
  if (!plugins_.Start(index)) {
    Status(CouldNotStart(plugin, true));
    return {1, CouldNotStart(plugin, true)};
  }
  view_.Leave();
  help_.Close();
  message_.clear();  // the dialog's keys and the upload's count take the status line
  Session& session = host_.session;
  uploading_ = true;
  upload_stopped_ = false;
  modal_read_ended_ = false;
  upload_start_.reset();
  // A plug-in that moves files shows its figures through the host's transfer window: on the
  // status line, with Esc as its Cancel.
  session.services().transfer_window = [this](ULONG action, const PIP_XFER*) {
    if (action == PIP_TW_OPEN && !upload_start_) upload_start_ = Clock::now();
    tty_.Invalidate();
    return true;
  };
  TransferRequest request;
  request.receive = receive;
  request.platform_name = platform_name.empty() ? nullptr : platform_name.c_str();
  const TransferResult transfer = RunTransfer(session, plugins_.run(index), request);
  session.services().transfer_window = nullptr;
  uploading_ = upload_stopped_ = false;
  upload_start_.reset();
  // What came while the dialog was open is on the screen now; only a sequence seen in what
  // arrives from here on starts another upload.
  plugins_.ResetMatchers();
  plugins_.EndOthers();
  if (session.line_failed()) LineLost(session.line_error());  // the outcome below names it

  const bool moved_nothing = !session.transfer_shown() && session.open_error() == 0 &&
                             !session.line_failed() && session.plugin_error().empty() &&
                             session.received_files().files().empty();
  UploadOutcome outcome;
  if (receive && transfer.rc != 0 && moved_nothing) {
    outcome = {
        1, "The " + plugin.protocol_name() + " plug-in only sends files; it cannot receive them."};
    Message(outcome.message);
  } else if (!receive && transfer.rc != 0 && moved_nothing && session.opened_name().empty()) {
    outcome = {1, automatic ? "no file sent (the remote asked for one)" : "no file sent"};
    Status(outcome.message);
  } else {
    const std::string name = LinuxName(session.opened_name());
    outcome = DescribeTransfer(session, transfer, name, receive);
    // The file's name shortens in the middle, the words around it lose their end.
    Status(MessageParts(outcome.message, Printable(name)), kOutcomeSeconds);
  }
  BackFromWindow();
  return outcome;
}

void Terminal::Options() {
  message_.clear();
  SetupResult setup = CallSetup(plugins_.CurrentRun());
  BackFromWindow();
  if (!setup.not_stored.empty()) Message(setup.not_stored);
}

std::string Terminal::ApplySessionSettings() {
  const std::vector<std::string>& set = host_.options.set;
  if (set.empty()) return "";
  if (host_.presentation == nullptr) return "--set needs the options dialog, which cannot show";
  // The dialog "stores" into memory; the plug-in keeps the values in its settings block for
  // the session, and the file, dropped from the hold at once, never sees them.
  const PluginRun& run = plugins_.CurrentRun();
  host_.presentation->SetPluginName(plugins_.Current().module_name());
  std::string unmade;
  {
    HeldProfileWrites held;
    held.Hold();
    unmade = host_.presentation->AnswerSettings(set, [&] { return run.Setup() == 0; });
  }
  if (!unmade.empty()) return unmade;
  std::string list;
  for (const std::string& s : set) list += (list.empty() ? "" : ", ") + s;
  Status("for this session, not stored: " + list, EscapeKeyName(escape_.escape()) + " ? for help",
         kOutcomeSeconds);
  return "";
}

void Terminal::Custom() {
  message_.clear();
  plugins_.CurrentRun().Custom();
  BackFromWindow();
}

void Terminal::Receive() { Transfer(true, false, plugins_.current()); }

void Terminal::ChooseProtocol() {
  message_.clear();
  std::vector<ProtocolRow> rows;
  for (std::size_t i = 0; i < plugins_.size(); ++i)
    rows.push_back(
        {Printable(plugins_.at(i).protocol_name()), Printable(plugins_.at(i).description())});
  std::string error;
  std::optional<std::size_t> chosen =
      AskProtocol(host_.windows.frame(), rows, plugins_.current(), &error);
  BackFromWindow();
  if (!chosen) {
    if (!error.empty()) Status(error);
    return;
  }
  Plugin& plugin = plugins_.at(*chosen);
  if (*chosen != plugins_.current()) {
    if (!plugins_.Switch(*chosen, &error)) return Status(error);
    AddCommands();  // the custom button is the new plug-in's
  }
  if (!StorePluginChoice(plugin.module_name(), &error))
    return Message("The protocol is " + plugin.protocol_name() +
                   " for now, but the choice was not kept for the next run: " + error);
  // The stored choice is also what every later `mirravane send` takes when no --pip names one.
  Status(plugin.protocol_name() + ": also the default for send now, and for the next run");
}

void Terminal::Info() {
  message_.clear();
  Plugin& plugin = plugins_.Current();
  PIP_PLUG& ppp = plugin.plug();
  const Scrollback& kept = screen_->scrollback();
  int width = MessageWidth();
  auto path = [&](const std::string& label, const std::string& name) {
    return label + ShortenMiddle(Printable(name), width - static_cast<int>(label.size()), true);
  };
  auto maps = [](const CharMap& m) { return m.empty() ? std::string("none") : CharMapText(m); };
  std::string line_text = line() != nullptr ? line()->Description()
                          : keeper_.state() == LineKeeper::State::kWaiting
                              ? "waiting for " + keeper_.path()
                              : "closed";
  std::ostringstream text;
  text << "Protocol: " << plugin.protocol_name() << " ("
       << FieldText(ppp.PlugDescription, sizeof ppp.PlugDescription) << ")\n"
       << path("Line: ", line_text) << "\n"
       << path("Plug-in: ", plugin.file()) << "\n"
       << path("Log: ", log_->is_open() ? log_->path() : "off") << "\nScrollback: " << kept.size()
       << " of " << kept.capacity() << " lines kept"
       << "\nLocal echo: " << (local_echo_ ? "on" : "off") << "\nMaps: in "
       << maps(input_map_.map()) << ", out " << maps(output_named_) << ", echo "
       << maps(echo_map_.map()) << "\nTimestamps: " << TimestampModeName(stamps_.mode()) << "\n"
       << StatsText();
  Message(text.str());
  BackFromWindow();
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
  // An upload ends as Cancel ends it, and the drain after it takes only what is there: a remote
  // that floods would otherwise hold the quit for the drain's whole limit.
  if (uploading_) host_.session.RequestCancel();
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

void Terminal::BackFromWindow() {
  host_.windows.Focus();
  tty_.Invalidate();
}

int Terminal::MessageWidth() const {
  // A message box takes the screen's width less its border and margins.
  return std::max(20, screen_->cols() - 4);
}

void Terminal::Message(const std::string& text) {
  if (!host_.session.services().info_message) return;
  std::string fitted;
  std::size_t at = 0;
  for (;;) {  // each line, its names escaped, wrapped at word ends to fit the box
    std::size_t end = text.find('\n', at);
    std::string line =
        Printable(std::string_view(text).substr(at, end == std::string::npos ? end : end - at));
    for (const std::string& part : WrapWords(line, MessageWidth())) {
      if (!fitted.empty()) fitted += '\n';
      fitted += part;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  host_.session.services().info_message(fitted.c_str());
  BackFromWindow();
}

}  // namespace mirravane
