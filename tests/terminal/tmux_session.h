// tmux_session.h - the real mirravane in a real terminal: a private tmux server runs it, keys go
// in with send-keys and the screen comes back with capture-pane, as a person would see it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace terminaltest {

class TmuxSession {
 public:
  // Starts `command` (run by the shell) in a detached session of cols x rows.
  TmuxSession(const std::string& command, int cols = 100, int rows = 30);
  ~TmuxSession();

  // send-keys with tmux's key names ("C-a", "Tab", "BTab", "Enter", "Escape") or literal text.
  void Keys(const std::vector<std::string>& keys);
  void Literal(const std::string& text);
  // Makes the terminal cols x rows, as a person dragging its window would.
  void Resize(int cols, int rows);
  std::string Screen() const;
  // The screen with the lines scrolled off above it (what a shell printed after the program).
  std::string ScreenWithHistory() const;
  // Waits until the screen contains `text` (or `ok` holds); false on time-out.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool WaitUntil(const std::function<bool(const std::string&)>& ok,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for text anywhere in the screen or its history.
  bool WaitForInHistory(const std::string& text,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::string Tmux(const std::string& args) const;
  std::string server_;
};

}  // namespace terminaltest
