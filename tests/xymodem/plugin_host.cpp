// plugin_host.cpp - the test host's services over a socketpair and plain files.
//
// The services are plain functions without a user pointer, so they reach the running test
// through PluginHostTest::Current(), set for the test's duration.
#include "plugin_host.h"

#include <os2ext.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace xytest {
namespace {

// Plays the host for a loaded plug-in module: it supplies the line, file, message and transfer
// window services and records what the plug-in does with them in log_. SetUp loads the module,
// resolves its entry points, publishes the fixture through Current() and fills the service table.
// From then on each service finds the fixture through H(), which needs Current() to be set. Input
// passes through one buffer that the three reading services share, while output goes straight to
// the descriptor. TearDown undoes this, with the plug-in's own cleanup coming first.
PluginHostTest& H() { return *PluginHostTest::Current(); }

// Returns a byte as 0 to 255, or 256 when none came: timeout, error and end of line look the same
// to the plug-in. The descriptor is read when the buffer is used up, so ms limits the wait for a
// new chunk and buffered bytes come at once.
LONG APIENTRY TimedGetChar(ULONG ms) {
  PluginHostTest& h = H();
  if (h.pos_ < h.have_) return h.buf_[h.pos_++];
  pollfd p{h.fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(ms)) <= 0) return 256;
  ssize_t n = read(h.fd_, h.buf_, sizeof h.buf_);
  if (n <= 0) return 256;
  h.have_ = static_cast<std::size_t>(n);
  h.pos_ = 1;
  return h.buf_[0];
}

// Never touches the descriptor: it hands out what TimedGetChar has already read ahead, else 256.
LONG APIENTRY GetChar() {
  PluginHostTest& h = H();
  return h.pos_ < h.have_ ? h.buf_[h.pos_++] : 256;
}
// Counts the buffered bytes alone; those still waiting in the socket are not included.
LONG APIENTRY QueryAvail() { return static_cast<LONG>(H().have_ - H().pos_); }

void APIENTRY PutData(PVOID data, ULONG cb) {
  PluginHostTest& h = H();
  const char* p = static_cast<const char*>(data);
  // Logged before the write, so log_.sent shows what the plug-in put out even if the other side
  // has already gone.
  h.log_.sent.append(p, cb);
  while (cb > 0) {
    ssize_t n = write(h.fd_, p, cb);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    // A write may take just part of the data, so the loop goes on with the rest.
    p += n;
    cb -= static_cast<ULONG>(n);
  }
}
void APIENTRY PutChar(CHAR c) { PutData(&c, 1); }
void APIENTRY CoreLoop() {}
void APIENTRY ErrorMsg(PSZ text) { H().log_.errors.push_back(text != nullptr ? text : ""); }
void APIENTRY InfoMsg(PSZ text) { H().log_.infos.push_back(text != nullptr ? text : ""); }

FILE* APIENTRY Fopen(PCSZ name, PCSZ mode, LONG size) {
  PluginHostTest& h = H();
  if (std::strcmp(mode, "rb") == 0) {
    h.log_.opens.push_back(std::string("rb ") + name);
    char linux_name[PATH_MAX];
    if (Os2PathToLinux(name, linux_name, sizeof linux_name) != NO_ERROR) return nullptr;
    return std::fopen(linux_name, "rb");
  }
  if (std::strcmp(mode, "wb") == 0) {
    h.log_.opens.push_back(std::string("wb ") + name + " " + std::to_string(size));
    std::string base = name;
    std::size_t slash = base.find_last_of("/\\");
    // Any folder in the name is cut off, so the file lands directly in download_; the log and
    // hf.name keep the name as it was given.
    if (slash != std::string::npos) base = base.substr(slash + 1);
    FILE* f = std::fopen((h.download_ + "/" + base + ".part").c_str(), "wb");
    if (f == nullptr) return nullptr;
    HostFile hf;
    hf.name = name;
    hf.announced = size;
    hf.stream = f;
    h.log_.received.push_back(hf);
    return f;
  }
  errno = EINVAL;
  return nullptr;
}

// Closed entries are skipped because the C library may give a later fopen the same FILE address.
// The pointer is good until the next "wb" open, which may move the vector's elements.
HostFile* Received(FILE* f) {
  for (HostFile& hf : H().log_.received)
    if (hf.stream == f && !hf.closed) return &hf;
  return nullptr;
}

// Accepts streams opened through "wb" and still open; anything else writes 0 items. The data is
// also kept in memory, so tests can compare it without reading the .part file.
LONG APIENTRY Fwrite(PVOID data, ULONG size, ULONG count, FILE* f) {
  HostFile* hf = Received(f);
  if (hf == nullptr) return 0;
  hf->data.append(static_cast<const char*>(data), static_cast<std::size_t>(size) * count);
  return static_cast<LONG>(std::fwrite(data, size, count, f));
}
LONG APIENTRY Fread(PVOID data, ULONG size, ULONG count, FILE* f) {
  return static_cast<LONG>(std::fread(data, size, count, f));
}
LONG APIENTRY Fclose(FILE* f) {
  if (f == nullptr) return -1;
  HostFile* hf = Received(f);
  // This mark is how tests tell a file the plug-in kept from one it left open.
  if (hf != nullptr) hf->closed = true;
  return std::fclose(f) == 0 ? 0 : -1;
}
LONG APIENTRY Fseek(FILE* f, LONG offset, LONG origin) {
  return std::fseek(f, offset, origin) == 0 ? 0 : -1;
}
LONG APIENTRY Ftell(FILE* f) { return static_cast<LONG>(std::ftell(f)); }
LONG APIENTRY Fgetc(FILE* f) { return std::fgetc(f); }

