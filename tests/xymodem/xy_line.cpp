// xy_line.cpp - descriptor line, memory files and child programs for the engine's tests.
//
// A read that finds the other end gone (EIO from a pty whose child closed its slave, 0 from a
// socket) is the line's end, XY_ABORT; a write blocks in poll until the other side reads.
#include "xy_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace xytest {
namespace {

// Serves bytes from buf until it runs out, and only then polls for up to ms and refills it: a
// burst of 300 bytes costs one read here, and the next 299 calls touch no descriptor.
LONG FdGet(void* user, ULONG ms) {
  FdLine* l = static_cast<FdLine*>(user);
  if (l->pos < l->have) return l->buf[l->pos++];
  pollfd p{l->fd, POLLIN, 0};
  int r = poll(&p, 1, static_cast<int>(ms));
  if (r == 0) return XY_TIMEOUT;
  // An interrupted poll counts as a timeout, so XY_TIMEOUT can come back before ms has passed.
  if (r < 0) return errno == EINTR ? XY_TIMEOUT : XY_ABORT;
  if (getenv("XYDEBUG") && (p.revents & ~POLLIN)) fprintf(stderr, "revents %x\n", p.revents);
  ssize_t n = read(l->fd, l->buf, sizeof l->buf);
  // A pty whose child wrote its last bytes and exited may report the hang-up before the
  // kernel has moved those bytes to the master's side: look again a few times.
  for (int again = 0; n < 0 && errno == EIO && again < 5; again++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = read(l->fd, l->buf, sizeof l->buf);
  }
  if (n <= 0) {
    if (getenv("XYDEBUG")) fprintf(stderr, "read %zd errno %d\n", n, errno);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return XY_TIMEOUT;
    return XY_ABORT;
  }
  l->have = static_cast<std::size_t>(n);
  // Byte 0 is handed out below, so the next call starts at 1. buf is unsigned, which makes 0xFF
  // return as 255 and not as -1.
  l->pos = 1;
  return l->buf[0];
}

// Loops because write may take only part: if 1000 of 1029 bytes go out, data moves on and 29
// remain. It returns nothing, so a dead line shows up only in FdGet. The copy in sent is made
// first and may hold bytes that never left.
void FdPut(void* user, const BYTE* data, ULONG cb) {
  FdLine* l = static_cast<FdLine*>(user);
  if (l->keep_sent) l->sent.append(reinterpret_cast<const char*>(data), cb);
  while (cb > 0) {
    ssize_t n = write(l->fd, data, cb);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{l->fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;  // the other end is gone
    }
    data += n;
    cb -= static_cast<ULONG>(n);
  }
}

BOOL FdProgress(void* user, const XY_PROGRESS* pxp) {
  FdLine* l = static_cast<FdLine*>(user);
  ++l->reports;
  // An empty std::function throws when called, hence the test before the call.
  return !l->on_progress || l->on_progress(*pxp) ? TRUE : FALSE;
}

ULONG SteadyNow(void*) {
  using namespace std::chrono;
  return static_cast<ULONG>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Moves next past the file it hands out, so MemRead finds the current one at next - 1. At the end
// of the list it returns FALSE and leaves pfi as it was.
BOOL MemNext(void* user, XY_FILE_INFO* pfi) {
  MemFiles* m = static_cast<MemFiles*>(user);
  if (m->next >= m->to_send.size()) return FALSE;
  const MemFile& f = m->to_send[m->next++];
  std::memset(pfi, 0, sizeof *pfi);
  std::snprintf(pfi->szName, sizeof pfi->szName, "%s", f.name.c_str());
  pfi->size = f.size == -2 ? static_cast<LONG>(f.data.size()) : static_cast<LONG>(f.size);
  pfi->mtime = 0x5F000000;
  m->read_pos = 0;
  return TRUE;
}

// Needs a successful MemNext first. With 300 bytes of data and cb at 128, calls return 128, 128,
// 44 and then 0 for the end.
LONG MemRead(void* user, BYTE* data, ULONG cb) {
  MemFiles* m = static_cast<MemFiles*>(user);
  const std::string& d = m->to_send[m->next - 1].data;
  std::size_t n = std::min<std::size_t>(cb, d.size() - m->read_pos);
  std::memcpy(data, d.data() + m->read_pos, n);
  m->read_pos += n;
  return static_cast<LONG>(n);
}

ULONG MemCreate(void* user, const XY_FILE_INFO* pfi) {
  MemFiles* m = static_cast<MemFiles*>(user);
  if (m->create_result == XY_CREATE_FAIL) {
    std::snprintf(m->xf.szWhy, sizeof m->xf.szWhy, "%.40s: cannot be created", pfi->szName);
    return XY_CREATE_FAIL;
  }
  if (m->create_result == XY_CREATE_SKIP) return XY_CREATE_SKIP;
  // An entry is added only when the file is accepted, so back() is the file that MemWrite and
  // MemFinish work on.
  m->received.emplace_back();
  m->received.back().info = *pfi;
  return XY_CREATE_OK;
}

BOOL MemWrite(void* user, const BYTE* data, ULONG cb) {
  MemFiles* m = static_cast<MemFiles*>(user);
  m->received.back().data.append(reinterpret_cast<const char*>(data), cb);
  return TRUE;
}

BOOL MemFinish(void* user, BOOL whole) {
  MemFiles* m = static_cast<MemFiles*>(user);
  // Both directions end here. A next above 0 means files were handed out for sending, so one
  // MemFiles should serve one direction only.
  if (m->received.empty() || m->next > 0) {
    m->sent_whole.push_back(whole != FALSE);
    return TRUE;
  }
  m->received.back().finished = true;
  m->received.back().whole = whole != FALSE;
  return TRUE;
}

}  // namespace

// io keeps a pointer to this object, which must therefore stay in place while io is used. The
// descriptor is not closed here or later; it stays the caller's.
FdLine::FdLine(int fd_in) : fd(fd_in) {
  io.user = this;
  io.get = FdGet;
  io.put = FdPut;
  io.progress = FdProgress;
  io.now = SteadyNow;
}

MemFiles::MemFiles() {
  std::memset(&xf, 0, sizeof xf);
  xf.user = this;
  xf.next = MemNext;
  xf.read = MemRead;
  xf.create = MemCreate;
  xf.write = MemWrite;
  xf.finish = MemFinish;
}

bool OpenRawPty(int* master, int* slave) {
  termios t{};
  cfmakeraw(&t);
  t.c_cflag |= CREAD | CLOCAL;
  // A speed, so a program that restores these settings as it exits (lrzsz does) does not set
  // B0, which hangs the line up and throws away what it wrote last.
  cfsetspeed(&t, B115200);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (openpty(master, slave, nullptr, &t, nullptr) != 0) return false;
  // Close-on-exec keeps stray copies of either end out of the child. A slave left open anywhere,
  // the parent's included, would hold back the EIO that FdGet takes as the end.
  fcntl(*master, F_SETFD, FD_CLOEXEC);
  fcntl(*slave, F_SETFD, FD_CLOEXEC);
  return true;
}

void Spawn(Child* child, const std::vector<std::string>& argv, int fd, const std::string& dir,
           const std::string& err_log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Opened before the fork, so a relative err_log is resolved in the parent's folder, not in dir.
  int err = open(err_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    // Copies made by dup2 lose close-on-exec, so they survive execv while fd itself closes.
    dup2(fd, 0);
    dup2(fd, 1);
    if (err >= 0) dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  if (err >= 0) close(err);
  // A failed fork leaves -1 here, which Wait answers with -1 at once.
  child->pid = pid;
}

int Child::Wait(int timeout_s) {
  if (pid <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // Once reaped, the number may be reused by another process; -1 stops the destructor from
      // killing that one.
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      pid = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Child::~Child() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
  }
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  // XMODEM pads its last block with 0x1A, so data ending in that byte could not be told from
  // padding.
  if (!s.empty() && static_cast<unsigned char>(s.back()) == 0x1A) s.back() = 'x';
  return s;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of this statement, so a child started next sees the
  // data.
  std::ofstream(path, std::ios::binary) << data;
}

}  // namespace xytest
