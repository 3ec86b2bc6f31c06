// tmux_session.cpp - tmux driven through its command line.
#include "tmux_session.h"

#include "hermetic_home.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace terminaltest {
namespace {

// Single quotes stop the shell from expanding anything in the text; an embedded quote closes,
// escapes and reopens them, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int g_counter = 0;

}  // namespace

TmuxSession::TmuxSession(const std::string& command, int cols, int rows) {
  testsupport::RequireHermeticHome();
  // Process id plus counter gives each session its own server name, so the destructor's
  // kill-server ends this server alone.
  server_ = "mirravane-test-" + std::to_string(getpid()) + "-" + std::to_string(++g_counter);
  Tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
       Quote(command));
  // Comes after new-session because that starts the server; the pane then outlives its command and
  // can still be captured.
  Tmux("set-option -g remain-on-exit on");
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

// The shell parses args, so callers must pass free text through Quote. Errors are dropped: a
// failed command looks like empty output.
std::string TmuxSession::Tmux(const std::string& args) const {
  std::string cmd = "env LANG=C.UTF-8 tmux -L " + server_ + " " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    Tmux("send-keys " + Quote(k));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

// With -l tmux looks up no key names, so "Enter" is typed as five letters.
void TmuxSession::Literal(const std::string& text) {
  Tmux("send-keys -l " + Quote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void TmuxSession::Resize(int cols, int rows) {
  Tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string TmuxSession::Screen() const { return Tmux("capture-pane -p"); }

// Starts 500 lines above the visible screen; text scrolled further up is not found.
std::string TmuxSession::ScreenWithHistory() const { return Tmux("capture-pane -p -S -500"); }

bool TmuxSession::WaitForInHistory(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ScreenWithHistory().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::string&)>& ok,
                            std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The time is checked before each capture, so a zero limit returns false without calling ok.
  while (std::chrono::steady_clock::now() < deadline) {
    if (ok(Screen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
  // Rows are separated by newlines, so text wrapped across two rows does not match.
  return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; }, limit);
}

}  // namespace terminaltest
