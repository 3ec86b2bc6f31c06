// telnet_codec.cpp - the telnet stream parser and the encoders.
//
// The parser is a small state machine that keeps its place between calls, so a command split
// over two reads (IAC in one, WILL in the next, the option in a third) is read as if it came
// whole. Data bytes are appended as runs; events are handed over the moment their last byte is
// seen. A subnegotiation is held until IAC SE, bounded, so a peer cannot make it grow without
// end; a command inside one ends it (dropped) and is then read as a command.
#include "line/telnet_codec.h"

#include <cstring>

namespace mirravane::telnet {

void TelnetDecoder::Command(std::uint8_t byte, TelnetHandler& handler) {
  switch (byte) {
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = State::kVerb;
      return;
    case kSb:
      state_ = State::kSbOption;
      return;
    case kSe:  // an SE with no SB before it: nothing to end
      state_ = State::kData;
      return;
    default:
      state_ = State::kData;
      handler.OnCommand(byte);
      return;
  }
}

void TelnetDecoder::Feed(std::span<const std::byte> in, std::vector<std::byte>* data,
                         TelnetHandler& handler) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (state_ == State::kData) {
      // A run of plain data goes in one piece: up to the next IAC (or CR, before binary).
      const std::byte* from = in.data() + i;
      const std::size_t left = in.size() - i;
      const void* iac = std::memchr(from, kIac, left);
      std::size_t run =
          iac ? static_cast<std::size_t>(static_cast<const std::byte*>(iac) - from) : left;
      if (!binary_)
        if (const void* cr = std::memchr(from, '\r', run))
          run = static_cast<std::size_t>(static_cast<const std::byte*>(cr) - from);
      if (run > 0) {
        data->insert(data->end(), from, from + run);
        i += run;
        if (i == in.size()) break;
      }
    }
    const auto byte = static_cast<std::uint8_t>(in[i]);
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        if (byte == 0) break;  // CR NUL is a lone CR
        [[fallthrough]];
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data->push_back(in[i]);
          if (byte == '\r' && !binary_) state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          data->push_back(in[i]);
          state_ = State::kData;
        } else {
          Command(byte, handler);
        }
        break;
      case State::kVerb:
        state_ = State::kData;
        handler.OnOption(verb_, byte);
        break;
      case State::kSbOption:
        sb_option_ = byte;
        sb_.clear();
        sb_overflow_ = false;
        state_ = State::kSbData;
        break;
      case State::kSbData:
        if (byte == kIac) {
          state_ = State::kSbIac;
        } else if (sb_.size() < kMaxSubnegotiation) {
          sb_.push_back(byte);
        } else {
          sb_overflow_ = true;
        }
        break;
      case State::kSbIac:
        if (byte == kIac) {
          if (sb_.size() < kMaxSubnegotiation)
            sb_.push_back(byte);
          else
            sb_overflow_ = true;
          state_ = State::kSbData;
        } else if (byte == kSe) {
          state_ = State::kData;
          if (!sb_overflow_) handler.OnSubnegotiation(sb_option_, sb_);
          sb_.clear();
        } else {
          sb_.clear();  // cut short: what came so far means nothing
          Command(byte, handler);
        }
        break;
    }
  }
}

void AppendData(std::span<const std::byte> data, bool binary, std::vector<std::byte>* out) {
  out->reserve(out->size() + data.size() + data.size() / 64 + 2);
  std::size_t i = 0;
  while (i < data.size()) {
    // Up to the next byte that needs a second one, in one piece.
    const std::byte* from = data.data() + i;
    const std::size_t left = data.size() - i;
    const void* iac = std::memchr(from, kIac, left);
    std::size_t run =
        iac ? static_cast<std::size_t>(static_cast<const std::byte*>(iac) - from) : left;
    if (!binary)
      if (const void* cr = std::memchr(from, '\r', run))
        run = static_cast<std::size_t>(static_cast<const std::byte*>(cr) - from);
    out->insert(out->end(), from, from + run);
    i += run;
    if (i == data.size()) break;
    out->push_back(data[i]);
    if (EncodedLength(data, i, binary) == 2)
      out->push_back(static_cast<std::uint8_t>(data[i]) == kIac ? data[i] : std::byte{0});
    ++i;
  }
}

std::size_t EncodedLength(std::span<const std::byte> data, std::size_t i, bool binary) {
  const auto byte = static_cast<std::uint8_t>(data[i]);
  if (byte == kIac) return 2;
  if (byte == '\r' && !binary &&
      (i + 1 == data.size() || static_cast<std::uint8_t>(data[i + 1]) != '\n'))
    return 2;
  return 1;
}

void AppendOption(std::uint8_t verb, std::uint8_t option, std::vector<std::byte>* out) {
  out->push_back(std::byte{kIac});
  out->push_back(std::byte{verb});
  out->push_back(std::byte{option});
}

void AppendCommand(std::uint8_t command, std::vector<std::byte>* out) {
  out->push_back(std::byte{kIac});
  out->push_back(std::byte{command});
}

void AppendSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload,
                          std::vector<std::byte>* out) {
  out->push_back(std::byte{kIac});
  out->push_back(std::byte{kSb});
  out->push_back(std::byte{option});
  for (std::uint8_t byte : payload) {
    out->push_back(std::byte{byte});
    if (byte == kIac) out->push_back(std::byte{byte});
  }
  out->push_back(std::byte{kIac});
  out->push_back(std::byte{kSe});
}

}  // namespace mirravane::telnet
