// terminal.h - the interactive terminal's parts, held together by one object per run.
//
// One thread runs everything: a poll over the line and the terminal, the line's bytes through
// the log, the upload sequences' matchers, the hex dump and the input map into the remote screen,
// the window system, the line's control and reconnect, and a paced redraw. By job: terminal.cpp
// the loop and the keys; terminal_commands.cpp the command table and the plug-ins' commands;
// terminal_line.cpp the line's control and reconnect; terminal_log.cpp the session log;
// terminal_paint.cpp what is drawn under the windows; terminal_serial.cpp the keys and options
// serial users know from picocom and tio (speed steps, hex bytes, timestamps, the init string,
// the idle exit, the last screen left behind).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tty_backend.h>
#include <tty_text.h>

#include "app/host_context.h"
#include "pipcall/upload_outcome.h"
#include "share/share_server.h"
#include "log/session_log.h"
#include "terminal/char_maps.h"
#include "terminal/help_window.h"
#include "terminal/hex_dump.h"
#include "terminal/key_commands.h"
#include "terminal/line_control.h"
#include "terminal/line_keeper.h"
#include "terminal/line_stats.h"
#include "terminal/outgoing_queue.h"
#include "terminal/remote_screen.h"
#include "terminal/scroll_view.h"
#include "text/status_line.h"
#include "terminal/terminal_plugins.h"
#include "terminal/timestamp_filter.h"

namespace mirravane {

class Terminal {
 public:
  // line is open and stays the caller's: a reconnect puts the new line there. choice is how
  // it was opened, for opening it again.
  Terminal(HostContext& host, os2::tty::TtyBackend& tty, std::unique_ptr<Line>& line,
           const LineChoice& choice, int escape);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  CommandResult Run();

  // The commands behind the escape key, in the order the hint and the help show them: the key,
  // the hint's word (none: the plug-in's custom button names it), the help's line, the hint's
  // rank, whether it works while a dialog has the keyboard, and what it does.
  struct CommandSpec {
    char key;
    const char* hint;
    const char* help;
    int rank;
    bool in_dialog;
    void (Terminal::*run)();
  };
  static std::span<const CommandSpec> Commands();

 private:
  using Clock = std::chrono::steady_clock;

  // --- terminal.cpp: the loop, the line, the keys.
  bool TakeOptions(std::string* error);
  void Install();
  int PollTimeoutMs() const;
  // A pass of the loop's work on the line: reading it (when revents says it is ready),
  // writing what waits, reconnect, the line's control, the log.
  void ServeLine(short revents);
  // The screen's changes and the status message's end, once per pass.
  void ServeScreen();
  // What the backend watches while a dialog's or a message box's loop waits, and the pass
  // it runs then: the line is read all the same.
  os2::tty::TtyBackend::Watch ModalWatch() const;
  void ServeModal(short revents);
  void ReadLine();
  // Bytes that arrived (read here or handed over by the session): the hex dump gets them as
  // they are, the screen after the input map.
  void ShowReceived(std::span<const std::uint8_t> bytes);
  void OnKey(ULONG flags, USHORT ch, USHORT vk);
  bool FilterKey(const os2::present::InputEvent& key);
  void OnWheel(int direction);
  void RunCommand(char key, bool in_dialog);
  void TypeToRemote(ULONG flags, USHORT ch, USHORT vk);
  // What the keyboard encoder produced for one key: the output map, then the line; the echo
  // map, then the screen, when local echo is on.
  void SendTyped(std::string_view bytes);
  // Bytes for the line as they are (typed and mapped, or a terminal's answer), queued behind
  // what the line has not taken yet; false (and a bell) when the queue has no room for them.
  bool WriteToLine(std::string_view bytes);
  // Writes what the queue holds as far as the line takes it now, never waiting.
  void DrainOutgoing();
  bool InDialog() const;
  Line* line() const { return keeper_.line(); }
  bool line_open() const { return keeper_.state() == LineKeeper::State::kOpen; }

  // --- terminal_commands.cpp: the command table and the plug-ins' commands.
  void AddCommands();
  std::vector<HelpSection> HelpSections() const;
  void SendFile();
  // An upload with plug-in index (the current one unless the remote's sequence named another).
  void Upload(bool automatic, std::size_t index);
  // A send or a receive by the plug-in at index, from its call to its outcome on the status line.
  // platform_name: the file to send or the name to receive into ("": the plug-in asks).
  UploadOutcome Transfer(bool receive, bool automatic, std::size_t index,
                         const std::string& platform_name = "");
  std::vector<StatusPart> TransferStatus() const;
  void Options();
  // --set's changes made in the current plug-in's options dialog for this session only: ""
  // or the line that says which the dialog refused.
  std::string ApplySessionSettings();
  void Custom();
  void Receive();
  void Info();
  void ChooseProtocol();
  void ToggleEcho();
  void ToggleHex();
  void ScrollbackView();
  // Starts the scrollback view on the newest page, lines_up lines up from it.
  void EnterScrollback(int lines_up);
  void OpenHelp();
  void Quit();
  // Asks every window but the frame to cancel (a dialog, a message box, the transfer window).
  void CancelWindows();
  // A message box, its lines fitted to the screen's width.
  void Message(const std::string& text);
  int MessageWidth() const;
  // Back from a window: the keyboard to the frame, the screen redrawn.
  void BackFromWindow();
  PIP_PLUG& CurrentPlug() const { return plugins_.Current().plug(); }

