// tmux_test.cpp - the plug-in's dialogs on a real terminal emulator: a private tmux server.
//
// tty_demo runs in a detached 80 x 25 tmux pane under a UTF-8 locale; the test types with
// send-keys and reads the screen with capture-pane, as a person would see it. The server is
// private to the test (its own socket name) and killed at the end. Waits poll the pane until
// a generous deadline and are never measured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pipascii.h"
#include "tty_fixture.h"
#include "tty_text.h"

extern char** environ;

namespace tty_test {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 15s;

class TtyTmuxTest : public TtyTest {
 protected:
  void SetUp() override {
    TtyTest::SetUp();
    char tmpl[] = "/tmp/tty-tmux-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    socket_ = "mirravane-tty-test-" + std::to_string(::getpid());
    std::ofstream(dir_ + "/tmux.conf") << "set -g remain-on-exit on\n"
                                          "set -g default-terminal tmux-256color\n"
                                          "set -g status off\n";
    std::string version;
    if (Tmux({"-V"}, &version) != 0) GTEST_SKIP() << "tmux is not available";
  }

  void TearDown() override {
    if (started_) {
      std::string socket_path;
      Tmux({"display-message", "-p", "#{socket_path}"}, &socket_path);
      Tmux({"kill-server"});
      while (!socket_path.empty() && socket_path.back() == '\n') socket_path.pop_back();
      if (!socket_path.empty()) ::unlink(socket_path.c_str());  // tmux may leave it behind
    }
    std::filesystem::remove_all(dir_);
  }

