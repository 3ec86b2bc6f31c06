// telnet_line.cpp - a telnet connection (telnet:HOST:PORT), with the serial port's settings
// over it when the server offers them (rfc2217:HOST:PORT, RFC 2217).
//
// Every byte from the socket goes through one TelnetDecoder; data comes out of Read, options
// are answered through TelnetOptions, port control answers are kept in ComPortState. Calls
// that need an answer (Configure, SetModemLine, and the connect) send their request and read
// the socket until it comes or a bounded wait ends; data read meanwhile is kept and handed out
// by the next Reads, and Fd() is then a descriptor that is always readable, so a caller
// polling it is not left waiting for data we already hold. What we send goes through one queue,
// so an answer to the server never lands inside an escaped byte of the user's data.
#include "line/com_port_control.h"
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/tcp_connect.h"
#include "line/telnet_codec.h"
#include "line/telnet_options.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mirravane {
namespace {

using Clock = std::chrono::steady_clock;
using rfc2217::Setting;

constexpr int kAnswerWaitMs = 3000;  // for each answer we wait for: long for a busy server,
                                     // short for a person looking at a frozen screen
constexpr int kBreakMs = 250;
constexpr std::size_t kWriteChunk = 65536;

class TelnetLine final : public FdLine, private telnet::TelnetHandler {
 public:
  TelnetLine(UniqueFd fd, UniqueFd ready, SysIo& io, bool port_control, std::string name)
      : FdLine(std::move(fd), io, true),
        port_control_(port_control),
        name_(std::move(name)),
        ready_(std::move(ready)),
        options_(port_control ? std::vector<std::uint8_t>{telnet::kOptBinary, telnet::kOptSga,
                                                          telnet::kOptComPort}
                              : std::vector<std::uint8_t>{telnet::kOptBinary, telnet::kOptSga},
                 {telnet::kOptBinary, telnet::kOptSga, telnet::kOptEcho}) {}

  // Negotiates the options and, with port control, sets the line as wanted. Problems that leave
  // the line usable are warnings; a connection that ends meanwhile fails the open.
  bool Start(const LineChoice& wanted, std::string* error);

  int Fd() const override { return HeldInput() ? ready_.get() : FdLine::Fd(); }
  LineIo Read(std::span<std::byte> buffer) override;
  LineIo SendBreak() override;
  bool Configure(const LineSettings& settings, std::string* error) override;
  LineSettings Settings() const override { return PortControl() ? settings_ : LineSettings{}; }
  bool SetModemLine(ModemLine which, bool on, std::string* error) override;
  std::optional<ModemLines> QueryModemLines() const override;

  std::string Description() const override {
    std::string text = Kind() + " " + name_;
    if (PortControl()) text += " " + FormatSerialSettings(settings_);
    return text;
  }
  std::uint32_t Baud() const override { return PortControl() ? settings_.baud : 0; }
  std::string Explain(const LineIo& io) const override {
    if (io.status == LineStatus::kClosed && (io.error == 0 || io.error == EPIPE))
      return Description() + ": the server closed the connection";
    return Line::Explain(io);
  }

 private:
  LineIo DoWrite(std::span<const std::byte> data, int stall_ms) override;

  void OnCommand(std::uint8_t) override {}  // NOP, GA, AYT and the rest ask nothing of us
  void OnOption(std::uint8_t verb, std::uint8_t option) override {
    const bool had = PortControl();
    options_.Received(verb, option, &pending_out_);
    decoder_.set_binary(options_.HimOn(telnet::kOptBinary));
    // Port control agreed after the connect stopped waiting: the settings go now, unwaited;
    // their answers still count (OnSubnegotiation).
    if (!had && PortControl() && started_) SendSettings(wanted_);
  }
  void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    // Taken while our WILL is still unanswered too: a server may agree and report at once.
    if (option != telnet::kOptComPort || !port_control_ ||
        options_.us(telnet::kOptComPort) == telnet::TelnetOptions::State::kNo)
      return;
    std::array<std::uint32_t, rfc2217::kSettings> before{};
    for (std::size_t i = 0; i < before.size(); ++i)
      before[i] = comport_.answer(static_cast<Setting>(i)).count;
    comport_.Received(payload, &pending_out_);
    // Settings() tells what the server last confirmed, asked for or not.
    for (std::size_t i = 0; i < before.size(); ++i) {
      const auto& got = comport_.answer(static_cast<Setting>(i));
      if (got.count != before[i])
        rfc2217::ApplyAnswer(static_cast<Setting>(i), got.value, &settings_);
    }
  }
  void Request(const rfc2217::Request& r) {
    ++asked_[static_cast<int>(r.setting)];
    rfc2217::AppendRequest(r, &pending_out_);
  }
  // Queues the requests for the port's settings (and DTR, RTS as chosen), and the reports wanted.
  std::vector<rfc2217::Request> SendSettings(const LineChoice& wanted);

