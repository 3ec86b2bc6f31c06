// telnet_codec.h - the telnet byte stream taken apart and put together (RFC 854, RFC 855).
//
// TelnetDecoder is a streaming parser: bytes go in as they come from the socket, in pieces of
// any size split anywhere, and come out as data (IAC IAC as one 0xFF; CR NUL as CR while the
// far side does not send binary) and as events (a command, an option verb, a subnegotiation),
// handed to a TelnetHandler in stream order so that a change of mode takes effect at the very
// next byte. A negotiation never shows as data. The encoders build what we send: data with 0xFF
// doubled (and CR NUL while we do not send binary), option verbs and subnegotiations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mirravane::telnet {

// Commands (RFC 854).
inline constexpr std::uint8_t kSe = 240, kNop = 241, kDm = 242, kBrk = 243, kIp = 244, kAo = 245,
                              kAyt = 246, kEc = 247, kEl = 248, kGa = 249, kSb = 250, kWill = 251,
                              kWont = 252, kDo = 253, kDont = 254, kIac = 255;
// Options we know by name.
inline constexpr std::uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptComPort = 44;

// What the decoder found besides data; called from inside Feed, in stream order.
class TelnetHandler {
 public:
  virtual ~TelnetHandler() = default;
  // A command other than the option verbs and SB (NOP, GA, BRK, AYT...).
  virtual void OnCommand(std::uint8_t command) = 0;
  // verb is kWill, kWont, kDo or kDont.
  virtual void OnOption(std::uint8_t verb, std::uint8_t option) = 0;
  // IAC SB option payload IAC SE, the payload unescaped. One that grew past kMaxSubnegotiation
  // bytes, or was cut by another command, is dropped whole.
  virtual void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) = 0;
};

class TelnetDecoder {
 public:
  static constexpr std::size_t kMaxSubnegotiation = 512;

  // Appends the data bytes of in to *data and calls handler for the rest.
  void Feed(std::span<const std::byte> in, std::vector<std::byte>* data, TelnetHandler& handler);
  // Whether the far side sends binary (RFC 856) from the next byte on: then CR NUL is two bytes.
  void set_binary(bool on) { binary_ = on; }
  bool binary() const { return binary_; }

 private:
  enum class State { kData, kCr, kIac, kVerb, kSbOption, kSbData, kSbIac };
  void Command(std::uint8_t byte, TelnetHandler& handler);

  State state_ = State::kData;
  bool binary_ = false;
  std::uint8_t verb_ = 0;
  std::uint8_t sb_option_ = 0;
  bool sb_overflow_ = false;
  std::vector<std::uint8_t> sb_;
};

// Appends data as telnet sends it: 0xFF doubled; without binary, CR not followed by LF within
// data becomes CR NUL.
void AppendData(std::span<const std::byte> data, bool binary, std::vector<std::byte>* out);
// How many bytes AppendData makes of data[i] (1 or 2), for counting what went out.
std::size_t EncodedLength(std::span<const std::byte> data, std::size_t i, bool binary);
// IAC verb option.
void AppendOption(std::uint8_t verb, std::uint8_t option, std::vector<std::byte>* out);
// IAC command (BRK, NOP, ...).
void AppendCommand(std::uint8_t command, std::vector<std::byte>* out);
// IAC SB option payload IAC SE, with 0xFF in the payload doubled.
void AppendSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload,
                          std::vector<std::byte>* out);

}  // namespace mirravane::telnet