  // --- terminal_line.cpp: the line's control, its settings, its loss and return.
  void SendBreak();
  void ToggleDtr();
  void ToggleRts();
  void PulseDtr();
  void LineSettingsDialog();
  // Why a control key does nothing now ("" when the line is open).
  std::string NoLine() const;
  // The line ended (read, write, upload); why names it.
  void LineLost(const std::string& why);
  // While waiting: the device back? Then everything the line had is put on it again.
  void TryReconnect(Clock::time_point now);
  // The pulse's end and the modem lines, once per pass.
  void ServeLineControl(Clock::time_point now);
  // exec: lines learn the screen's size.
  void TellWindowSize();
  std::vector<StatusPart> LineStatus() const;

  // --- terminal_log.cpp: the session log.
  void ToggleLog();
  void LogReceived(std::span<const std::uint8_t> bytes);
  // Writes out what waits once a second, and says so once when the log failed.
  void ServeLog();
  void CheckLog();

  // --- terminal_serial.cpp: what serial users expect of a terminal.
  void CycleTimestamps();
  void SpeedUp();
  void SpeedDown();
  void StepSpeed(bool up);
  void SendHex();
  // Ctrl-A g: a Lua script on the line (terminal_script.cpp).
  void RunScript();
  std::optional<std::string> AskScriptFile();
  // One pass of the loop, less the idle exit: the line, the keys, the share's clients, the
  // windows and the screen, waiting at most timeout_ms (and never past PollTimeoutMs) for them.
  void Pass(int timeout_ms);
  friend class TerminalScriptSession;
  bool script_running_ = false;
  bool script_stop_ = false;  // Ctrl-C while it runs
  std::string script_input_;  // what arrived that the script has not taken
  void ClearScreen();
  // --timestamps, --initstring, the start of "start" stamps; false with *error on a bad mode.
  bool TakeSerialOptions(std::string* error);
  // The init string to the line, once connected.
  void SendInitString();
  // --exit once the init string went; --exit-after once the line was idle that long.
  void ServeExits(Clock::time_point now);
  // Milliseconds until --exit-after's time is up (-1: none).
  int MsUntilIdleExit(Clock::time_point now) const;
  void NoteActivity() { last_activity_ = Clock::now(); }
  // Received bytes counted, before anything changes them.
  void CountReceived(std::span<const std::uint8_t> bytes);
  std::string StatsText() const;
  // The remote's screen as text, left on the terminal once the program ends.
  std::string LastScreenText() const;
  // What goes to the screen: the input map's bytes through the timestamps.
  void WriteToScreen(const std::string& mapped);

  // --- terminal_paint.cpp: what lies under the windows.
  void Paint(os2::tty::Canvas& canvas);
  void PaintLive(os2::tty::Canvas& canvas, int rows);
  void PaintView(os2::tty::Canvas& canvas, int rows);
  void PaintHexRows(os2::tty::Canvas& canvas, std::int64_t top, int rows);
  std::vector<StatusPart> StatusParts() const;
  std::vector<StatusPart> NormalStatus() const;
  // The lines the view scrolls: the scrollback and the screen, or the rows of the hex dump.
  LineRange ViewRange() const;
  int RemoteRows() const;
  int HexBytesPerRow() const;
  // A message on the status line for a while.
  void Status(std::vector<StatusPart> parts, int seconds = 6);
  void Status(std::string text, int seconds = 6);
  // A message and the keys that apply ("…; Ctrl-A q quits"): the message loses words first.
  void Status(std::string text, std::string hint, int seconds = 6);

  HostContext& host_;
  os2::tty::TtyBackend& tty_;
  LineKeeper keeper_;
  std::string lost_name_;  // the line's description when it ended, which its reason starts with
  LineControl control_;
  TerminalPlugins plugins_;
  EscapeKeys escape_;
  CommandTable commands_;
  std::unique_ptr<RemoteScreen> screen_;
  HexDump hex_;
  OutgoingQueue outgoing_;
  CharMapper input_map_;
  CharMapper output_map_, echo_map_;  // reset for each key: a key's bytes are a unit
  CharMap output_named_;              // the output map as the user named it (for Info)
  bool local_echo_ = false;
  bool hex_view_ = false;
  ScrollView view_;
  HelpWindow help_;
  os2::tty::Utf8Collector utf8_;

  SessionLog own_log_;  // the log when --log gave none
  SessionLog* log_;     // the one in use: --log's, else own_log_
  std::string log_name_;
  bool log_failure_shown_ = false;

  std::vector<StatusPart> message_;
  Clock::time_point message_until_{};
  std::optional<Clock::time_point> upload_start_;

  bool typing_ = false;                          // the keyboard encoder is encoding a typed key
  std::optional<std::size_t> pending_transfer_;  // the plug-in whose sequence came
  bool pending_download_ = false;                // ... its automatic-download sequence
  bool uploading_ = false;
  bool upload_stopped_ = false;    // the plug-in reports why the upload stopped (its box is up)
  bool modal_read_ended_ = false;  // the line ended under a dialog of the upload
  std::uint64_t received_ = 0;     // bytes the loop has read from the line
  TimestampFilter stamps_;
  std::string stamped_;  // the timestamps' output, kept for its buffer
  LineStats stats_;
  // --share: other programs on the same line (null without it).
  std::unique_ptr<ShareServer> share_;
  bool OpenShare(std::string* error);
  // The share's descriptors after the first of fds; what poll found there served: what clients
  // wrote goes to the line, each chunk whole, once the line's queue has room for it.
  void AddShareFds(std::vector<pollfd>* fds) const;
  void ServeShare(std::span<const pollfd> fds);
  // The device's bytes, for the clients as well.
  void ShareReceived(std::span<const std::uint8_t> bytes);
  Clock::time_point last_activity_ = Clock::now();  // a byte in or out, or a key
  bool init_pending_ = false;  // --exit waits for the init string to leave the queue
  std::string last_hex_;       // the hex dialog starts with what was sent last
  bool quit_ = false;
};

}  // namespace mirravane