  std::string Kind() const { return port_control_ ? "rfc2217" : "telnet"; }
  bool PortControl() const { return port_control_ && options_.UsOn(telnet::kOptComPort); }
  bool HeldInput() const { return held_start_ < held_.size() || ended_.has_value(); }
  // One read of the socket through the decoder; data goes to held_. False once it ended.
  bool PumpSocket();
  // Sends what is queued, waiting at most stall_ms; false if something is left.
  LineIo FlushPending(int stall_ms);
  // Reads (keeping the data) until done() or the time is up; false if not done.
  template <typename Done>
  bool WaitFor(Done done, int ms);
  // Sends the requests (unless already queued) and waits for their answers; "" or what went
  // wrong, for the user.
  std::string Ask(const std::vector<rfc2217::Request>& requests, bool queued = false);
  std::string NoPortControl() const;

  bool port_control_;
  std::string name_;
  UniqueFd ready_;  // an eventfd that is always readable: Fd() while input is held
  telnet::TelnetDecoder decoder_;
  telnet::TelnetOptions options_;
  rfc2217::ComPortState comport_;
  LineSettings settings_;
  std::vector<std::byte> held_;  // data read while waiting for an answer
  std::size_t held_start_ = 0;
  std::optional<LineIo> ended_;         // how the socket ended while data was still held
  std::vector<std::byte> pending_out_;  // bytes that must leave before anything else
  std::vector<std::byte> scratch_;      // encoded data on its way out
  std::vector<std::byte> raw_;          // bytes read from the socket
  std::array<std::uint32_t, rfc2217::kSettings> asked_{};  // requests sent, per setting
  LineChoice wanted_;     // what the connect asked, for a server that agrees late
  bool started_ = false;  // the connect has stopped waiting
  bool stopped_ = false;  // the last wait was ended by the user (SetLineStopFd)
};

bool TelnetLine::PumpSocket() {
  if (ended_) return false;
  std::byte raw[4096];
  for (;;) {
    LineIo io = FdLine::Read(raw);
    if (io.ended()) {
      ended_ = io;
      return false;
    }
    if (io.count == 0) return true;
    decoder_.Feed(std::span(raw, io.count), &held_, *this);
    if (io.count < sizeof raw) return true;
  }
}

LineIo TelnetLine::FlushPending(int stall_ms) {
  if (pending_out_.empty()) return {};
  LineIo io = FdLine::DoWrite(pending_out_, stall_ms);
  pending_out_.erase(pending_out_.begin(),
                     pending_out_.begin() + static_cast<std::ptrdiff_t>(io.count));
  if (io.ended()) {
    pending_out_.clear();  // nobody will take it now
    if (!ended_) ended_ = LineIo{0, io.status, io.error};
  }
  return io;
}

template <typename Done>
bool TelnetLine::WaitFor(Done done, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  stopped_ = false;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    if (FlushPending(static_cast<int>(left)).ended()) return false;
    if (done()) return true;
    if (left == 0 || ended_) return false;
    pollfd p[2] = {{FdLine::Fd(), POLLIN, 0}, {LineStopFd(), POLLIN, 0}};
    int r = io().Poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !PumpSocket()) return done();
    if (r > 0 && (p[1].revents & POLLIN) && !done()) {
      stopped_ = true;  // the user would rather not wait
      return false;
    }
  }
}

LineIo TelnetLine::Read(std::span<std::byte> buffer) {
  if (buffer.empty()) return {};
  FlushPending(0);  // a connection it finds ended is told below, after the data held
  if (held_start_ == held_.size()) {
    held_.clear();
    held_start_ = 0;
    if (ended_) return *ended_;
    // Read until data comes or nothing is waiting; negotiation alone returns nothing. The
    // data is never longer than what was read, so it fits the caller's buffer.
    raw_.resize(buffer.size());
    while (held_.empty()) {
      LineIo io = FdLine::Read(raw_);
      if (io.ended()) {
        FlushPending(0);
        return io;
      }
      if (io.count == 0) break;
      decoder_.Feed(std::span(raw_.data(), io.count), &held_, *this);
    }
    FlushPending(0);  // the answers to what came
  }
  std::size_t n = std::min(buffer.size(), held_.size() - held_start_);
  std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(held_start_), n, buffer.begin());
  held_start_ += n;
  return {n};
}

