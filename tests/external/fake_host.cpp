// fake_host.cpp - the test host's services over a socket pair to a real far-side program.
//
// The services are plain functions without a user pointer, so they reach the running test
// through ExtHostTest::Current(). Bytes the far side sends are read only by CoreLoop and the
// waiting services, as the host's receive buffer is filled; writing waits for room, reading
// what comes in meanwhile.
#include "fake_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <os2ext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

// Gives a loaded module a working set of host callbacks and keeps what it does for the test to
// check. SetUp makes the folders and fills the callback table, Load binds a module's entry points
// and introduces it, StartPeer puts a program on the far end of the line, and Send or Receive
// hands control to the module, which calls back here until it returns. Pump moves line bytes into
// rx_, where the get-character services take them, while Write goes straight to the line.
// Messages, window figures and byte counts gather in the fixture meanwhile.
extern char** environ;

namespace exttest {

namespace {

// The bound is counted from started_ms_, which Send and Receive set anew, and is checked at window
// updates.
constexpr std::int64_t kHangBoundMs = 180 * 1000;

// Current() is dereferenced unchecked, so a service may run only between SetUp and TearDown.
ExtHostTest& Host() { return *ExtHostTest::Current(); }

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void APIENTRY HostCoreLoop() { Host().Pump(false, 0); }
LONG APIENTRY HostQueryAvail() { return static_cast<LONG>(Host().rx_.size()); }
// 256 lies just past the byte range, so "nothing there" cannot be mistaken for data: bytes are
// kept unsigned, and 0xFF comes back as 255.
LONG APIENTRY HostGetChar() {
  auto& rx = Host().rx_;
  if (rx.empty()) return 256;
  int b = rx.front();
  rx.pop_front();
  return b;
}
// A buffered byte is returned at once; only an empty buffer leads to one wait of up to ms, after
// which HostGetChar gives the byte or 256.
LONG APIENTRY HostTimedGetChar(ULONG ms) {
  auto& h = Host();
  if (h.rx_.empty()) h.Pump(true, static_cast<int>(ms));
  return HostGetChar();
}
void APIENTRY HostPutData(PVOID data, ULONG cb) { Host().Write(data, cb); }
void APIENTRY HostPutChar(CHAR c) { Host().Write(&c, 1); }
// The block goes back in front in its own order: with "CD" waiting, putting back "AB" makes the
// next reads A, B, C, D.
void APIENTRY HostUngetData(PVOID data, ULONG cb) {
  auto* p = static_cast<std::uint8_t*>(data);
  Host().rx_.insert(Host().rx_.begin(), p, p + cb);
}
void APIENTRY HostPutBrk() {}
void APIENTRY HostConPutChar(CHAR) {}
void APIENTRY HostConPutData(PVOID, ULONG) {}
void APIENTRY HostErrorMsg(PSZ text) { Host().errors_.push_back(text ? text : ""); }
void APIENTRY HostInfoMsg(PSZ text) { Host().infos_.push_back(text ? text : ""); }

// Writing: the sender's name reduced to its last part, NAME.part until fclose.
FILE* APIENTRY HostFopen(PCSZ name, PCSZ mode, LONG) {
  auto& h = Host();
  // Any mode but exactly "wb" or "w" opens for binary reading, at the path the caller gave.
  if (std::strcmp(mode, "wb") != 0 && std::strcmp(mode, "w") != 0) {
    char linux_name[PATH_MAX];
    if (Os2PathToLinux(name, linux_name, sizeof linux_name) != NO_ERROR) return nullptr;
    return std::fopen(linux_name, "rb");
  }
  // Both kinds of slash count, so "C:\x.bin" becomes "x.bin" and no folder in the sender's name
  // can lead out of down_.
  std::string base = name;
  auto slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // A name that ends in a slash leaves nothing, and the leading-dot test refuses "." and ".."
  // along with hidden names.
  if (base.empty() || base[0] == '.') {
    errno = EINVAL;
    return nullptr;
  }
  std::string final_name = h.down_ + "/" + base;
  if (std::filesystem::exists(final_name)) {
    errno = EEXIST;
    return nullptr;
  }
  // The "x" makes the open fail when the .part file already exists, so two streams never write the
  // same partial file.
  FILE* f = std::fopen((final_name + ".part").c_str(), "wbx");
  if (f != nullptr) h.open_files_[f] = final_name;
  return f;
}
LONG APIENTRY HostFclose(FILE* f) {
  auto& h = Host();
  auto it = h.open_files_.find(f);
  // Streams opened for reading are not in the map and are simply closed, with no rename.
  if (it == h.open_files_.end()) return f ? std::fclose(f) : -1;
  std::string final_name = it->second;
  // The entry goes before the close, so Receive's sweep cannot close this stream a second time,
  // even if fclose fails.
  h.open_files_.erase(it);
  if (std::fclose(f) != 0) return -1;
  return std::rename((final_name + ".part").c_str(), final_name.c_str()) == 0 ? 0 : -1;
}
LONG APIENTRY HostFwrite(PVOID buffer, ULONG size, ULONG count, FILE* f) {
  return static_cast<LONG>(std::fwrite(buffer, size, count, f));
}
LONG APIENTRY HostFread(PVOID buffer, ULONG size, ULONG count, FILE* f) {
  return static_cast<LONG>(std::fread(buffer, size, count, f));
}
LONG APIENTRY HostFgetc(FILE* f) { return std::fgetc(f); }
LONG APIENTRY HostFseek(FILE* f, LONG offset, LONG origin) { return std::fseek(f, offset, origin); }
LONG APIENTRY HostFtell(FILE* f) { return static_cast<LONG>(std::ftell(f)); }
void APIENTRY HostSetParm(PVOID p) { static_cast<PPIP_SERPARM>(p)->rc = PIP_SERPARM_NONE; }
void APIENTRY HostQueryParm(PVOID p) { static_cast<PPIP_SERPARM>(p)->rc = PIP_SERPARM_NONE; }
PVOID APIENTRY HostTransferWin(ULONG action, PVOID data) {
  return Host().TransferWin(action, static_cast<PPIP_XFER>(data));
}

std::string ModulePath(const std::string& module) {
  return std::string(MIRRAVANE_PLUGIN_DIR) + "/" + module + ".so";
}

}  // namespace

int Peer::Wait() {
  // A pid of 0 means never started or already collected, so a second call just repeats the stored
  // status.
  if (pid == 0) return status;
  int st = 0;
  for (std::int64_t end = NowMs() + 120 * 1000;;) {
    // Polling without blocking lets the loop check its time bound between tries.
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    if (NowMs() > end) {
      ADD_FAILURE() << "the far side did not end";
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once collected, the number may be reused by the system; clearing it keeps TearDown from
  // killing a stranger.
  pid = 0;
  status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return status;
}

std::string Peer::Errors() const { return ReadFile(errors_file); }

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The same seed gives the same bytes, so a test can regenerate the expected content instead of
// keeping it.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int> ChildPids() {
  std::vector<int> pids;
  // Linux lists children under the thread that started them, so every thread of the process is
  // looked at.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    int pid;
    while (in >> pid) pids.push_back(pid);
  }
  return pids;
}

ExtHostTest*& ExtHostTest::Current() {
  static ExtHostTest* current = nullptr;
  return current;
}

void ExtHostTest::SetUp() {
  HeadlessWindowTest::SetUp();
  char tmpl[] = "/tmp/exttest-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  down_ = dir_ + "/down";
  tmp_ = dir_ + "/tmp";
  peer_dir_ = dir_ + "/peer";
  for (const auto& d : {down_, tmp_, peer_dir_}) std::filesystem::create_directory(d);
  // Both variables are in place before a test can call Load, so the module and the programs it
  // starts see this test's profile and temporary folder.
  setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
  setenv("TMPDIR", tmp_.c_str(), 1);
  Current() = this;
  started_ms_ = NowMs();

  pps_.PipVersion = PIP_VERSION;
  pps_.hab = hab_;
  pps_.dlgHwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "frame", WS_VISIBLE, 0, 0, 640, 384,
                                      NULLHANDLE, HWND_TOP, 7, nullptr, nullptr);
  ASSERT_EQ(Os2PathFromLinux(dir_.c_str(), pps_.szUploadDir, CCHMAXPATH), NO_ERROR);
  ASSERT_EQ(Os2PathFromLinux(down_.c_str(), pps_.szDownloadDir, CCHMAXPATH), NO_ERROR);
  pps_.ioConPutChar = HostConPutChar;
  pps_.ioConPutData = HostConPutData;
  pps_.ioSerQueryAvail = HostQueryAvail;
  pps_.ioSerGetChar = HostGetChar;
  pps_.ioSerTimedGetChar = HostTimedGetChar;
  pps_.ioSerPutChar = HostPutChar;
  pps_.ioSerPutData = HostPutData;
  pps_.ioSerUngetData = HostUngetData;
  pps_.ioSerPutBrk = HostPutBrk;
  pps_.dlgErrorMsg = HostErrorMsg;
  pps_.dlgInfoMsg = HostInfoMsg;
  pps_.fopen = HostFopen;
  pps_.fclose = HostFclose;
  pps_.fseek = HostFseek;
  pps_.ftell = HostFtell;
  pps_.fwrite = HostFwrite;
  pps_.fread = HostFread;
  pps_.fgetc = HostFgetc;
  pps_.CoreLoop = HostCoreLoop;
  pps_.ioSerSetParm = HostSetParm;
  pps_.ioSerQueryParm = HostQueryParm;
  pps_.dlgTransferWin = HostTransferWin;
}

