// com_port_control.h - the serial port's settings over telnet (RFC 2217, option 44), client side.
//
// We ask with codes 1..12 (SET-BAUDRATE, SET-DATASIZE, ...); the server answers each with its
// code plus 100 and the value it now uses, and tells the modem lines on its own
// (NOTIFY-MODEMSTATE). ComPortState keeps the last answer per setting with a count, so a caller
// that sent a request can wait for the next answer and compare it with what it asked. Values
// are kept in their wire codes; the conversions to LineSettings live here too.
#pragma once

#include "line/line.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirravane::rfc2217 {

// What can be asked and answered. The four SET-CONTROL groups are told apart by the value.
enum class Setting { kBaud, kDataSize, kParity, kStopSize, kFlow, kBreak, kDtr, kRts };
inline constexpr std::size_t kSettings = 8;

// SET-CONTROL values.
inline constexpr std::uint32_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3, kBreakOn = 5,
                               kBreakOff = 6, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

struct Request {
  Setting setting;
  std::uint32_t value;  // wire code
};

// The requests that set speed and framing (and flow), in the order they are sent.
std::vector<Request> SettingsRequests(const LineSettings& settings);
// IAC SB 44 code value IAC SE for one request.
void AppendRequest(const Request& request, std::vector<std::byte>* out);
// SET-MODEMSTATE-MASK: which modem line bits the server reports (CTS, DSR, RI, CD levels).
void AppendModemStateMask(std::uint8_t mask, std::vector<std::byte>* out);
// SET-LINESTATE-MASK 0: no line state reports (we show none).
void AppendNoLineState(std::vector<std::byte>* out);

// Puts a confirmed value into settings; false for a value that is no setting of ours.
bool ApplyAnswer(Setting setting, std::uint32_t value, LineSettings* settings);
// "speed", "data bits", "parity", "stop bits", "flow control", "break", "DTR", "RTS".
const char* SettingName(Setting setting);
// The value as a person reads it: "9600", "7", "even", "2", "rtscts", "on".
std::string ValueText(Setting setting, std::uint32_t value);

// The modem state byte: CD 0x80, RI 0x40, DSR 0x20, CTS 0x10 (the low bits are changes).
inline constexpr std::uint8_t kModemCd = 0x80, kModemRi = 0x40, kModemDsr = 0x20, kModemCts = 0x10;

class ComPortState {
 public:
  struct Answer {
    std::uint32_t value = 0;
    std::uint32_t count = 0;  // answers received so far for this setting
  };

  // A subnegotiation of option 44 from the server. A reply due (our signature, when asked)
  // is appended to *reply.
  void Received(std::span<const std::uint8_t> payload, std::vector<std::byte>* reply);

  const Answer& answer(Setting setting) const { return answers_[static_cast<int>(setting)]; }
  // The last modem state the server told; none before its first report.
  std::optional<std::uint8_t> modem_state() const { return modem_; }
  // Whether the server asked us to hold our data (FLOWCONTROL-SUSPEND, until RESUME).
  bool suspended() const { return suspended_; }

 private:
  void Answered(Setting setting, std::uint32_t value);

  std::array<Answer, kSettings> answers_{};
  std::optional<std::uint8_t> modem_;
  bool suspended_ = false;
};

}  // namespace mirravane::rfc2217