LineIo TelnetLine::DoWrite(std::span<const std::byte> data, int stall_ms) {
  if (LineIo io = FlushPending(stall_ms); !io.ok() || !pending_out_.empty())
    return {0, io.ok() ? LineStatus::kTimedOut : io.status, io.error};
  const bool binary = options_.UsOn(telnet::kOptBinary);
  std::size_t done = 0;
  while (done < data.size()) {
    std::span<const std::byte> chunk =
        data.subspan(done, std::min(kWriteChunk, data.size() - done));
    // Binary data without 0xFF is its own encoding: it goes as it is, uncopied.
    const bool as_is = binary && std::memchr(chunk.data(), telnet::kIac, chunk.size()) == nullptr;
    if (!as_is) {
      scratch_.clear();
      telnet::AppendData(chunk, binary, &scratch_);
    }
    LineIo io = FdLine::DoWrite(as_is ? chunk : std::span<const std::byte>(scratch_), stall_ms);
    if (io.ok()) {
      done += chunk.size();
      continue;
    }
    if (as_is) return {done + io.count, io.status, io.error};
    // Count the input bytes whose encoding went out whole; one cut in half counts as sent and
    // its rest is queued, so the stream never holds half an escape.
    std::size_t sent = 0, at = 0;
    while (sent < chunk.size() && at < io.count) {
      const std::size_t length = telnet::EncodedLength(chunk, sent, binary);
      if (at + length > io.count && io.status == LineStatus::kTimedOut)
        pending_out_.assign(scratch_.begin() + static_cast<std::ptrdiff_t>(io.count),
                            scratch_.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
      ++sent;
    }
    return {done + sent, io.status, io.error};
  }
  return {done};
}

std::string TelnetLine::NoPortControl() const {
  if (!port_control_)
    return Kind() + " " + name_ + ": a telnet line has no port control (use rfc2217:)";
  return Kind() + " " + name_ + ": the server refuses port control";
}

std::string TelnetLine::Ask(const std::vector<rfc2217::Request>& requests, bool queued) {
  // The server answers each request in turn: ours is answered when the count of answers for
  // its setting reaches the count of requests, earlier ones (a late connect's) included.
  std::vector<std::uint32_t> target;
  for (const auto& r : requests) {
    if (!queued) Request(r);
    target.push_back(asked_[static_cast<int>(r.setting)]);
  }
  auto answered = [&] {
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (comport_.answer(requests[i].setting).count < target[i]) return false;
    return true;
  };
  WaitFor(answered, kAnswerWaitMs);
  if (ended_ && !answered()) return Explain(*ended_);
  std::string problem;
  int more = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& [setting, value] = requests[i];
    const auto& got = comport_.answer(setting);
    std::string what;
    if (got.count < target[i]) {
      asked_[static_cast<int>(setting)] = got.count;  // a server that drops answers: start anew
      what = stopped_ ? std::string("stopped before the server answered about ") +
                            rfc2217::SettingName(setting)
                      : std::string("no answer about ") + rfc2217::SettingName(setting) + " in " +
                            std::to_string(kAnswerWaitMs / 1000) + " s";
    } else {
      if (got.value != value)
        what = std::string("the server keeps ") + rfc2217::SettingName(setting) + " " +
               rfc2217::ValueText(setting, got.value) + " (asked " +
               rfc2217::ValueText(setting, value) + ")";
    }
    if (what.empty()) continue;
    if (problem.empty())
      problem = what;
    else
      ++more;
  }
  if (problem.empty()) return {};
  if (more > 0) problem += " and " + std::to_string(more) + " more";
  return Kind() + " " + name_ + ": " + problem;
}

std::vector<rfc2217::Request> TelnetLine::SendSettings(const LineChoice& wanted) {
  std::vector<rfc2217::Request> requests = rfc2217::SettingsRequests(wanted.settings);
  if (wanted.dtr)
    requests.push_back({Setting::kDtr, *wanted.dtr ? rfc2217::kDtrOn : rfc2217::kDtrOff});
  if (wanted.rts)
    requests.push_back({Setting::kRts, *wanted.rts ? rfc2217::kRtsOn : rfc2217::kRtsOff});
  rfc2217::AppendNoLineState(&pending_out_);
  rfc2217::AppendModemStateMask(
      rfc2217::kModemCd | rfc2217::kModemRi | rfc2217::kModemDsr | rfc2217::kModemCts,
      &pending_out_);
  for (const auto& r : requests) Request(r);
  return requests;
}

