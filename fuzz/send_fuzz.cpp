// send_fuzz.cpp - the plug-in's upload engine (pipSend) on arbitrary files and received bytes.
//
// The plug-in's source runs in the real window system on the headless backend; this file is
// the recording host. The input gives the file name, the file's bytes, the received bytes, the
// settings, how fast received bytes arrive, a pass that presses Cancel; sleeping goes through
// the sleep hook. Expected: ioSerPutChar got the file with LF as CR (up to Cancel), one pause
// per byte, the window showing name and count, echo the received bytes in order as far as they
// had arrived by the last drain, and no window of the upload left afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <headless.h>
#include <os2ext.h>
#include <present.h>

#include "../plugins/ascii/pipascii.cpp"
#include "fuzz_check.h"

namespace {

constexpr ULONG kNever = 0xFFFFFFFFu;

// One upload as the host sees it.
struct Host {
  // Set up from the input.
  std::string path;
  std::string file;
  std::string received;
  std::size_t chunk = 1;       // received bytes that arrive before each pass
  ULONG cancel_at = kNever;    // the pass whose CoreLoop presses Cancel
  bool spurious = false;       // avail says 1 once per drain when nothing waits; getc gives 256
  bool negative_idle = false;  // avail says -1 instead of 0 when nothing waits
  bool fopen_fails = false;

  // Recorded.
  std::size_t file_at = 0;
  ULONG passes = 0;
  std::size_t arrived = 0;   // received bytes available so far
  std::size_t consumed = 0;  // taken with ioSerGetChar
  std::size_t arrived_at_last_put = 0;
  bool lied = false;
  std::string sent;
  std::string screen;
  std::vector<ULONG> sleeps;
  bool opened = false, closed = false;
};

Host*& Current() {
  static Host* host = nullptr;
  return host;
}

ssize_t ReadFile(void* cookie, char* buf, size_t size) {
  Host& h = *static_cast<Host*>(cookie);
  std::size_t n = std::min(size, h.file.size() - h.file_at);
  std::copy_n(h.file.data() + h.file_at, n, buf);
  h.file_at += n;
  return static_cast<ssize_t>(n);
}

std::string Field(HWND dlg, ULONG id) {
  char buf[1024] = "";
  WinQueryDlgItemText(dlg, id, sizeof buf, buf);
  return buf;
}

void APIENTRY HostCoreLoop() {
  Host& h = *Current();
  HWND transfer = WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER);
  FUZZ_CHECK(transfer != NULLHANDLE, "the transfer window is up while the loop runs");
  // The count shows the bytes sent before this pass, counted from 0 after the first.
  FUZZ_CHECK(Field(transfer, TXT_COUNT) == (h.passes == 0 ? "-" : std::to_string(h.passes - 1)),
             "the transfer window counts");
  FUZZ_CHECK(Field(transfer, TXT_FILENAME) == h.path, "the transfer window names the file");
  h.arrived = std::min(h.received.size(), h.arrived + h.chunk);
  if (h.passes == h.cancel_at)
    WinSendMsg(transfer, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  ++h.passes;
}

FILE* APIENTRY HostFopen(PCSZ name, PCSZ mode, LONG reserved) {
  Host& h = *Current();
  FUZZ_CHECK(h.path == name, "the file asked for is opened");
  FUZZ_CHECK(std::string(mode) == "r" && reserved == 0, "opened for reading as text");
  FUZZ_CHECK(!h.opened, "opened once");
  h.opened = true;
  if (h.fopen_fails) return nullptr;
  return fopencookie(&h, "r", cookie_io_functions_t{ReadFile, nullptr, nullptr, nullptr});
}

LONG APIENTRY HostFgetc(FILE* f) { return std::fgetc(f); }

LONG APIENTRY HostFclose(FILE* f) {
  Current()->closed = true;
  return std::fclose(f);
}

void APIENTRY HostPut(CHAR c) {
  Host& h = *Current();
  h.sent += c;
  h.arrived_at_last_put = h.arrived;
  h.lied = false;
}

LONG APIENTRY HostAvail() {
  Host& h = *Current();
  if (h.consumed < h.arrived) return static_cast<LONG>(h.arrived - h.consumed);
  if (h.spurious && !h.lied) {
    h.lied = true;
    return 1;
  }
  return h.negative_idle ? -1 : 0;
}

LONG APIENTRY HostGetc() {
  Host& h = *Current();
  if (h.consumed >= h.arrived) return 256;
  return static_cast<unsigned char>(h.received[h.consumed++]);
}

void APIENTRY HostCon(CHAR c) { Current()->screen += c; }

void HostSleep(ULONG ms, void*) { Current()->sleeps.push_back(ms); }

// The process-long part: the thread's queue, the headless screen, the host's frame.
struct Session {
  Session() : scope(driver) {
    driver.SetFailureHandler([](const std::string& message) {
      std::fprintf(stderr, "headless driver: %s\n", message.c_str());
      std::abort();
    });
    hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "host", WS_VISIBLE, 0, 0, 640, 480, NULLHANDLE,
                            HWND_TOP, 7, nullptr, nullptr);
    FUZZ_CHECK(frame != NULLHANDLE, "the host's frame");
    Os2SetSleepHook(HostSleep, nullptr);
  }
  os2::headless::Driver driver;
  os2::present::ScopedBackend scope;
  HAB hab = 0;
  HWND frame = NULLHANDLE;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Session session;
  FuzzedDataProvider in(data, size);

