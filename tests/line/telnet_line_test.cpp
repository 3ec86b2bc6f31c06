// telnet_line_test.cpp - the telnet: and rfc2217: lines against servers nobody here wrote
// (ser2net, pyserial's RFC 2217 server) and against a small scripted server for what those
// cannot be made to do (refuse one setting, stay silent, close at once).
//
// The serial device behind each server is a pty; the test holds its master, so it sees the
// bytes the device would send and receive, and `stty -F` on the slave shows the speed and
// framing the server set. ser2net and pyserial cannot put a pty in 7 data bits or parity (the
// kernel refuses), so framing is checked through stop bits and flow control.
#include "line/line.h"
#include "line/telnet_codec.h"
#include "line_test_util.h"
#include "telnet_servers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace mirravane {
namespace {

using namespace mirravane::testing;

// The warnings lines give while the test runs, instead of standard error.
struct Warnings {
  Warnings() {
    SetLineWarningSink([this](const std::string& text) {
      std::lock_guard lock(mutex);
      said.push_back(text);
    });
  }
  ~Warnings() { SetLineWarningSink(nullptr); }
  std::string All() {
    std::lock_guard lock(mutex);
    std::string text;
    for (const auto& s : said) text += s + "\n";
    return text;
  }
  std::mutex mutex;
  std::vector<std::string> said;
};

std::unique_ptr<Line> Open(const std::string& text, const LineSettings& settings,
                           std::string* error) {
  auto wanted = ParseLineChoice(text, settings, error);
  EXPECT_TRUE(wanted.has_value()) << *error;
  return wanted ? OpenLine(*wanted, error) : nullptr;
}

// Every byte value, many times over, each way: 0xFF must be escaped on the way out and
// unescaped on the way in, and no negotiation may show as data.
void ExpectEveryByteBothWays(Line& line, int far_end) {
  const auto data = AllByteValues(16);
  ASSERT_TRUE(line.Write(data).ok());
  EXPECT_EQ(ReadFromFd(far_end, data.size()), data) << "to the device";
  WriteToFd(far_end, data);
  EXPECT_EQ(ReadFromLine(line, data.size()), data) << "from the device";
}

TEST(ParseLineChoice, TelnetAndRfc2217Words) {
  struct Case {
    const char* text;
    TcpProtocol protocol;
    const char* host;
    const char* port;  // "" when refused
    const char* error;
  };
  const Case cases[] = {
      {"rfc2217:console.lab:2001", TcpProtocol::kRfc2217, "console.lab", "2001", ""},
      {"rfc2217://10.0.0.2:7000", TcpProtocol::kRfc2217, "10.0.0.2", "7000", ""},
      {"rfc2217:[::1]:2217", TcpProtocol::kRfc2217, "::1", "2217", ""},
      {"telnet:host:23", TcpProtocol::kTelnet, "host", "23", ""},
      {"telnet://[::1]:23", TcpProtocol::kTelnet, "::1", "23", ""},
      {"tcp:host:23", TcpProtocol::kRaw, "host", "23", ""},
      {"rfc2217:host", TcpProtocol::kRaw, "", "",
       "rfc2217 line 'rfc2217:host' needs a port (rfc2217:HOST:PORT)"},
      {"telnet::23", TcpProtocol::kRaw, "", "",
       "telnet line 'telnet::23' needs a host (telnet:HOST:PORT)"},
      {"rfc2217:h:70000", TcpProtocol::kRaw, "", "",
       "rfc2217 port '70000' must be a number from 1 to 65535"},
  };
  const LineSettings settings{9600, 7, Parity::kEven, 1, FlowControl::kNone};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto wanted = ParseLineChoice(c.text, settings, &error);
    if (!*c.port) {
      EXPECT_FALSE(wanted);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_TRUE(wanted) << error;
    EXPECT_EQ(wanted->kind, LineKind::kTcp);
    EXPECT_EQ(wanted->protocol, c.protocol);
    EXPECT_EQ(wanted->host, c.host);
    EXPECT_EQ(wanted->port, c.port);
    EXPECT_EQ(wanted->settings, settings);  // sent to the server by rfc2217:
  }
  // DTR and RTS at open go to the server over rfc2217:, and are refused for the others.
  std::string error;
  LineChoice telnet = *ParseLineChoice("telnet:127.0.0.1:1", {}, &error);
  telnet.dtr = true;
  EXPECT_EQ(OpenLine(telnet, &error), nullptr);
  EXPECT_EQ(error, "DTR exists only on a serial device");
}

const LineSettings k57600N2{57600, 8, Parity::kNone, 2, FlowControl::kNone};
const LineSettings k19200Rts{19200, 8, Parity::kNone, 1, FlowControl::kRtsCts};

void ExpectPortSetTo(const std::string& device, const LineSettings& s) {
  const std::string stty = SttyOf(device);
  EXPECT_TRUE(HasWord(stty, std::to_string(s.baud))) << stty;
  EXPECT_TRUE(HasWord(stty, s.stop_bits == 2 ? "cstopb" : "-cstopb")) << stty;
  EXPECT_TRUE(HasWord(stty, s.flow == FlowControl::kRtsCts ? "crtscts" : "-crtscts")) << stty;
}

TEST(Rfc2217Line, Ser2netSetsThePortCarriesEveryByteAndChangesSpeed) {
  ServedPty device;
  Ser2net server(device.slave_name, true);
  Warnings warnings;
  std::string error;
  auto line = Open(server.Line(), k57600N2, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(warnings.All(), "");
  EXPECT_EQ(line->Settings(), k57600N2);
  EXPECT_EQ(line->Baud(), 57600u);
  EXPECT_EQ(line->Description(), "rfc2217 127.0.0.1:" + std::to_string(server.port) + " 57600 8N2");
  ExpectPortSetTo(device.slave_name, k57600N2);
  ExpectEveryByteBothWays(*line, device.master.get());

  ASSERT_TRUE(line->Configure(k19200Rts, &error)) << error;
  EXPECT_EQ(line->Settings(), k19200Rts);
  ExpectPortSetTo(device.slave_name, k19200Rts);
  EXPECT_TRUE(line->SendBreak().ok());
  // ser2net reports the modem lines it sees once asked to; a pty shows none of them up.
  EXPECT_TRUE(WaitUntil([&] {
    std::byte scratch[16];
    line->Read(scratch);
    return line->QueryModemLines().has_value();
  }));
  ExpectEveryByteBothWays(*line, device.master.get());
}

TEST(Rfc2217Line, PyserialServerSetsThePortAndCarriesEveryByte) {
  ServedPty device;
  PyserialServer server(device.slave_name);
  Warnings warnings;
  std::string error;
  auto line = Open(server.Line(), k57600N2, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(warnings.All(), "");
  EXPECT_EQ(line->Settings(), k57600N2);
  ExpectPortSetTo(device.slave_name, k57600N2);
  ExpectEveryByteBothWays(*line, device.master.get());
  ASSERT_TRUE(line->Configure(k19200Rts, &error)) << error;
  ExpectPortSetTo(device.slave_name, k19200Rts);
  EXPECT_TRUE(line->SetModemLine(ModemLine::kDtr, false, &error)) << error;
  ExpectEveryByteBothWays(*line, device.master.get());

  // Opened again on the same choice (as the terminal does after a loss), the line is the same:
  // the server takes the settings anew, whatever the port was left at meanwhile.
  // The server takes one client at a time and needs a moment (its reader's timeout) before it
  // accepts the next: it is back when its worker threads are gone.
  line.reset();
  ASSERT_TRUE(WaitUntil([&] { return ThreadsOf(server.process->pid()) == 1; }));
  ASSERT_EQ(system(("stty -F " + device.slave_name + " 1200 -cstopb").c_str()), 0);
  line = Open(server.Line(), k57600N2, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(warnings.All(), "");
  ExpectPortSetTo(device.slave_name, k57600N2);
  ExpectEveryByteBothWays(*line, device.master.get());
}

TEST(Rfc2217Line, ServerThatClosesEndsTheLineAndTheSameChoiceConnectsAgain) {
  ServedPty device;
  std::optional<Ser2net> server(std::in_place, device.slave_name, true);
  const std::string text = server->Line();
  std::string error;
  auto line = Open(text, k57600N2, &error);
  ASSERT_TRUE(line) << error;
  server->process->Stop();
  LineIo end;
  ReadToEnd(*line, &end);
  EXPECT_TRUE(end.ended());
  if (end.status == LineStatus::kClosed) {
    EXPECT_EQ(line->Explain(end), line->Description() + ": the server closed the connection");
  }
  line.reset();
  EXPECT_EQ(Open(text, k57600N2, &error), nullptr);
  EXPECT_NE(error.find("rfc2217 127.0.0.1:"), std::string::npos) << error;
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;

  // The server back on its port: the same words give the same line.
  const int port = server->port;
  server.reset();
  TempDir dir;
  WriteFile(dir.path + "/s.yaml", "connection: &again\n  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                                      std::to_string(port) + "\n  connector: serialdev," +
                                      device.slave_name + ",9600n81,local\n");
  ServerProcess again({"/usr/sbin/ser2net", "-n", "-d", "-c", dir.path + "/s.yaml"},
                      dir.path + "/log");
  ASSERT_TRUE(WaitUntil([&] { return Listening(port); }));
  line = Open(text, k19200Rts, &error);
  ASSERT_TRUE(line) << error;
  ExpectPortSetTo(device.slave_name, k19200Rts);
  ExpectEveryByteBothWays(*line, device.master.get());
}

TEST(TelnetLine, Ser2netWithoutPortControl) {
  ServedPty device;
  Ser2net server(device.slave_name, false);
  {
    // rfc2217: to a server that refuses port control: a usable line, a warning, and no
    // settings that pretend to be the port's.
    Warnings warnings;
    std::string error;
    auto line = Open(server.Line("rfc2217"), k57600N2, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(warnings.All(), "rfc2217 127.0.0.1:" + std::to_string(server.port) +
                                  ": the server refuses port control; speed and framing stay "
                                  "as they are\n");
    EXPECT_EQ(line->Settings(), LineSettings{});
    EXPECT_EQ(line->Baud(), 0u);
    EXPECT_FALSE(line->Configure(k19200Rts, &error));
    EXPECT_EQ(error, "rfc2217 127.0.0.1:" + std::to_string(server.port) +
                         ": the server refuses port control");
    EXPECT_FALSE(line->QueryModemLines());
    ExpectEveryByteBothWays(*line, device.master.get());
  }
  // ser2net lets the device go a moment after the connection ends.
  std::string error;
  std::unique_ptr<Line> line;
  ASSERT_TRUE(WaitUntil([&] {
    line = Open(server.Line("telnet"), {}, &error);
    if (!line) return false;
    const auto probe = Bytes("probe");
    line->Write(probe);
    std::vector<std::byte> got(probe.size());
    pollfd p{device.master.get(), POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) return false;
    return read(device.master.get(), got.data(), got.size()) == 5;
  }));
  EXPECT_EQ(line->Description(), "telnet 127.0.0.1:" + std::to_string(server.port));
  EXPECT_FALSE(line->Configure(k19200Rts, &error));
  EXPECT_EQ(error, "telnet 127.0.0.1:" + std::to_string(server.port) +
                       ": a telnet line has no port control (use rfc2217:)");
  EXPECT_TRUE(line->SendBreak().ok());  // as the telnet BREAK command
  ExpectEveryByteBothWays(*line, device.master.get());
}

// ---- A scripted server, for what the real ones cannot be made to do.

class FakeServer : private telnet::TelnetHandler {
 public:
  // The reply payload to a port control request (code and value), or nothing to stay silent.
  using Answer =
      std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;
  struct Script {
    bool port_control = true;
    Answer answer;
    std::vector<std::byte> greeting;  // sent one byte at a time, before anything else
    bool close_after_greeting = false;
    bool silent_about_port_control = false;  // until AgreeNow()
    bool refuse_binary = false;              // a server that sends and takes text only
  };

  explicit FakeServer(Script script) : script_(std::move(script)) {
    listen_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    EXPECT_EQ(getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
    EXPECT_EQ(listen(listen_.get(), 1), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() override {
    stop_ = true;
    thread_.join();
  }
  std::string Line(const char* kind = "rfc2217") const {
    return std::string(kind) + ":127.0.0.1:" + std::to_string(port_);
  }
  // Sends DO COM-PORT-OPTION now (to a client whose WILL was left unanswered).
  void AgreeNow() { agree_now_ = true; }
  // What came as data, and the options the client sent, as "WILL 44;DO 0;...".
  std::vector<std::byte> Data() {
    std::lock_guard lock(mutex_);
    return data_;
  }
  std::string Options() {
    std::lock_guard lock(mutex_);
    return options_;
  }

 private:
  void Send(const std::vector<std::byte>& bytes) {
    if (!bytes.empty()) ::send(conn_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void OnCommand(std::uint8_t) override {}
  void OnOption(std::uint8_t verb, std::uint8_t option) override {
    static const char* kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
    {
      std::lock_guard lock(mutex_);
      options_ += std::string(kVerbs[verb - telnet::kWill]) + " " + std::to_string(option) + ";";
    }
    std::vector<std::byte> reply;
    if (option == telnet::kOptComPort && script_.silent_about_port_control) return;
    const bool known = (option == telnet::kOptBinary && !script_.refuse_binary) ||
                       option == telnet::kOptSga ||
                       (option == telnet::kOptComPort && script_.port_control);
    if (verb == telnet::kWill)
      telnet::AppendOption(known ? telnet::kDo : telnet::kDont, option, &reply);
    if (verb == telnet::kDo)
      telnet::AppendOption(known ? telnet::kWill : telnet::kWont, option, &reply);
    Send(reply);
  }
  void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    if (option != telnet::kOptComPort || payload.empty()) return;
    {
      std::lock_guard lock(mutex_);
      options_ += "SB " + std::to_string(payload[0]) + ";";
    }
    std::optional<std::vector<std::uint8_t>> reply;
    if (script_.answer) {
      reply = script_.answer(payload);
    } else {
      reply.emplace(payload.begin(), payload.end());  // agrees to everything
      (*reply)[0] = static_cast<std::uint8_t>((*reply)[0] + 100);
    }
    if (!reply) return;
    std::vector<std::byte> out;
    telnet::AppendSubnegotiation(telnet::kOptComPort, *reply, &out);
    Send(out);
  }
  void Serve() {
    pollfd p{listen_.get(), POLLIN, 0};
    while (!stop_ && poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    conn_.Reset(accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    for (std::byte b : script_.greeting) {
      Send({b});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (script_.close_after_greeting) {
      // An orderly end: all it said arrives, then end of file (closing with unread input
      // would reset the connection and could drop what it said).
      shutdown(conn_.get(), SHUT_WR);
      while (!stop_) {
        pollfd c{conn_.get(), POLLIN, 0};
        std::byte sink[256];
        if (poll(&c, 1, 50) > 0 && read(conn_.get(), sink, sizeof sink) <= 0) break;
      }
      return;
    }
    telnet::TelnetDecoder decoder;
    decoder.set_binary(true);
    while (!stop_) {
      if (agree_now_.exchange(false)) {
        std::vector<std::byte> agree;
        telnet::AppendOption(telnet::kDo, telnet::kOptComPort, &agree);
        Send(agree);
      }
      pollfd c{conn_.get(), POLLIN, 0};
      if (poll(&c, 1, 50) <= 0) continue;
      std::byte buffer[4096];
      ssize_t n = read(conn_.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      std::vector<std::byte> data;
      decoder.Feed(std::span(buffer, static_cast<std::size_t>(n)), &data, *this);
      std::vector<std::byte> echo;
      telnet::AppendData(data, true, &echo);
      Send(echo);
      std::lock_guard lock(mutex_);
      data_.insert(data_.end(), data.begin(), data.end());
    }
  }

  Script script_;
  UniqueFd listen_, conn_;
  int port_ = 0;
  std::atomic<bool> stop_{false}, agree_now_{false};
  std::mutex mutex_;
  std::vector<std::byte> data_;
  std::string options_;
  std::thread thread_;
};

std::vector<std::byte> Wire(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

TEST(Rfc2217Line, RefusedSettingAndSilentServerAreToldApart) {
  struct Case {
    const char* name;
    FakeServer::Answer answer;
    bool open_warns;
    std::string configure_error;  // after "rfc2217 127.0.0.1:PORT: "
    std::uint32_t baud_after;
  };
  // Keeps 9600 whatever it is asked; agrees to the rest.
  FakeServer::Answer keeps_9600 = [](std::span<const std::uint8_t> p) {
    std::vector<std::uint8_t> r(p.begin(), p.end());
    r[0] = static_cast<std::uint8_t>(r[0] + 100);
    if (p[0] == 1) r = {101, 0, 0, 0x25, 0x80};
    return std::optional(r);
  };
  // Agrees at connect, then never answers the speed again.
  auto asked = std::make_shared<int>(0);
  FakeServer::Answer silent_later = [asked](std::span<const std::uint8_t> p) {
    std::vector<std::uint8_t> r(p.begin(), p.end());
    r[0] = static_cast<std::uint8_t>(r[0] + 100);
    if (p[0] == 1 && ++*asked > 1) return std::optional<std::vector<std::uint8_t>>();
    return std::optional(r);
  };
  const Case cases[] = {
      {"refuses the speed", keeps_9600, true, "the server keeps speed 9600 (asked 19200)", 9600},
      {"does not answer", silent_later, false, "no answer about speed in 3 s", 57600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server({true, c.answer, {}, false});
    Warnings warnings;
    std::string error;
    auto line = Open(server.Line(), k57600N2, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(!warnings.All().empty(), c.open_warns) << warnings.All();
    const std::string name = "rfc2217 127.0.0.1:" + server.Line().substr(18) + ": ";
    EXPECT_FALSE(line->Configure(k19200Rts, &error));
    EXPECT_EQ(error, name + c.configure_error);
    EXPECT_EQ(line->Settings().baud, c.baud_after);
    // The line goes on.
    const auto data = AllByteValues(4);
    ASSERT_TRUE(line->Write(data).ok());
    EXPECT_EQ(ReadFromLine(*line, data.size()), data);
  }
}

TEST(Rfc2217Line, ServerThatAgreesLateStillGetsTheSettings) {
  FakeServer::Script script;
  script.silent_about_port_control = true;
  FakeServer server(script);
  Warnings warnings;
  std::string error;
  auto line = Open(server.Line(), k57600N2, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(warnings.All(), "rfc2217 127.0.0.1:" + server.Line().substr(18) +
                                ": no answer about port control in 3 s\n");
  EXPECT_EQ(line->Settings(), LineSettings{});
  server.AgreeNow();
  // The settings go unasked-for as soon as it agrees; Configure right after waits for its own
  // answers, not for the earlier ones still on their way.
  ASSERT_TRUE(WaitUntil([&] {
    std::byte scratch[16];
    line->Read(scratch);
    return line->Settings() == k57600N2;
  }));
  EXPECT_TRUE(line->Configure(k19200Rts, &error)) << error;
  EXPECT_EQ(line->Settings(), k19200Rts);
  EXPECT_NE(server.Options().find("SB 1;SB 2;SB 3;SB 4;SB 5;"), std::string::npos)
      << server.Options();
}

// The stop descriptor (the terminal's or the stop signal's) ends a wait for a server at once.
TEST(Rfc2217Line, StopDescriptorEndsTheWaitsForTheServer) {
  // Agrees to everything at connect, then never answers about the speed again.
  auto asked = std::make_shared<int>(0);
  FakeServer::Script script;
  script.answer = [asked](std::span<const std::uint8_t> p) {
    std::vector<std::uint8_t> r(p.begin(), p.end());
    r[0] = static_cast<std::uint8_t>(r[0] + 100);
    if (p[0] == 1 && ++*asked > 1) return std::optional<std::vector<std::uint8_t>>();
    return std::optional(r);
  };
  FakeServer server(script);
  std::string error;
  auto line = Open(server.Line(), k57600N2, &error);
  ASSERT_TRUE(line) << error;
  int stop[2];
  ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  SetLineStopFd(stop[0]);
  EXPECT_FALSE(line->Configure(k19200Rts, &error));
  EXPECT_TRUE(error.starts_with("rfc2217 127.0.0.1:" + server.Line().substr(18) +
                                ": stopped before the server answered about speed"))
      << error;

  FakeServer::Script mute;
  mute.silent_about_port_control = true;
  FakeServer silent(mute);
  EXPECT_EQ(Open(silent.Line(), k57600N2, &error), nullptr);
  EXPECT_EQ(error, "rfc2217 127.0.0.1:" + silent.Line().substr(18) +
                       ": stopped while waiting for the server");
  SetLineStopFd(-1);
  close(stop[0]);
  close(stop[1]);
}

// Without binary, telnet's CR is CR NUL (or CR LF) on the wire, both ways.
TEST(TelnetLine, WithoutBinaryCrTravelsAsCrNul) {
  FakeServer::Script script;
  script.refuse_binary = true;
  script.greeting = Wire({'x', '\r', 0, 'y', '\r', '\n'});
  FakeServer server(script);
  std::string error;
  auto line = Open(server.Line("telnet"), {}, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(ReadFromLine(*line, 5), Bytes("x\ry\r\n"));
  ASSERT_TRUE(line->Write(Bytes("a\rb\r\n\xff")).ok());
  // The scripted server reads its input as binary, so it shows the NUL we put after CR.
  ASSERT_TRUE(WaitUntil([&] { return server.Data().size() >= 7; }));
  EXPECT_EQ(server.Data(), Wire({'a', '\r', 0, 'b', '\r', '\n', 0xff}));
}

TEST(TelnetLine, AnswersEveryOptionAndNeverShowsNegotiationAsData) {
  // Options offered and asked that we do not do (terminal type, window size, linemode, a
  // subnegotiation for one of them, a NOP), split into single bytes, between data.
  FakeServer server({true, nullptr,
                     Wire({'a', 255, 253, 24,  'b', 255, 253, 31,  255, 251, 34,  255, 250,
                           24,  1,   255, 240, 255, 241, 255, 255, 'c', 255, 251, 1}),
                     false});
  std::string error;
  auto line = Open(server.Line("telnet"), {}, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(ReadFromLine(*line, 4), Wire({'a', 'b', 255, 'c'}));
  // Refused what we do not do, accepted the echo, asked binary and SGA; no port control.
  ASSERT_TRUE(WaitUntil([&] { return server.Options().find("DO 1;") != std::string::npos; }));
  const std::string options = server.Options();
  for (const char* want : {"WONT 24;", "WONT 31;", "DONT 34;", "WILL 0;", "DO 0;", "DO 3;"})
    EXPECT_NE(options.find(want), std::string::npos) << want << " in " << options;
  EXPECT_EQ(options.find("44"), std::string::npos) << options;
  EXPECT_EQ(server.Data(), std::vector<std::byte>{});
}

TEST(Rfc2217Line, FakeServerDrivesModemLinesAndCloses) {
  FakeServer server({true, nullptr, Wire({255, 250, 44, 107, 0xb0, 255, 240}), false});
  std::string error;
  LineChoice wanted = *ParseLineChoice(server.Line(), k57600N2, &error);
  wanted.dtr = false;
  auto line = OpenLine(wanted, &error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(WaitUntil([&] {
    std::byte scratch[16];
    line->Read(scratch);
    return line->QueryModemLines().has_value();
  }));
  const ModemLines m = *line->QueryModemLines();
  EXPECT_EQ(m, (ModemLines{false, true, true, true, true, false}));
  ASSERT_TRUE(line->SetModemLine(ModemLine::kRts, false, &error)) << error;
  EXPECT_FALSE(line->QueryModemLines()->rts);

  // A server that says a word and closes: the word is data, then the line has ended.
  FakeServer closing({true, nullptr, Wire({255, 251, 0, 'b', 'y', 'e'}), true});
  line = Open(closing.Line(), {}, &error);
  ASSERT_TRUE(line) << error;
  LineIo end;
  EXPECT_EQ(ReadToEnd(*line, &end), Bytes("bye"));
  EXPECT_EQ(end.status, LineStatus::kClosed);
  EXPECT_EQ(line->Explain(end), line->Description() + ": the server closed the connection");
}

}  // namespace
}  // namespace mirravane
