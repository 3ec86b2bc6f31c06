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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// What the user named on the command line, parsed; OpenLine() makes it a line.
struct LineChoice {
  LineKind kind = LineKind::kSim;
  std::string path;     // kDevice: the device file
  std::string host;     // kTcp: name or address, without IPv6 brackets
  std::string port;     // kTcp: 1..65535, digits
  std::string command;  // kExec: run by /bin/sh -c
  LineSettings settings;
};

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
std::unique_ptr<Line> OpenLine(const LineChoice& wanted, std::string* error);
std::unique_ptr<Line> OpenLine(const LineChoice& wanted, std::string* error, SysIo& io);

// Restores the saved terminal settings of every open device. Async-signal-safe: the host calls
// it from its fatal-signal handlers before leaving; the destructors do the same on normal paths.
void RestoreAllLines() noexcept;

// ---- Parsing what the user typed. Each returns false (or nullopt) with a one-line message.

// A line: "" or "sim", "pty", "tcp:HOST:PORT" (IPv6 as [addr]), "exec:COMMAND", or a device
// path (containing a '/'). settings go into the choice as they are.
std::optional<LineChoice> ParseLineChoice(std::string_view text, const LineSettings& settings,
                                          std::string* error);

// Speed and framing in one string: "115200 8N1", "115200,8N1", "9600 7E2 rtscts", "8N1",
// "57600". Words are separated by spaces or commas; what is not given keeps its value.
bool ParseSerialSettings(std::string_view text, LineSettings* settings, std::string* error);

// The separate options, for a CLI that takes them one by one.
bool ParseBaud(std::string_view text, std::uint32_t* baud, std::string* error);
bool ParseDataBits(std::string_view text, int* data_bits, std::string* error);
bool ParseParity(std::string_view text, Parity* parity, std::string* error);
bool ParseStopBits(std::string_view text, int* stop_bits, std::string* error);
bool ParseFlowControl(std::string_view text, FlowControl* flow, std::string* error);

// True for the speeds a device can be set to (50 .. 4000000 baud, the usual steps).
bool IsSupportedBaud(std::uint32_t baud);

// "115200 8N1", with " rtscts" or " xonxoff" when flow control is on.
std::string FormatSerialSettings(const LineSettings& settings);

}  // namespace mirravane
