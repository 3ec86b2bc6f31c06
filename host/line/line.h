// line.h - the host's connection to the remote side: one interface for every kind of line.
//
// A line is a byte pipe with a pollable descriptor: the host polls Fd() for input, calls Read()
// without blocking, and writes with Write()/WriteByte(), which wait while the line is full and
// never drop a byte. Every call returns a LineIo; a line that ended (peer closed, device gone)
// says so there, and Explain() turns it into one line for the user. Nothing here prints or exits.
// A line is used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirravane {

class SysIo;

enum class Parity { kNone, kEven, kOdd, kMark, kSpace };
enum class FlowControl { kNone, kRtsCts, kXonXoff };

// Speed and framing of a serial device; the other lines ignore them.
struct LineSettings {
  std::uint32_t baud = 115200;
  int data_bits = 8;  // 5..8
  Parity parity = Parity::kNone;
  int stop_bits = 1;  // 1 or 2
  FlowControl flow = FlowControl::kNone;
  bool operator==(const LineSettings&) const = default;
};

enum class LineKind { kSim, kDevice, kPty, kTcp, kExec };
// What a kTcp line speaks: raw bytes (tcp:), telnet (telnet:), or telnet with the serial port's
// settings over it (rfc2217:, RFC 2217).
enum class TcpProtocol { kRaw, kTelnet, kRfc2217 };

// How the built-in simulated device behaves (sim:fifo=16,char=0.2ms,line=40ms,prompt=>>> ).
// The defaults are the plain echoing device: no input limit, no time per character or line.
struct SimSettings {
  std::size_t fifo = 0;  // input buffer in bytes; what arrives while it is full is dropped
                         // and counted (0: unbounded, nothing is ever dropped)
  double char_ms = 0;    // time the device takes for each character it processes
  double line_ms = 0;    // time it takes after each line end, taking nothing in meanwhile
  std::string prompt;    // sent after each line, once the line is processed ("" for none)
  bool operator==(const SimSettings&) const = default;
};

// What the user named on the command line, parsed; OpenLine() makes it a line.
struct LineChoice {
  LineKind kind = LineKind::kSim;
  std::string path;                          // kDevice: the device file
  std::string host;                          // kTcp: name or address, without IPv6 brackets
  std::string port;                          // kTcp: 1..65535, digits
  TcpProtocol protocol = TcpProtocol::kRaw;  // kTcp
  std::string command;    // kExec: run by /bin/sh -c (as "exec COMMAND" when it is simple)
  bool exec_raw = false;  // kExec: exec-raw:, a raw pty (byte for byte) instead of a terminal
  SimSettings sim;        // kSim
  LineSettings settings;  // kDevice; rfc2217: sent to the server at connect
  std::optional<bool> dtr, rts;  // kDevice, rfc2217: raised (true) or dropped at open; unset:
                                 // as found. OpenLine refuses them for the other kinds.
};

// Whether the line is a serial port whose speed, framing and modem lines can be set: a device,
// or a port served over RFC 2217.
inline bool HasSerialPort(const LineChoice& choice) {
  return choice.kind == LineKind::kDevice ||
         (choice.kind == LineKind::kTcp && choice.protocol == TcpProtocol::kRfc2217);
}
// Whether a line that ended may come back and is waited for: a device plugged in again, a
// telnet or RFC 2217 server restarted. A raw TCP connection or a program ends for good.
inline bool MayComeBack(const LineChoice& choice) {
  return choice.kind == LineKind::kDevice ||
         (choice.kind == LineKind::kTcp && choice.protocol != TcpProtocol::kRaw);
}

// The modem control lines of a serial device, as TIOCMGET reports them.
struct ModemLines {
  bool dtr = false, rts = false;                          // ours, as set
  bool cts = false, dsr = false, cd = false, ri = false;  // the device's
  bool operator==(const ModemLines&) const = default;
};
enum class ModemLine { kDtr, kRts };

enum class LineStatus {
  kOk,           // count bytes moved (a Read of 0 bytes: nothing waiting now)
  kTimedOut,     // Write: no progress within the stall time; count bytes went out, retry the rest
  kClosed,       // the other side went away: EOF, hangup, reset, device gone; the line is over
  kFailed,       // any other error (error holds errno); the line is over
  kUnsupported,  // the line has no such operation (a break on a TCP connection)
};

struct LineIo {
  std::size_t count = 0;
  LineStatus status = LineStatus::kOk;
  int error = 0;  // the errno behind kClosed/kFailed; 0 for an orderly end of file
  bool ok() const { return status == LineStatus::kOk; }
  bool ended() const { return status == LineStatus::kClosed || status == LineStatus::kFailed; }
};

