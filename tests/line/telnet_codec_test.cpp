// telnet_codec_test.cpp - the telnet parser, its encoders and the option table.
//
// Every stream is fed whole, then cut at every position into two pieces, then byte by byte:
// the data and the events must come out the same each time, since a socket may cut anywhere.
// Events are written as short text ("WILL 44", "SB 44 65 00", "CMD 243") so a row reads as the
// wire does.
#include "line/com_port_control.h"
#include "line/telnet_codec.h"
#include "line/telnet_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirravane::telnet {
namespace {

// Values are ints, so one row can mix character literals with codes above 127. The cast keeps only
// the low eight bits, so entries must stay within 0 to 255.
std::vector<std::byte> B(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// A literal becomes a string_view that ends at its first NUL, so streams holding a 0 byte need the
// list form.
std::vector<std::byte> B(std::string_view text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

// Records what the decoder hands over; turns binary on when the far side says WILL BINARY,
// as the line does, so the change has to take effect at the very next byte.
struct Recorder : TelnetHandler {
  // Only a reference is kept: the decoder must outlive the recorder and be the same one that is
  // fed, or the switch to binary reaches the wrong decoder.
  explicit Recorder(TelnetDecoder& d) : decoder(d) {}
  void OnCommand(std::uint8_t command) override {
    events += "CMD " + std::to_string(command) + ";";
  }
  void OnOption(std::uint8_t verb, std::uint8_t option) override {
    static const char* kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
    // The index relies on the four verbs having consecutive codes in the table's order: DO is 253,
    // and 253 - 251 = 2. A code outside 251 to 254 would read past the table.
    events += std::string(kVerbs[verb - kWill]) + " " + std::to_string(option) + ";";
    // This runs while Feed is still working through its input, so the bytes left in the same piece
    // are already decoded as binary. WONT does not switch it back.
    if (verb == kWill && option == kOptBinary) decoder.set_binary(true);
  }
  void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    events += "SB " + std::to_string(option);
    for (std::uint8_t b : payload) {
      // Four chars are an exact fit: a space, two hex digits and the terminating NUL.
      char hex[4];
      snprintf(hex, sizeof hex, " %02x", b);
      events += hex;
    }
    events += ";";
  }
  TelnetDecoder& decoder;
  std::string events;
};

struct Decoded {
  std::vector<std::byte> data;
  std::string events;
  bool operator==(const Decoded&) const = default;
};

// Cuts are ascending offsets into the input. One decoder takes all the pieces, so a sequence begun
// in one Feed can only be finished in the next from state the decoder kept; out.data gathers the
// data across calls.
Decoded DecodeInPieces(std::span<const std::byte> in, const std::vector<std::size_t>& cuts) {
  TelnetDecoder decoder;
  Recorder recorder(decoder);
  Decoded out;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    // A cut smaller than the one before would wrap this unsigned length, and one past the end
    // would leave the span. A cut equal to the last one feeds an empty piece.
    decoder.Feed(in.subspan(at, cut - at), &out.data, recorder);
    at = cut;
  }
  decoder.Feed(in.subspan(at), &out.data, recorder);
  out.events = recorder.events;
  return out;
}

TEST(TelnetDecoder, SameResultWhereverTheStreamIsCut) {
  struct Case {
    const char* name;
    std::vector<std::byte> in;
    std::vector<std::byte> data;
    std::string events;
  };
  // In the CR NUL row the first CR 0 shrinks to CR, and CR LF stays as it is. Then 255 251 0 turns
  // binary on, so the last CR 0 comes out as two bytes.
  std::vector<Case> cases = {
      {"plain data", B("hello"), B("hello"), ""},
      {"escaped 0xFF", B({'a', 255, 255, 'b', 255, 255, 255, 255}), B({'a', 255, 'b', 255, 255}),
       ""},
      {"negotiation between data", B({'x', 255, 251, 3, 'y', 255, 254, 1, 'z'}), B("xyz"),
       "WILL 3;DONT 1;"},
      {"commands", B({255, 241, 'a', 255, 243, 255, 249}), B("a"), "CMD 241;CMD 243;CMD 249;"},
      {"subnegotiation with escaped 0xFF",
       B({'<', 255, 250, 44, 101, 0, 0, 255, 255, 255, 240, '>'}), B("<>"), "SB 44 65 00 00 ff;"},
      {"empty subnegotiation", B({255, 250, 44, 255, 240}), B(""), "SB 44;"},
      {"stray SE is nothing", B({'a', 255, 240, 'b'}), B("ab"), ""},
      {"subnegotiation cut by a command is dropped, the command kept",
       B({255, 250, 44, 1, 2, 255, 251, 0, 'q'}), B("q"), "WILL 0;"},
      {"CR NUL is CR before binary, two bytes after",
       B({'\r', 0, '\r', '\n', 255, 251, 0, '\r', 0}), B({'\r', '\r', '\n', '\r', 0}), "WILL 0;"},
      {"CR then IAC IAC", B({'\r', 255, 255}), B({'\r', 255}), ""},
      {"a lone CR at the end", B("a\r"), B("a\r"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The uncut result is held against the table first; the cut runs are then compared with it,
    // data and events together.
    const Decoded whole = DecodeInPieces(c.in, {});
    EXPECT_EQ(whole.data, c.data);
    EXPECT_EQ(whole.events, c.events);
    // Both ends are included: cutting at 0 or at the full size makes one of the two pieces empty,
    // which must change nothing.
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(DecodeInPieces(c.in, {cut}), whole);
    }
    std::vector<std::size_t> every;
    // Cuts run from 1 to size - 1 and the final Feed takes the last byte: five bytes give cuts 1,
    // 2, 3, 4 and five pieces.
    for (std::size_t i = 1; i < c.in.size(); ++i) every.push_back(i);
    EXPECT_EQ(DecodeInPieces(c.in, every), whole) << "byte by byte";
  }
}

TEST(TelnetDecoder, OversizedSubnegotiationIsDroppedAndTheStreamGoesOn) {
  std::vector<std::byte> in = B({255, 250, 44});
  // The payload exceeds the limit by 100 bytes. None of it may leak into the data, and its closing
  // 255 240 must still be recognised, or "ok" and the short subnegotiation after it would be
  // swallowed too.
  in.insert(in.end(), TelnetDecoder::kMaxSubnegotiation + 100, std::byte{'x'});
  for (std::byte b : B({255, 240, 'o', 'k', 255, 250, 44, 7, 255, 240})) in.push_back(b);
  const Decoded got = DecodeInPieces(in, {});
  EXPECT_EQ(got.data, B("ok"));
  EXPECT_EQ(got.events, "SB 44 07;");
}

TEST(TelnetEncoder, EveryByteValueComesBackThroughTheDecoder) {
  std::vector<std::byte> all;
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::byte>(b));
  all.push_back(std::byte{'\r'});  // a CR at the very end, with no LF after it
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "not binary");
    std::vector<std::byte> wire;
    AppendData(all, binary, &wire);
    std::size_t sum = 0;
    // The length depends on the position, not just the byte: outside binary, a CR takes one byte
    // before LF but two before 'x', where a NUL follows it.
    for (std::size_t i = 0; i < all.size(); ++i) sum += EncodedLength(all, i, binary);
    EXPECT_EQ(sum, wire.size());
    TelnetDecoder decoder;
    // Both sides must agree on the mode: a decoder outside binary would drop the NUL from a plain
    // CR 0 pair that a binary sender meant as data.
    decoder.set_binary(binary);
    Recorder recorder(decoder);
    std::vector<std::byte> back;
    decoder.Feed(wire, &back, recorder);
    EXPECT_EQ(back, all);
    // A 0xFF left undoubled on the wire would show up here as a command or an option.
    EXPECT_EQ(recorder.events, "");
  }
  std::vector<std::byte> wire;
  AppendData(B({255, '\r', '\n', '\r', 'x'}), false, &wire);
  EXPECT_EQ(wire, B({255, 255, '\r', '\n', '\r', 0, 'x'}));
  wire.clear();
  const std::uint8_t payload[] = {1, 0, 0, 255, 0};
  AppendSubnegotiation(kOptComPort, payload, &wire);
  EXPECT_EQ(wire, B({255, 250, 44, 1, 0, 0, 255, 255, 0, 255, 240}));
}

