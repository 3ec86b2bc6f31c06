// telnet_fuzz.cpp - the telnet stream parser, the option table and the port control answers on
// arbitrary bytes from a server.
//
// The first byte picks where the stream is cut into reads; the rest is the stream. Expected:
// the data and the events are the same whether the stream comes whole or cut, data never
// grows, no subnegotiation is longer than the bound, every byte value sent as data comes back
// unchanged through the encoder and the decoder in both modes, and our option table talking to
// a copy of itself about every option the stream names falls silent within a few rounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "line/com_port_control.h"
#include "line/telnet_codec.h"
#include "line/telnet_options.h"

namespace {

using namespace mirravane;
using namespace mirravane::telnet;

struct Recorder : TelnetHandler {
  explicit Recorder(TelnetDecoder& d) : decoder(d) {}
  void OnCommand(std::uint8_t command) override { events += "C" + std::to_string(command); }
  void OnOption(std::uint8_t verb, std::uint8_t option) override {
    events += "O" + std::to_string(verb) + "," + std::to_string(option);
    options.Received(verb, option, &answers);
    decoder.set_binary(options.HimOn(kOptBinary));
    named.push_back(option);
  }
  void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    FUZZ_CHECK(payload.size() <= TelnetDecoder::kMaxSubnegotiation, "subnegotiation bound");
    events += "S" + std::to_string(option) + ":" + std::string(payload.begin(), payload.end());
    if (option == kOptComPort) comport.Received(payload, &answers);
  }
  TelnetDecoder& decoder;
  TelnetOptions options{{kOptBinary, kOptSga, kOptComPort}, {kOptBinary, kOptSga, kOptEcho}};
  rfc2217::ComPortState comport;
  std::vector<std::byte> answers;
  std::vector<std::uint8_t> named;
  std::string events;
};

struct Result {
  std::vector<std::byte> data, answers;
  std::string events;
  std::vector<std::uint8_t> named;
};

Result Decode(std::span<const std::byte> in, std::size_t step) {
  TelnetDecoder decoder;
  Recorder recorder(decoder);
  Result r;
  for (std::size_t at = 0; at < in.size(); at += step)
    decoder.Feed(in.subspan(at, std::min(step, in.size() - at)), &r.data, recorder);
  r.answers = recorder.answers;
  r.events = recorder.events;
  r.named = recorder.named;
  return r;
}

// Two option tables that answer each other until neither has anything to say.
void ExpectNoLoop(const std::vector<std::uint8_t>& named) {
  TelnetOptions a({kOptBinary, kOptSga, kOptComPort}, {kOptBinary, kOptSga, kOptEcho});
  TelnetOptions b({kOptBinary, kOptSga, kOptEcho}, {kOptBinary, kOptSga, kOptComPort});
  std::vector<std::byte> to_b, to_a;
  for (std::uint8_t o : named) {
    a.AskUs(o, true, &to_b);
    a.AskHim(o, true, &to_b);
    b.AskUs(o, true, &to_a);
  }
  for (int round = 0; round < 8 && !(to_a.empty() && to_b.empty()); ++round) {
    std::vector<std::byte> next_a, next_b;
    for (std::size_t i = 0; i + 2 < to_b.size(); i += 3)
      b.Received(static_cast<std::uint8_t>(to_b[i + 1]), static_cast<std::uint8_t>(to_b[i + 2]),
                 &next_a);
    for (std::size_t i = 0; i + 2 < to_a.size(); i += 3)
      a.Received(static_cast<std::uint8_t>(to_a[i + 1]), static_cast<std::uint8_t>(to_a[i + 2]),
                 &next_b);
    to_a = std::move(next_a);
    to_b = std::move(next_b);
  }
  FUZZ_CHECK(to_a.empty() && to_b.empty(), "option negotiation must end");
  FUZZ_CHECK(!a.Pending() && !b.Pending(), "every request answered");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 17;
  std::vector<std::byte> in(size - 1);
  for (std::size_t i = 1; i < size; ++i) in[i - 1] = static_cast<std::byte>(data[i]);

  const Result whole = Decode(in, in.size() + 1);
  const Result cut = Decode(in, step);
  FUZZ_CHECK(whole.data == cut.data, "data independent of the reads' sizes");
  FUZZ_CHECK(whole.events == cut.events, "events independent of the reads' sizes");
  FUZZ_CHECK(whole.answers == cut.answers, "answers independent of the reads' sizes");
  FUZZ_CHECK(whole.data.size() <= in.size(), "data never grows");

  for (bool binary : {true, false}) {
    std::vector<std::byte> wire;
    AppendData(in, binary, &wire);
    TelnetDecoder decoder;
    decoder.set_binary(binary);
    Recorder recorder(decoder);
    std::vector<std::byte> back;
    for (std::size_t at = 0; at < wire.size(); at += step)
      decoder.Feed(std::span(wire).subspan(at, std::min(step, wire.size() - at)), &back, recorder);
    FUZZ_CHECK(back == in, "encoded data decodes to itself");
    FUZZ_CHECK(recorder.events.empty(), "encoded data holds no commands");
  }

  std::vector<std::uint8_t> named(
      whole.named.begin(), whole.named.begin() + std::min<std::size_t>(whole.named.size(), 8));
  ExpectNoLoop(named);
  return 0;
}