  Host h;
  TRANSFER_PARM parm{};
  parm.delay = in.ConsumeIntegral<LONG>();
  const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
  parm.show_echo = (flags & 1) != 0 ? (flags & 2 ? 1 : 0x10000) : 0;  // any non-zero is on
  h.spurious = (flags & 4) != 0;
  h.negative_idle = (flags & 8) != 0;
  h.fopen_fails = (flags & 0xF0) == 0xF0;
  h.chunk = in.ConsumeIntegralInRange<std::size_t>(0, 16);
  const std::uint16_t cancel = in.ConsumeIntegral<std::uint16_t>();
  h.cancel_at = cancel >= 0x8000 ? kNever : cancel;
  h.path = in.ConsumeRandomLengthString(CCHMAXPATH - 1);
  h.path.resize(std::strlen(h.path.c_str()));
  if (h.path.empty()) h.path = "C:\\fuzz\\upload.txt";
  h.file = in.ConsumeRandomLengthString(4096);
  h.received = in.ConsumeRemainingBytesAsString();
  Current() = &h;

  PIP_SOCKET pps{};
  pps.PipVersion = PIP_VERSION;
  pps.hab = session.hab;
  pps.dlgHwndFrame = session.frame;
  pps.CoreLoop = HostCoreLoop;
  pps.fopen = HostFopen;
  pps.fgetc = HostFgetc;
  pps.fclose = HostFclose;
  pps.ioSerPutChar = HostPut;
  pps.ioSerQueryAvail = HostAvail;
  pps.ioSerGetChar = HostGetc;
  pps.ioConPutChar = HostCon;
  PIP_PLUG ppp{};
  ppp.hmPlugDll = 0;  // this program carries the plug-in's dialog templates
  ppp.PlugPrivate = &parm;
  std::string path = h.path;  // the plug-in's copy: it must not change the host's

  const LONG rc = pipSend(&pps, &ppp, path.data(), nullptr);

  FUZZ_CHECK(path == h.path, "the name passed in is left as it was");
  FUZZ_CHECK(h.opened, "the file is opened");
  FUZZ_CHECK(rc == (h.fopen_fails ? 1 : 0), "success exactly when the file opened");
  FUZZ_CHECK(h.closed == !h.fopen_fails, "an opened file is closed");
  std::string expected = h.file.substr(0, std::min<std::size_t>(h.file.size(), h.cancel_at));
  if (h.fopen_fails) expected.clear();
  std::replace(expected.begin(), expected.end(), '\n', '\r');
  FUZZ_CHECK(h.sent == expected, "the file with LF as CR, up to Cancel");
  const ULONG pause = parm.delay > 0 ? static_cast<ULONG>(parm.delay) : 0;
  FUZZ_CHECK(h.sleeps == std::vector<ULONG>(h.sent.size(), pause), "one pause per byte");
  if (parm.show_echo) {
    FUZZ_CHECK(h.consumed == h.arrived_at_last_put, "echo drains what had arrived");
    FUZZ_CHECK(h.screen == h.received.substr(0, h.consumed), "echo shows the bytes in order");
  } else {
    FUZZ_CHECK(h.consumed == 0 && h.screen.empty(), "no echo, nothing read");
  }

  QMSG q;
  for (int i = 0; i < 100000 && WinPeekMsg(session.hab, &q, NULLHANDLE, 0, 0, PM_REMOVE); ++i)
    WinDispatchMsg(session.hab, &q);
  FUZZ_CHECK(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER) == NULLHANDLE, "the window is gone");
  FUZZ_CHECK(WinQueryWindow(HWND_DESKTOP, QW_TOP) == session.frame &&
                 WinQueryWindow(session.frame, QW_NEXT) == NULLHANDLE,
             "only the host's frame is left");
  Current() = nullptr;
  return 0;
}
