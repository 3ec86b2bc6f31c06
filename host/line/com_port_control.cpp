// com_port_control.cpp - encoding the requests, reading the server's answers.
//
// A request is the command code and its value in network order (4 bytes for the speed, 1 for
// the rest); the telnet encoder doubles any 0xFF in it. Answers shorter than their value are
// ignored, as are codes we never asked about; a server that sends them is not trusted further.
#include "line/com_port_control.h"

#include "line/telnet_codec.h"

namespace mirravane::rfc2217 {
namespace {

// These are the codes as the client sends them. The server's side of the same command is the code
// plus kFromServer, so the answer to kSetBaudrate arrives as 101 and a modem state report as 107.
constexpr std::uint8_t kSignature = 0, kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3,
                       kSetStopsize = 4, kSetControl = 5, kNotifyModemstate = 7, kFlowSuspend = 8,
                       kFlowResume = 9, kSetLinestateMask = 10, kSetModemstateMask = 11;
constexpr std::uint8_t kFromServer = 100;

// Parity on the wire: 1 none, 2 odd, 3 even, 4 mark, 5 space.
std::uint32_t ParityCode(Parity p) {
  // ApplyAnswer turns these codes back through its kByCode table, so the two have to change
  // together. The return after the switch serves only a value outside the enumerators.
  switch (p) {
    case Parity::kNone:
      return 1;
    case Parity::kOdd:
      return 2;
    case Parity::kEven:
      return 3;
    case Parity::kMark:
      return 4;
    case Parity::kSpace:
      return 5;
  }
  return 1;
}

// ApplyAnswer holds the reverse of this mapping. The codes also have to stay within 1 to 3,
// because ControlGroup files an answer under flow control only in that range.
std::uint32_t FlowCode(FlowControl f) {
  switch (f) {
    case FlowControl::kNone:
      return kFlowNone;
    case FlowControl::kXonXoff:
      return kFlowXonXoff;
    case FlowControl::kRtsCts:
      return kFlowHardware;
  }
  return kFlowNone;
}

// Speed, data size, parity and stop size each have a command of their own. The remaining settings
// share kSetControl, where the value alone tells them apart, so their answers have to go through
// ControlGroup.
std::uint8_t CodeOf(Setting s) {
  switch (s) {
    case Setting::kBaud:
      return kSetBaudrate;
    case Setting::kDataSize:
      return kSetDatasize;
    case Setting::kParity:
      return kSetParity;
    case Setting::kStopSize:
      return kSetStopsize;
    default:
      return kSetControl;
  }
}

// Which SET-CONTROL group a value answers; nullopt for the groups we never ask.
std::optional<Setting> ControlGroup(std::uint32_t value) {
  // The ranges do not overlap, so one value names one group: 8 belongs to DTR and 11 to RTS. For 0
  // or 13 the result is nullopt, and Received drops the answer.
  if (value >= 1 && value <= 3) return Setting::kFlow;
  if (value >= 4 && value <= 6) return Setting::kBreak;
  if (value >= 7 && value <= 9) return Setting::kDtr;
  if (value >= 10 && value <= 12) return Setting::kRts;
  return std::nullopt;
}

}  // namespace

// Lists the five settings as plain values; nothing is encoded until each goes through
// AppendRequest. Break, DTR and RTS are not part of the list.
std::vector<Request> SettingsRequests(const LineSettings& s) {
  return {{Setting::kBaud, s.baud},
          {Setting::kDataSize, static_cast<std::uint32_t>(s.data_bits)},
          {Setting::kParity, ParityCode(s.parity)},
          {Setting::kStopSize, static_cast<std::uint32_t>(s.stop_bits)},
          {Setting::kFlow, FlowCode(s.flow)}};
}

void AppendRequest(const Request& request, std::vector<std::byte>* out) {
  std::vector<std::uint8_t> payload{CodeOf(request.setting)};
  if (request.setting == Setting::kBaud) {
    // The highest byte goes first, and each cast keeps the low 8 bits of the shifted value: 115200
    // is 0x0001C200 and goes out as 00 01 C2 00.
    for (int shift = 24; shift >= 0; shift -= 8)
      payload.push_back(static_cast<std::uint8_t>(request.value >> shift));
  } else {
    // Only the low byte is sent, so the value has to be at most 255; 256 would go out as 0.
    payload.push_back(static_cast<std::uint8_t>(request.value));
  }
  telnet::AppendSubnegotiation(telnet::kOptComPort, payload, out);
}

void AppendModemStateMask(std::uint8_t mask, std::vector<std::byte>* out) {
  const std::uint8_t payload[] = {kSetModemstateMask, mask};
  telnet::AppendSubnegotiation(telnet::kOptComPort, payload, out);
}

// A mask of 0 asks the server for no line state reports. Received keeps nothing from one that
// comes anyway.
void AppendNoLineState(std::vector<std::byte>* out) {
  const std::uint8_t payload[] = {kSetLinestateMask, 0};
  telnet::AppendSubnegotiation(telnet::kOptComPort, payload, out);
}

// Stores a server's value in the settings. On false *s is unchanged: the value is out of range, or
// the setting is break, DTR or RTS, which are not stored here.
bool ApplyAnswer(Setting setting, std::uint32_t value, LineSettings* s) {
  switch (setting) {
    case Setting::kBaud:
      if (value == 0) return false;
      s->baud = value;
      return true;
    case Setting::kDataSize:
      if (value < 5 || value > 8) return false;
      s->data_bits = static_cast<int>(value);
      return true;
    case Setting::kParity: {
      static constexpr Parity kByCode[] = {Parity::kNone, Parity::kOdd, Parity::kEven,
                                           Parity::kMark, Parity::kSpace};
      // The range check has to precede the lookup, since 0 - 1 wraps to a huge unsigned index.
      // Code 3 reads kByCode[2], which is even, as in ParityCode.
      if (value < 1 || value > 5) return false;
      s->parity = kByCode[value - 1];
      return true;
    }
    case Setting::kStopSize:
      if (value != 1 && value != 2) return false;  // 3 is 1.5 stop bits, which we never ask
      s->stop_bits = static_cast<int>(value);
      return true;
    case Setting::kFlow:
      if (value == kFlowNone)
        s->flow = FlowControl::kNone;
      else if (value == kFlowXonXoff)
        s->flow = FlowControl::kXonXoff;
      else if (value == kFlowHardware)
        s->flow = FlowControl::kRtsCts;
      else
        return false;
      return true;
    default:
      return false;
  }
}

const char* SettingName(Setting s) {
  static constexpr const char* kNames[] = {"speed",        "data bits", "parity", "stop bits",
                                           "flow control", "break",     "DTR",    "RTS"};
  // The enumerator's number is the index, so kNames has to follow the order in which Setting
  // declares its values.
  return kNames[static_cast<int>(s)];
}

std::string ValueText(Setting setting, std::uint32_t value) {
  switch (setting) {
    case Setting::kParity: {
      static constexpr const char* kNames[] = {"none", "odd", "even", "mark", "space"};
      return value >= 1 && value <= 5 ? kNames[value - 1] : "code " + std::to_string(value);
    }
    case Setting::kStopSize:
      return value == 3 ? "1.5" : std::to_string(value);
    case Setting::kFlow:
      return value == kFlowNone       ? "none"
             : value == kFlowXonXoff  ? "xonxoff"
             : value == kFlowHardware ? "rtscts"
                                      : "code " + std::to_string(value);
    case Setting::kBreak:
    case Setting::kDtr:
    case Setting::kRts:
      return value == kBreakOn || value == kDtrOn || value == kRtsOn      ? "on"
             : value == kBreakOff || value == kDtrOff || value == kRtsOff ? "off"
                                                                          : "unknown";
    default:
      return std::to_string(value);
  }
}

// Keeps only the latest value, but count rises even when that value repeats, so a second answer of
// 9600 can be told from the first.
void ComPortState::Answered(Setting setting, std::uint32_t value) {
  Answer& a = answers_[static_cast<int>(setting)];
  a.value = value;
  ++a.count;
}

// Takes one message that starts at its command code, and updates the state from it. Only a
// signature request adds to reply.
void ComPortState::Received(std::span<const std::uint8_t> payload, std::vector<std::byte>* reply) {
  if (payload.empty()) return;
  const std::uint8_t code = payload[0];
  std::span<const std::uint8_t> value = payload.subspan(1);
  if (code == kSignature || code == kFromServer + kSignature) {
    // Asked for ours (an empty text); a text is the server's own, which we do not need.
    if (value.empty()) {
      static constexpr char kName[] = "mirravane";
      std::vector<std::uint8_t> text{kSignature};
      // sizeof counts the terminating zero, so 1 is taken off and just the 9 letters follow the
      // code.
      text.insert(text.end(), kName, kName + sizeof kName - 1);
      telnet::AppendSubnegotiation(telnet::kOptComPort, text, reply);
    }
    return;
  }
  switch (code) {
    case kFromServer + kSetBaudrate:
      // Each byte is widened before its shift, so a high first byte cannot run into the sign bit
      // of an int. 00 00 25 80 gives 9600; bytes after the fourth are ignored.
      if (value.size() >= 4)
        Answered(Setting::kBaud, (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                     (std::uint32_t{value[2]} << 8) | value[3]);
      return;
    case kFromServer + kSetDatasize:
      if (!value.empty()) Answered(Setting::kDataSize, value[0]);
      return;
    case kFromServer + kSetParity:
      if (!value.empty()) Answered(Setting::kParity, value[0]);
      return;
    case kFromServer + kSetStopsize:
      if (!value.empty()) Answered(Setting::kStopSize, value[0]);
      return;
    case kFromServer + kSetControl:
      // The raw code is stored, not an on or off: 8 is kept as 8 under DTR, the form ValueText
      // expects.
      if (!value.empty())
        if (std::optional<Setting> group = ControlGroup(value[0])) Answered(*group, value[0]);
      return;
    case kFromServer + kNotifyModemstate:
      if (!value.empty()) modem_ = value[0];
      return;
    case kFromServer + kFlowSuspend:
      // This only sets a flag, which stays set until the server's resume message; Received itself
      // holds nothing back.
      suspended_ = true;
      return;
    case kFromServer + kFlowResume:
      suspended_ = false;
      return;
    default:
      return;  // line state reports, mask and purge answers: nothing we keep
  }
}

}  // namespace mirravane::rfc2217