void ExtHostTest::TearDown() {
  // Cleanup comes first, while the module is loaded and its callbacks still find a current test.
  // Load blanks ppp_ before pipIntro, so a PlugPrivate that is set also shows that the entry
  // points are bound.
  if (hmod_ != 0 && ppp_.PlugPrivate != nullptr) e_.pipCleanup(&pps_, &ppp_);
  if (peer_.pid != 0) {
    kill(peer_.pid, SIGKILL);
    peer_.Wait();
  }
  if (line_ >= 0) close(line_);
  Current() = nullptr;
  HeadlessWindowTest::TearDown();
  if (hmod_ != 0) DosFreeModule(hmod_);
  unsetenv("USER_INI");
  unsetenv("TMPDIR");
  std::filesystem::remove_all(dir_);
}

// Overwrites hmod_ and ppp_, so an earlier module must have been cleaned up and freed before this
// is called again.
void ExtHostTest::Load(const std::string& module) {
  CHAR failed[256] = "";
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, ModulePath(module).c_str(), &hmod_), NO_ERROR)
      << failed;
  auto resolve = [&](ULONG ordinal, const char* name) {
    PFN by_ordinal = nullptr, by_name = nullptr;
    EXPECT_EQ(DosQueryProcAddr(hmod_, ordinal, nullptr, &by_ordinal), NO_ERROR) << name;
    EXPECT_EQ(DosQueryProcAddr(hmod_, 0, name, &by_name), NO_ERROR) << name;
    EXPECT_EQ(by_ordinal, by_name) << "ordinal " << ordinal << " is " << name;
    return reinterpret_cast<void (*)(void)>(by_ordinal);
  };
  e_.pipCustom = reinterpret_cast<PFNPIPCALL>(resolve(1, "pipCustom"));
  e_.pipSend = reinterpret_cast<PFNPIPXFER>(resolve(2, "pipSend"));
  e_.pipIntro = reinterpret_cast<PFNPIPCALL>(resolve(3, "pipIntro"));
  e_.pipSetup = reinterpret_cast<PFNPIPCALL>(resolve(4, "pipSetup"));
  e_.pipInit = reinterpret_cast<PFNPIPCALL>(resolve(5, "pipInit"));
  e_.pipReceive = reinterpret_cast<PFNPIPXFER>(resolve(6, "pipReceive"));
  e_.pipCleanup = reinterpret_cast<PFNPIPCALL>(resolve(7, "pipCleanup"));
  ppp_ = PIP_PLUG{};
  ppp_.hmPlugDll = hmod_;
  ASSERT_EQ(e_.pipIntro(&pps_, &ppp_), 0);
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
}