PVOID APIENTRY TransferWin(ULONG action, PVOID data) {
  PluginHostTest& h = H();
  const PIP_XFER* px = static_cast<const PIP_XFER*>(data);
  // Only its address matters, as a window handle that is not null.
  static int token;
  switch (action) {
    case PIP_TW_OPEN:
      ++h.log_.tw_open;
      return h.open_window_ ? &token : nullptr;
    case PIP_TW_UPDATE:
      h.log_.updates.push_back(*px);
      // The update is logged before the count is checked: with cancel_after_ at 3, updates 1 to 3
      // return the token and the fourth, though recorded, returns null.
      if (h.cancel_after_ >= 0 && static_cast<int>(h.log_.updates.size()) > h.cancel_after_)
        return nullptr;
      return &token;
    case PIP_TW_CLOSE:
      ++h.log_.tw_close;
      if (px != nullptr) h.log_.closed = *px;
      return nullptr;
  }
  return nullptr;
}

}  // namespace

PluginHostTest*& PluginHostTest::Current() {
  static PluginHostTest* current = nullptr;
  return current;
}

void PluginHostTest::SetUp() {
  HeadlessWindowTest::SetUp();
  char tmpl[] = "/tmp/xyplugin-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  download_ = dir_ + "/down";
  std::filesystem::create_directory(download_);
  // Gives the test a user profile in its own folder, so stored settings do not carry over between
  // tests.
  setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);

  CHAR failed[256] = "";
  std::string path = std::string(MIRRAVANE_PLUGIN_DIR) + "/" + module_ + ".so";
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &hmod_), NO_ERROR) << failed;
  // Looks each entry point up by ordinal and by name and expects the same address, so a shifted
  // export table shows up here.
  auto resolve = [&](ULONG ordinal, const char* name) {
    PFN by_ordinal = nullptr, by_name = nullptr;
    EXPECT_EQ(DosQueryProcAddr(hmod_, ordinal, nullptr, &by_ordinal), NO_ERROR) << name;
    EXPECT_EQ(DosQueryProcAddr(hmod_, 0, name, &by_name), NO_ERROR) << name;
    EXPECT_EQ(by_ordinal, by_name) << "ordinal " << ordinal << " is " << name;
    return reinterpret_cast<void (*)(void)>(by_ordinal);
  };
  pipCustom = reinterpret_cast<PFNPIPCALL>(resolve(1, "pipCustom"));
  pipSend = reinterpret_cast<PFNPIPXFER>(resolve(2, "pipSend"));
  pipIntro = reinterpret_cast<PFNPIPCALL>(resolve(3, "pipIntro"));
  pipSetup = reinterpret_cast<PFNPIPCALL>(resolve(4, "pipSetup"));
  pipInit = reinterpret_cast<PFNPIPCALL>(resolve(5, "pipInit"));
  pipReceive = reinterpret_cast<PFNPIPXFER>(resolve(6, "pipReceive"));
  pipCleanup = reinterpret_cast<PFNPIPCALL>(resolve(7, "pipCleanup"));

  // Must come before the plug-in is called, since every service that uses H() dereferences this
  // pointer.
  Current() = this;
  pps_.PipVersion = PIP_VERSION;
  Os2PathFromLinux(download_.c_str(), pps_.szDownloadDir, sizeof pps_.szDownloadDir);
  std::memcpy(pps_.szUploadDir, pps_.szDownloadDir, sizeof pps_.szUploadDir);
  pps_.ioSerTimedGetChar = TimedGetChar;
  pps_.ioSerGetChar = GetChar;
  pps_.ioSerQueryAvail = QueryAvail;
  pps_.ioSerPutData = PutData;
  pps_.ioSerPutChar = PutChar;
  pps_.CoreLoop = CoreLoop;
  pps_.dlgErrorMsg = ErrorMsg;
  pps_.dlgInfoMsg = InfoMsg;
  pps_.fopen = Fopen;
  pps_.fclose = Fclose;
  pps_.fwrite = Fwrite;
  pps_.fread = Fread;
  pps_.fseek = Fseek;
  pps_.ftell = Ftell;
  pps_.fgetc = Fgetc;
  pps_.dlgTransferWin = TransferWin;
  ppp_.hmPlugDll = hmod_;
  NewLine();
}

void PluginHostTest::NewLine() {
  if (fd_ >= 0) close(fd_);
  if (peer_fd_ >= 0) close(peer_fd_);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  fd_ = fds[0];
  peer_fd_ = fds[1];
  // Bytes left over from the former line must not be read as input from the new one.
  have_ = pos_ = 0;
}

void PluginHostTest::TearDown() {
  // Runs while the module is still loaded and Current() still set, as the plug-in's code is needed
  // and may call the services. A null PlugPrivate means there is nothing to release.
  if (ppp_.PlugPrivate != nullptr) pipCleanup(&pps_, &ppp_);
  for (HostFile& hf : log_.received)
    if (!hf.closed) std::fclose(hf.stream);  // what the host drops
  if (fd_ >= 0) close(fd_);
  if (peer_fd_ >= 0) close(peer_fd_);
  Current() = nullptr;
  if (hmod_ != 0) DosFreeModule(hmod_);
  unsetenv("USER_INI");
  std::filesystem::remove_all(dir_);
  HeadlessWindowTest::TearDown();
}

void PluginHostTest::WithWindows() {
  pps_.hab = hab_;
  pps_.dlgHwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "frame", WS_VISIBLE, 0, 0, 640, 384,
                                      NULLHANDLE, HWND_TOP, 7, nullptr, nullptr);
}

std::string PluginHostTest::Os2Name(const std::string& linux_path) const {
  CHAR name[CCHMAXPATH] = "";
  EXPECT_EQ(Os2PathFromLinux(linux_path.c_str(), name, sizeof name), NO_ERROR);
  return name;
}

}  // namespace xytest