bool TelnetLine::Start(const LineChoice& wanted, std::string* error) {
  settings_ = wanted.settings;
  wanted_ = wanted;
  options_.AskUs(telnet::kOptBinary, true, &pending_out_);
  options_.AskHim(telnet::kOptBinary, true, &pending_out_);
  options_.AskUs(telnet::kOptSga, true, &pending_out_);
  options_.AskHim(telnet::kOptSga, true, &pending_out_);
  if (port_control_) options_.AskUs(telnet::kOptComPort, true, &pending_out_);
  const bool answered = WaitFor([&] { return !options_.Pending(); }, kAnswerWaitMs);
  if (stopped_) {
    *error = Kind() + " " + name_ + ": stopped while waiting for the server";
    return false;
  }
  if (ended_ && held_.empty()) {
    *error = Explain(*ended_);
    return false;
  }
  started_ = true;
  const std::string name = Kind() + " " + name_ + ": ";
  const std::string late =
      "no telnet answer from the server in " + std::to_string(kAnswerWaitMs / 1000) + " s";
  if (!port_control_ || ended_) {  // a server that spoke and left: its words show
    if (!answered && !ended_) WarnAboutLine(name + late);
    return true;
  }
  if (options_.us(telnet::kOptComPort) == telnet::TelnetOptions::State::kWantYes) {
    // Should it agree later, the settings go then (OnOption).
    WarnAboutLine(name + "no answer about port control in " + std::to_string(kAnswerWaitMs / 1000) +
                  " s");
    return true;
  }
  if (!PortControl()) {
    WarnAboutLine(NoPortControl() + "; speed and framing stay as they are");
    return true;
  }
  if (!answered) WarnAboutLine(name + late);
  if (std::string problem = Ask(SendSettings(wanted), true); !problem.empty())
    WarnAboutLine(problem);
  if (ended_ && held_.empty()) {
    *error = Explain(*ended_);
    return false;
  }
  return true;
}

bool TelnetLine::Configure(const LineSettings& settings, std::string* error) {
  if (!PortControl()) {
    *error = NoPortControl();
    return false;
  }
  if (settings.baud == 0 || settings.data_bits < 5 || settings.data_bits > 8 ||
      (settings.stop_bits != 1 && settings.stop_bits != 2)) {
    *error = Kind() + " " + name_ + ": unsupported setting " + FormatSerialSettings(settings);
    return false;
  }
  *error = Ask(rfc2217::SettingsRequests(settings));
  return error->empty();
}

LineIo TelnetLine::SendBreak() {
  if (!PortControl()) {
    telnet::AppendCommand(telnet::kBrk, &pending_out_);
    LineIo io = FlushPending(kAnswerWaitMs);
    return {0, io.status, io.error};
  }
  Request({Setting::kBreak, rfc2217::kBreakOn});
  WaitFor([] { return false; }, kBreakMs);  // reads meanwhile, as the break lasts
  Request({Setting::kBreak, rfc2217::kBreakOff});
  LineIo io = FlushPending(kAnswerWaitMs);
  if (ended_ && io.ok()) return {0, ended_->status, ended_->error};
  return {0, io.status, io.error};
}

bool TelnetLine::SetModemLine(ModemLine which, bool on, std::string* error) {
  if (!PortControl()) {
    *error = NoPortControl();
    return false;
  }
  const bool dtr = which == ModemLine::kDtr;
  *error =
      Ask({{dtr ? Setting::kDtr : Setting::kRts, dtr ? (on ? rfc2217::kDtrOn : rfc2217::kDtrOff)
                                                     : (on ? rfc2217::kRtsOn : rfc2217::kRtsOff)}});
  return error->empty();
}

std::optional<ModemLines> TelnetLine::QueryModemLines() const {
  if (!PortControl() || !comport_.modem_state()) return std::nullopt;
  const std::uint8_t state = *comport_.modem_state();
  ModemLines m;
  // Ours as the server last confirmed them; a server opens its port with both up.
  const auto& dtr = comport_.answer(Setting::kDtr);
  const auto& rts = comport_.answer(Setting::kRts);
  m.dtr = dtr.count == 0 || dtr.value == rfc2217::kDtrOn;
  m.rts = rts.count == 0 || rts.value == rfc2217::kRtsOn;
  m.cts = state & rfc2217::kModemCts;
  m.dsr = state & rfc2217::kModemDsr;
  m.cd = state & rfc2217::kModemCd;
  m.ri = state & rfc2217::kModemRi;
  return m;
}

}  // namespace

std::unique_ptr<Line> OpenTelnetLine(const LineChoice& wanted, SysIo& io, std::string* error) {
  const bool port_control = wanted.protocol == TcpProtocol::kRfc2217;
  UniqueFd fd = ConnectTcp(port_control ? "rfc2217" : "telnet", wanted.host, wanted.port, error);
  if (!fd.valid()) return nullptr;
  UniqueFd ready(eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!ready.valid()) {
    *error = "eventfd: " + ErrnoText(errno);
    return nullptr;
  }
  auto line = std::make_unique<TelnetLine>(std::move(fd), std::move(ready), io, port_control,
                                           TcpName(wanted.host, wanted.port));
  if (!line->Start(wanted, error)) return nullptr;
  return line;
}

}  // namespace mirravane