void ExtHostTest::StartPeer(const std::vector<std::string>& argv, const std::string& dir,
                            bool pty) {
  int sv[2];
  if (pty) {
    sv[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(sv[0], 0);
    ASSERT_EQ(grantpt(sv[0]), 0);
    ASSERT_EQ(unlockpt(sv[0]), 0);
    sv[1] = open(ptsname(sv[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(sv[1], 0);
    termios t{};
    ASSERT_EQ(tcgetattr(sv[1], &t), 0);
    // Raw mode turns off echo, line-end translation and signal characters, which would otherwise
    // change or swallow binary data.
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(sv[1], TCSANOW, &t), 0);
  } else {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  }
  if (line_ >= 0) close(line_);
  line_ = sv[0];
  // Without O_NONBLOCK, Pump would hang on an empty line and Write on a full one.
  fcntl(line_, F_SETFL, fcntl(line_, F_GETFL) | O_NONBLOCK);
  peer_.errors_file = dir_ + "/peer.err";
  int err = open(peer_.errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Everything opened here is close-on-exec, so the child keeps only these copies as its standard
  // streams.
  posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err, 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // If our copy of the far end stayed open, the line would never report that the far side had
  // closed it.
  close(sv[1]);
  close(err);
  ASSERT_EQ(rc, 0) << argv[0] << ": " << std::strerror(rc);
  peer_.pid = pid;
}

void ExtHostTest::Pump(bool wait, int ms) {
  if (line_ < 0) return;
  if (wait) {
    pollfd p{line_, POLLIN, 0};
    poll(&p, 1, ms);
  }
  std::uint8_t buf[8192];
  // At most 8 * 8192 = 65536 bytes a call, so a fast sender cannot hold control here.
  for (int i = 0; i < 8; i++) {
    ssize_t n = read(line_, buf, sizeof buf);
    // End of line, no data and an error all just stop the reading; what is already in rx_ stays.
    if (n <= 0) break;
    rx_.insert(rx_.end(), buf, buf + n);
    line_in_ += static_cast<std::uint64_t>(n);
  }
}

void ExtHostTest::Write(const void* data, std::size_t cb) {
  auto* p = static_cast<const std::uint8_t*>(data);
  // Taken before the block is split by partial writes, so it is the size the caller asked for.
  largest_write_ = std::max(largest_write_, cb);
  if (line_ < 0) return;
  while (cb > 0) {
    // A socket's writes must not raise SIGPIPE when the far side has gone; a pty's cannot.
    ssize_t n = send(line_, p, cb, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(line_, p, cb);
    if (n > 0) {
      p += n;
      cb -= static_cast<std::size_t>(n);
      line_out_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // the far side has gone: dropped
    pollfd fd{line_, POLLOUT | POLLIN, 0};
    poll(&fd, 1, 100);
    Pump(false, 0);
  }
}

PVOID ExtHostTest::TransferWin(ULONG action, PPIP_XFER px) {
  if (action == PIP_TW_OPEN) ++win_.opens;
  if (action == PIP_TW_CLOSE) ++win_.closes;
  if (action == PIP_TW_UPDATE) ++win_.updates;
  if (px != nullptr) {
    EXPECT_EQ(px->cb, sizeof(PIP_XFER));
    win_.last = *px;
    win_.most_bytes = std::max(win_.most_bytes, px->ulBytes);
    win_.most_total = std::max(win_.most_total, px->ulTotal);
    // Only a change of name is recorded: updates showing a, a, b, a give a, b, a, and empty names
    // are skipped.
    if (px->szFile[0] != '\0' && (win_.files.empty() || win_.files.back() != px->szFile))
      win_.files.push_back(px->szFile);
  }
  Pump(false, 0);
  // Null is the Cancel answer and is given only to an update; once win_.cancelled is set, every
  // later update gets it too.
  if (action == PIP_TW_UPDATE) {
    if (!win_.cancelled && cancel_when_ && cancel_when_(*this)) win_.cancelled = true;
    if (!win_.cancelled && NowMs() - started_ms_ > kHangBoundMs) {
      ADD_FAILURE() << "the transfer did not end: cancelled by the test";
      win_.cancelled = true;
    }
    if (win_.cancelled) return nullptr;
  }
  return &win_;
}

LONG ExtHostTest::Send(const std::vector<std::string>& files, bool as_list) {
  std::vector<std::string> names;
  for (const auto& f : files) {
    CHAR name[CCHMAXPATH];
    EXPECT_EQ(Os2PathFromLinux(f.c_str(), name, sizeof name), NO_ERROR) << f;
    names.push_back(name);
  }
  std::vector<PSZ> list;
  // Pointers are taken only once names is complete, because a growing vector moves its strings and
  // could leave earlier pointers dangling.
  for (auto& n : names) list.push_back(n.data());
  list.push_back(nullptr);
  started_ms_ = NowMs();
  return e_.pipSend(&pps_, &ppp_, list[0], as_list ? list.data() : nullptr);
}

LONG ExtHostTest::Receive(const char* path) {
  started_ms_ = NowMs();
  std::string p = path ? path : "";
  LONG rc = e_.pipReceive(&pps_, &ppp_, path ? p.data() : nullptr, nullptr);
  // A stream still open is not kept, as the host does.
  for (auto& [f, name] : open_files_) {
    std::fclose(f);
    std::remove((name + ".part").c_str());
  }
  open_files_.clear();
  return rc;
}

}  // namespace exttest