// What the option table answers to each verb in each state: refusals for what we do not do,
// agreement for what we do, and silence where an answer would start a loop.
TEST(TelnetOptions, AnswersAsTheStandardSaysAndNeverLoops) {
  struct Case {
    const char* name;
    // These requests go out before anything is received, which decides how a verb is read: DO 0
    // after our own request is its answer, while DO 3 unasked is a question that needs WILL 3.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> ask_us, ask_him;  // (option, on)
    std::vector<std::pair<std::uint8_t, std::uint8_t>> received;         // (verb, option)
    std::vector<std::byte> answer;                                       // after our own requests
    bool pending;
  };
  const Case cases[] = {
      {"unknown option offered: DONT", {}, {}, {{kWill, 24}}, B({255, 254, 24}), false},
      {"unknown option asked: WONT", {}, {}, {{kDo, 31}}, B({255, 252, 31}), false},
      {"refusal of what is off: no answer", {}, {}, {{kWont, 24}, {kDont, 31}}, {}, false},
      {"offer we accept: DO", {}, {}, {{kWill, kOptEcho}}, B({255, 253, 1}), false},
      {"repeated offer: answered once", {}, {}, {{kWill, 3}, {kWill, 3}}, B({255, 253, 3}), false},
      {"answer to our request: not answered again",
       {{kOptBinary, 1}},
       {{kOptBinary, 1}},
       {{kDo, 0}, {kWill, 0}},
       {},
       false},
      {"request refused: stays off, no answer", {{kOptComPort, 1}}, {}, {{kDont, 44}}, {}, false},
      {"request unanswered: pending", {{kOptComPort, 1}}, {}, {}, {}, true},
      {"on, then turned off by the server: WONT",
       {},
       {},
       {{kDo, 3}, {kDont, 3}},
       B({255, 251, 3, 255, 252, 3}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first list is what we agree to do ourselves, the second what we let the far side do.
    // Options 24 and 31 are in neither, hence the refusals.
    TelnetOptions options({kOptBinary, kOptSga, kOptComPort}, {kOptBinary, kOptSga, kOptEcho});
    // Requests are collected apart, so the answer holds only what the received verbs caused.
    std::vector<std::byte> requests, answer;
    for (auto [o, on] : c.ask_us) options.AskUs(o, on, &requests);
    for (auto [o, on] : c.ask_him) options.AskHim(o, on, &requests);
    for (auto [verb, o] : c.received) options.Received(verb, o, &answer);
    EXPECT_EQ(answer, c.answer);
    // A refusal settles a request just as agreement does; only one with no reply stays pending.
    EXPECT_EQ(options.Pending(), c.pending);
  }
  TelnetOptions options({kOptComPort}, {});
  std::vector<std::byte> out;
  options.AskUs(kOptComPort, true, &out);
  EXPECT_EQ(out, B({255, 251, 44}));
  options.AskUs(kOptComPort, true, &out);  // asked while the question is out: not again
  // The buffer is not cleared between calls, so three bytes still means the second request added
  // nothing.
  EXPECT_EQ(out.size(), 3u);
  options.Received(kDont, kOptComPort, &out);
  EXPECT_TRUE(options.RefusedUs(kOptComPort));
  EXPECT_FALSE(options.UsOn(kOptComPort));
}

TEST(ComPortState, KeepsEachAnswerWithItsCount) {
  rfc2217::ComPortState state;
  std::vector<std::byte> reply;
  // Each row is a payload led by its code; the server's codes are the client's plus 100, so 101
  // answers request 1. Speed is four bytes, high byte first: 0, 1, 0xc2, 0 is 0x0001c200, or
  // 115200. Code 105 serves flow, DTR and RTS alike, so its value tells which is meant: 3, 9 and
  // 11 must land in three separate answers.
  const std::vector<std::vector<std::uint8_t>> from_server = {
      {101, 0, 1, 0xc2, 0}, {102, 7}, {103, 3},    {104, 2}, {105, 3}, {105, 9}, {105, 11},
      {107, 0x30},          {101, 1}, {199, 1, 2}, {100},
  };
  // All rows share one reply buffer, so the comparison below also proves that no row but the
  // signature request, the unknown 199 included, made us send anything.
  for (const auto& p : from_server) state.Received(p, &reply);
  using rfc2217::Setting;
  EXPECT_EQ(state.answer(Setting::kBaud).value, 115200u);
  EXPECT_EQ(state.answer(Setting::kBaud).count, 1u) << "a short answer is no answer";
  EXPECT_EQ(state.answer(Setting::kDataSize).value, 7u);
  EXPECT_EQ(state.answer(Setting::kFlow).value, rfc2217::kFlowHardware);
  EXPECT_EQ(state.answer(Setting::kDtr).value, rfc2217::kDtrOff);
  EXPECT_EQ(state.answer(Setting::kRts).value, rfc2217::kRtsOn);
  ASSERT_TRUE(state.modem_state());
  EXPECT_EQ(*state.modem_state(), 0x30);
  // Asked for our signature (an empty one), we answer with ours.
  std::vector<std::byte> want;
  const std::uint8_t sig[] = {0, 'm', 'i', 'r', 'r', 'a', 'v', 'a', 'n', 'e'};
  AppendSubnegotiation(kOptComPort, sig, &want);
  EXPECT_EQ(reply, want);

  // Every requested value is fed back as if the server had granted it, so the requests together
  // must carry all five settings.
  LineSettings s;
  for (const auto& r :
       rfc2217::SettingsRequests({9600, 7, Parity::kEven, 2, FlowControl::kXonXoff}))
    ASSERT_TRUE(rfc2217::ApplyAnswer(r.setting, r.value, &s));
  EXPECT_EQ(s, (LineSettings{9600, 7, Parity::kEven, 2, FlowControl::kXonXoff}));
  std::vector<std::byte> wire;
  // The value goes out as 0, 0, 255, 0, and the 255 inside it must be doubled like any other
  // payload byte.
  rfc2217::AppendRequest({Setting::kBaud, 0x0000ff00}, &wire);
  EXPECT_EQ(wire, B({255, 250, 44, 1, 0, 0, 255, 255, 0, 255, 240}));
}

}  // namespace
}  // namespace mirravane::telnet
