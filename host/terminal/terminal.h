// terminal.h - the interactive terminal's parts, held together by one object per run.
//
// One thread runs everything: a poll over the line and the terminal, the line's bytes through
// the session log, the automatic-upload matcher, the hex dump and the input map into the
// remote screen (which keeps the scrollback), the window system's input and messages, and a
// paced redraw. The work is split by job: terminal.cpp the loop, the line and the keys;
// terminal_commands.cpp the command table and what each command does; terminal_paint.cpp what
// is drawn under the windows (the screen, the views, the help, the status line).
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

#include "batch/commands.h"
#include "session/auto_upload.h"
#include "terminal/char_maps.h"
#include "terminal/help_window.h"
#include "terminal/hex_dump.h"
#include "terminal/key_commands.h"
#include "terminal/remote_screen.h"
#include "terminal/scroll_view.h"
#include "terminal/status_line.h"

namespace mirravane {

class Line;

class Terminal {
 public:
  Terminal(HostContext& host, os2::tty::TtyBackend& tty, Line& line, int escape);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  CommandResult Run();

 private:
  using Clock = std::chrono::steady_clock;

  // --- terminal.cpp: the loop, the line, the keys.
  bool TakeOptions(std::string* error);
  void Install();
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
  bool InDialog() const;

  // --- terminal_commands.cpp: the commands.
  void AddCommands();
  std::vector<HelpSection> HelpSections() const;
  void SendFile();
  void Upload(bool automatic);
  void Options();
  void Custom();
  void Receive();
  void Info();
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

  HostContext& host_;
  os2::tty::TtyBackend& tty_;
  Line& line_;
  EscapeKeys escape_;
  CommandTable commands_;
  std::unique_ptr<RemoteScreen> screen_;
  HexDump hex_;
  TriggerMatcher trigger_;
  std::string trigger_text_;
  CharMapper input_map_;
  CharMapper output_map_, echo_map_;  // reset for each key: a key's bytes are a unit
  bool local_echo_ = false;
  bool hex_view_ = false;
  ScrollView view_;
  HelpWindow help_;
  os2::tty::Utf8Collector utf8_;
  std::string plugin_name_, button_;

  std::vector<StatusPart> message_;
  Clock::time_point message_until_{};
  std::optional<Clock::time_point> upload_start_;

  bool typing_ = false;  // the keyboard encoder is encoding a typed key
  bool pending_upload_ = false;
  bool uploading_ = false;
  bool line_open_ = true;
  std::string line_ended_;  // why the line closed
  bool quit_ = false;
};

}  // namespace mirravane