  // Runs tmux on the private server; its standard output goes to *out.
  int Tmux(std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<std::string> all = {"tmux", "-L", socket_, "-f", dir_ + "/tmux.conf"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = {"LC_ALL=C.UTF-8"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).substr(0, 7) != "LC_ALL=" &&
          std::string_view(*e).substr(0, 5) != "TMUX=")
        env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Output is captured only from commands that never start the server: a server started
    // by this client would inherit the pipe and keep it open.
    int pipe_fds[2] = {-1, -1};
    if (out != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr)
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    std::string text;
    if (out != nullptr) {
      ::close(pipe_fds[1]);
      char buf[4096];
      for (ssize_t n; rc == 0 && (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
      ::close(pipe_fds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void StartDemo(int dialog, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"new-session",
                                     "-d",
                                     "-s",
                                     "demo",
                                     "-x",
                                     "80",
                                     "-y",
                                     "25",
                                     std::string(MIRRAVANE_BIN_DIR) + "/tty_demo",
                                     std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so",
                                     std::to_string(dialog),
                                     dir_ + "/result"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(Tmux(args), 0);
    started_ = true;
  }

  std::vector<std::u32string> Capture() {
    std::string out;
    Tmux({"capture-pane", "-p", "-t", "demo"}, &out);
    std::vector<std::u32string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(os2::tty::DecodeUtf8(line));
    return lines;
  }

  // Waits until the screen satisfies ok; returns the last screen seen.
  std::vector<std::u32string> WaitScreen(
      const std::function<bool(const std::vector<std::u32string>&)>& ok) {
    auto until = std::chrono::steady_clock::now() + kDeadline;
    std::vector<std::u32string> screen;
    do {
      screen = Capture();
      if (ok(screen)) return screen;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << "the screen never showed what was expected:\n" << Dump(screen);
    return screen;
  }

  static std::string Dump(const std::vector<std::u32string>& screen) {
    std::string s;
    for (const auto& l : screen) {
      for (char32_t c : l) s += os2::tty::EncodeUtf8(c);
      s += "\n";
    }
    return s;
  }

  // The text at a row and column; lines here hold only single-width characters.
  static std::string At(const std::vector<std::u32string>& screen, int row, int col,
                        std::size_t n) {
    if (row >= static_cast<int>(screen.size())) return {};
    const auto& l = screen[static_cast<std::size_t>(row)];
    std::string s;
    for (std::size_t i = static_cast<std::size_t>(col); i < l.size() && i < col + n; ++i)
      s += os2::tty::EncodeUtf8(l[i]);
    return s;
  }

  static bool Shows(const std::vector<std::u32string>& screen, int row, int col,
                    const std::string& text) {
    return At(screen, row, col, os2::tty::DecodeUtf8(text).size()) == text;
  }

  std::string Result() {
    auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      std::string dead;
      Tmux({"display-message", "-p", "-t", "demo", "#{pane_dead}"}, &dead);
      if (dead.rfind("1", 0) == 0) break;
      std::this_thread::sleep_for(50ms);
    }
    std::ifstream in(dir_ + "/result");
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::string Cursor() {
    std::string out;
    Tmux({"display-message", "-p", "-t", "demo", "#{cursor_x},#{cursor_y},#{cursor_flag}"}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  void Send(std::vector<std::string> keys) {
    std::vector<std::string> args = {"send-keys", "-t", "demo"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(Tmux(args), 0);
  }

  std::string dir_;
  std::string socket_;
  bool started_ = false;
};

TEST_F(TtyTmuxTest, OptionsDialogIsDrawnAndAnsweredOnARealTerminal) {
  StartDemo(DLG_OPTIONS);
  // Centred on 640 x 400 pels: (131, 133), so the frame's top-left cell is row 8, column 16.
  auto screen =
      WaitScreen([](const auto& s) { return Shows(s, 8, 27, "─ ASCII Upload Options ─"); });
  EXPECT_TRUE(Shows(screen, 8, 16, "┌")) << Dump(screen);
  EXPECT_TRUE(Shows(screen, 8, 62, "┐"));
  EXPECT_TRUE(Shows(screen, 9, 16, "│  [ ] Show Echo"));
  EXPECT_TRUE(Shows(screen, 9, 54, "[ OK ]  │"));
  EXPECT_TRUE(Shows(screen, 11, 16, "│ Delay"));
  EXPECT_TRUE(Shows(screen, 11, 34, "ms"));
  EXPECT_TRUE(Shows(screen, 11, 52, "[ Cancel ]│"));
  EXPECT_TRUE(Shows(screen, 15, 16, "└─────"));
  EXPECT_TRUE(Shows(screen, 15, 62, "┘"));
  EXPECT_TRUE(At(screen, 7, 0, 80).find_first_not_of(' ') == std::string::npos);

  // OK -> Cancel -> check box -> entry field; type, and the terminal's cursor follows.
  Send({"Tab", "Tab", "Tab"});
  Send({"-l", "75"});
  screen = WaitScreen([](const auto& s) { return Shows(s, 11, 26, "75    "); });
  EXPECT_EQ(Cursor(), "28,11,1");
  // Back to the check box, tick it; then to OK through the field, and press Enter.
  Send({"BTab", "Space"});
  WaitScreen([](const auto& s) { return Shows(s, 9, 19, "[x] Show Echo"); });
  Send({"Tab", "Tab", "Enter"});
  EXPECT_EQ(Result(), "result=1 check=1 delay=75");
}

TEST_F(TtyTmuxTest, TransferWindowShowsUtf8NamesAndEscCancels) {
  StartDemo(DLG_TRANSFER, {"C:\\home\\ann\\Grüße 日本語.txt"});
  // 458 x 104 pels centred: (91, 148), the frame's top-left cell is row 9, column 11.
  auto screen = WaitScreen([](const auto& s) { return Shows(s, 9, 31, " Ascii Transfer "); });
  EXPECT_TRUE(Shows(screen, 11, 11, "│ Filename:"));
  std::string row = Dump({screen[11]});
  EXPECT_NE(row.find("Filename:     C:\\home\\ann\\Grüße 日本語.txt"), std::string::npos) << row;
  EXPECT_TRUE(Shows(screen, 12, 13, "Sent:"));
  EXPECT_TRUE(Shows(screen, 13, 56, "[ Cancel ]"));
  EXPECT_TRUE(Shows(screen, 14, 11, "└"));
  Send({"Escape"});
  EXPECT_EQ(Result(), "result=2 check=0 delay=");
}

TEST_F(TtyTmuxTest, FileDialogListsTheFolderAndChoosesByKeys) {
  std::filesystem::create_directory(dir_ + "/files");
  std::ofstream(dir_ + "/files/notes.txt") << "hi\n";
  std::ofstream(dir_ + "/files/über.txt") << "hi\n";
  StartDemo(0, {"C:" + std::string(dir_ + "/files/*")});
  auto has = [](const std::vector<std::u32string>& s, const std::string& text) {
    for (const auto& line : s)
      if (Dump({line}).find(text) != std::string::npos) return true;
    return false;
  };
  // The dialog may fill its list after it shows; wait for the whole of it.
  WaitScreen([&](const auto& s) {
    return has(s, " Send File ") && has(s, "notes.txt") && has(s, "über.txt") && has(s, "[ OK ]") &&
           has(s, "[ Cancel ]");
  });
  // Down to the first file and Enter chooses it.
  Send({"Down", "Enter"});
  std::string result = Result();
  EXPECT_NE(result.find("result=1 "), std::string::npos) << result;
  EXPECT_NE(result.find("notes.txt"), std::string::npos) << result;
}

}  // namespace
}  // namespace tty_test