class Line {
 public:
  static constexpr int kWaitForever = -1;

  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Readable (POLLIN) when Read() has something to return; valid for the line's lifetime.
  virtual int Fd() const = 0;
  // Never blocks: kOk with count 0 means nothing is waiting.
  virtual LineIo Read(std::span<std::byte> buffer) = 0;
  // Sends all of data, waiting while the line is full. stall_ms bounds each wait without
  // progress (kWaitForever: no bound); on kTimedOut, count says how much went out.
  LineIo Write(std::span<const std::byte> data, int stall_ms = kWaitForever) {
    return DoWrite(data, stall_ms);
  }
  LineIo WriteByte(std::uint8_t byte, int stall_ms = kWaitForever);
  // Sends a break (a device only; the others answer kUnsupported).
  virtual LineIo SendBreak();
  // Changes speed and framing while open (a device only); false with a message otherwise.
  virtual bool Configure(const LineSettings& settings, std::string* error);
  // The speed and framing in use (a device; the others answer LineSettings{}).
  virtual LineSettings Settings() const { return {}; }
  // Raises or drops DTR or RTS (a device only); false with a message otherwise.
  virtual bool SetModemLine(ModemLine which, bool on, std::string* error);
  // The modem lines where the device reports them; nullopt for lines that have none and for
  // devices that cannot tell (a pty).
  virtual std::optional<ModemLines> QueryModemLines() const { return std::nullopt; }
  // Tells the remote program its terminal's size (exec: lines; the others ignore it).
  virtual void SetWindowSize(int rows, int cols) {
    (void)rows;
    (void)cols;
  }
  // Whether another program has the far end open (a pty line: its slave); true for the rest.
  virtual bool PeerAttached() const { return true; }
  // From now on, the peer that is attached leaving ends the line: writes answer kClosed (a pty
  // line, for an upload whose reader went away; an exec: line whose program ended; lines
  // without a peer of their own ignore it). An exec: line then tells its program's end only
  // when it is read or written: Fd() does not wake for it, so the caller reads in slices.
  virtual void EndWhenPeerLeaves() {}
  // Bytes written that the peer has not read yet, where the line can tell (a new pty, an exec:
  // line during an upload: they are lost when the line closes); 0 elsewhere.
  virtual std::size_t UnreadByPeer() const { return 0; }
  // Whether UnreadByPeer() tells anything on this line now.
  virtual bool CountsUnreadByPeer() const { return false; }
  // Whether the line ended because its remote program exited on its own, whatever its exit
  // status (an exec: line); false while it runs, when a signal ended it, and for other lines.
  virtual bool PeerExited() const { return false; }
  // Bytes the remote side lost because they came while it could take nothing (the simulated
  // device's input buffer overrun); 0 for lines that cannot tell.
  virtual std::uint64_t DroppedBytes() const { return 0; }

  // For the user and the host's record: "/dev/ttyUSB0 115200 8N1 rtscts", "pty /dev/pts/5",
  // "tcp 127.0.0.1:2323", "exec: cmd", "simulated device".
  virtual std::string Description() const = 0;
  // The path another program opens to reach this line (a pty's slave); empty for the others.
  virtual std::string AttachPath() const { return {}; }
  // The speed for the host's record; 0 where the line has none.
  virtual std::uint32_t Baud() const { return 0; }
  // One line for the user about a result that was not kOk, naming the line.
  virtual std::string Explain(const LineIo& io) const;

 protected:
  Line() = default;
  virtual LineIo DoWrite(std::span<const std::byte> data, int stall_ms) = 0;
};

// Opens the line; on failure returns null and sets *error to one line naming the line and the
// reason. io is the system-call edge of the descriptor-based lines; it must outlive the line.
// Opening the same choice again after its line ended (a device unplugged and back) gives the
// same line again: the same settings, DTR and RTS, and the locks taken anew.
std::unique_ptr<Line> OpenLine(const LineChoice& wanted, std::string* error);
std::unique_ptr<Line> OpenLine(const LineChoice& wanted, std::string* error, SysIo& io);

// Where a line that opened anyway tells what the user should know about it ("no lock file for
// /dev/ttyUSB0: /var/lock does not exist"), one line at a time. By default
// each text goes to standard error once per run as "mirravane: TEXT" (a reconnect does not
// repeat it); an empty sink puts the default back.
void SetLineWarningSink(std::function<void(const std::string&)> sink);

// A descriptor that, once readable, ends every wait of a line for its peer early: the connect
// (up to 10 s), and a telnet server's answers (up to 3 s each). The wait then fails with a
// message that says it was stopped. The caller drains it; -1 (the default) for none.
void SetLineStopFd(int fd);

// A cheap check for a reconnect loop, opening nothing: whether the device's path names a
// character device now (through any symlinks). True for the kinds that have no path, which
// only OpenLine can try.
bool DevicePresent(const LineChoice& wanted);

// Puts back what open lines changed outside the program: the saved terminal settings of every
// open device, their lock files (removed), and the remote programs of exec: lines (their
// process groups ended). Async-signal-safe: the host calls it from its fatal-signal handlers
// before leaving; the destructors do the same on normal paths.
void RestoreAllLines() noexcept;

// A serial port the system has: its path and, for a /dev/serial/by-id name, the device it
// points at; for the others what kind of port it is.
struct SerialPort {
  std::string path;    // "/dev/serial/by-id/usb-FTDI_...-if00-port0", "/dev/ttyUSB0"
  std::string target;  // for a by-id name: the device it points at ("/dev/ttyUSB0"); else ""
};
// The ports under dev_root: by-id names first (sorted), then the ttyS, ttyUSB and ttyACM
// devices that exist, each kind in numeric order; ttyS only where sys_root/class/tty/ttySN says
// a port is behind it (its type is not 0, or without a type file, it has a device link), since
// most ttyS nodes are placeholders. Never opens a port.
std::vector<SerialPort> ListSerialPorts(const std::string& dev_root = "/dev",
                                        const std::string& sys_root = "/sys");

// ---- Parsing what the user typed. Each returns false (or nullopt) with a one-line message.

// A line: "" or "sim", "sim:OPTIONS", "pty", "tcp:HOST:PORT" (IPv6 as [addr]),
// "telnet:HOST:PORT", "rfc2217:HOST:PORT" (either also with "//" after the colon),
// "exec:COMMAND", "exec-raw:COMMAND", or a device path (containing a '/'). settings go into the
// choice as they are. OPTIONS of the simulated device, comma-separated: fifo=BYTES, char=TIME,
// line=TIME (TIME as 0.2ms, 200us or 40, which is ms), prompt=TEXT (escapes \r \n \t \e
// \\ \, \xHH; it ends at the first unescaped comma).
// Why a word is no line, for a caller that words it in its own context.
enum class LineWordFault { kNone, kUnknown, kNoCommand, kBadForm };
std::optional<LineChoice> ParseLineChoice(std::string_view text, const LineSettings& settings,
                                          std::string* error, LineWordFault* fault = nullptr);

// Whether a word is meant as a line, though it may be malformed: sim, pty, a word that begins
// with one of the line prefixes (sim:, tcp:, exec:, exec-raw:), or a path (it contains '/').
// A command line tells a line from a profile's name by it.
bool LooksLikeLine(std::string_view word);

// A text with the escapes the simulated device's prompt and the init string take: \r \n \t
// \e \\ \, and \xHH; false with what is wrong.
bool DecodeTextEscapes(std::string_view text, std::string* out, std::string* error);

// The simulated device's OPTIONS alone (what follows "sim:"); what is not given keeps its value.
bool ParseSimOptions(std::string_view text, SimSettings* settings, std::string* error);
// The options back as text, in the form ParseSimOptions reads ("" for the plain device).
std::string FormatSimOptions(const SimSettings& settings);

// Speed and framing in one string: "115200 8N1", "115200,8N1", "9600 7E2 rtscts", "8N1",
// "57600". Words are separated by spaces or commas; what is not given keeps its value.
bool ParseSerialSettings(std::string_view text, LineSettings* settings, std::string* error);

// The separate options, for a CLI that takes them one by one.
bool ParseBaud(std::string_view text, std::uint32_t* baud, std::string* error);
bool ParseDataBits(std::string_view text, int* data_bits, std::string* error);
bool ParseParity(std::string_view text, Parity* parity, std::string* error);
bool ParseStopBits(std::string_view text, int* stop_bits, std::string* error);
// "8N1": data bits, parity and stop bits in one word; settings unchanged on an error.
bool ParseFraming(std::string_view text, LineSettings* settings, std::string* error);
bool ParseFlowControl(std::string_view text, FlowControl* flow, std::string* error);

// True for the speeds a device can be set to (50 .. 4000000 baud, the usual steps).
bool IsSupportedBaud(std::uint32_t baud);

// "8N1", as ParseFraming reads it.
std::string FormatFraming(const LineSettings& settings);
// "115200 8N1", with " rtscts" or " xonxoff" when flow control is on.
std::string FormatSerialSettings(const LineSettings& settings);

}  // namespace mirravane
