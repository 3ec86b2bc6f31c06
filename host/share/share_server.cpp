// share_server.cpp - accepting, fan-out with bounded queues, and client input in chunks.
//
// Broadcast first tries to send straight away; what a client's socket does not take goes to
// that client's queue, which Serve sends on when poll says it is writable. A queue over the
// bound drops the client: a reader that stopped must not make the terminal hold the line's
// output, and a gap in the middle of its stream would mislead it worse than an end. Input is
// read one recv at a time per client and queued as that chunk, so a chunk is never split or
// mixed with another client's.
#include "share/share_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace mirravane {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr char kHoldNotice[] = "\r\n[mirravane: an upload is running; your input waits]\r\n";

std::string ClientName(int number) { return "share client " + std::to_string(number); }

}  // namespace

std::unique_ptr<ShareServer> ShareServer::Open(const ShareChoice& choice, std::string* error) {
  ShareListener listener;
  if (!ShareListener::Open(choice, &listener, error)) return nullptr;
  return std::unique_ptr<ShareServer>(new ShareServer(std::move(listener)));
}

ShareServer::~ShareServer() = default;

std::vector<pollfd> ShareServer::PollFds() const {
  std::vector<pollfd> fds;
  fds.push_back({listener_.fd(), POLLIN, 0});
  for (const Client& c : clients_) {
    short events = 0;
    if (!c.eof && HeldInputOf(c.number) < kMaxHeldInput) events |= POLLIN;
    if (c.sent < c.backlog.size()) events |= POLLOUT;
    fds.push_back({c.fd.get(), events, 0});
  }
  return fds;
}

void ShareServer::Serve(std::span<const pollfd> fds) {
  // New clients last: a client dropped since PollFds (by Broadcast) frees its descriptor's
  // number, and a new client given that number must not get the old one's events.
  bool accept = false;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == listener_.fd()) {
      accept = true;
      continue;
    }
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [&](const Client& c) { return c.fd.get() == p.fd; });
    if (it == clients_.end()) continue;  // dropped meanwhile
    const auto index = static_cast<std::size_t>(it - clients_.begin());
    bool alive = true;
    // One chunk per wake, so a flooding client cannot starve the others or the line.
    if (p.revents & POLLIN) alive = ReadFrom(*it) != Read::kFailed;
    // Gone both ways: what it wrote last is read before it goes, to the end.
    if (alive && (p.revents & (POLLHUP | POLLERR))) {
      while (ReadFrom(*it) == Read::kChunk) {
      }
      alive = false;
    }
    if (alive && (p.revents & POLLOUT)) alive = Flush(*it);
    if (!alive) Drop(index, "left");
  }
  if (accept) Accept();
}

void ShareServer::Accept() {
  for (;;) {
    UniqueFd fd(accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid()) return;  // EAGAIN: no more waiting; other errors: try at the next wake
    if (clients_.size() >= kMaxClients) {
      notes_.push_back("share: refused a client (" + std::to_string(kMaxClients) +
                       " are connected)");
      continue;
    }
    Client c;
    c.number = next_number_++;
    c.fd = std::move(fd);
    notes_.push_back(ClientName(c.number) + " joined (" + std::to_string(clients_.size() + 1) +
                     " connected)");
    clients_.push_back(std::move(c));
  }
}

ShareServer::Read ShareServer::ReadFrom(Client& client) {
  ShareChunk chunk{client.number, std::vector<std::byte>(kReadChunk)};
  ssize_t n;
  do n = recv(client.fd.get(), chunk.bytes.data(), chunk.bytes.size(), 0);
  while (n < 0 && errno == EINTR);
  if (n == 0) {
    client.eof = true;  // half closed: it may still want the device's bytes
    return Read::kEnd;
  }
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Read::kNothing : Read::kFailed;
  chunk.bytes.resize(static_cast<std::size_t>(n));
  if (held_ && !client.told_hold) {
    client.told_hold = true;
    const auto* notice = reinterpret_cast<const std::byte*>(kHoldNotice);
    // Into the client's own queue, so it never lands inside a broadcast it has half taken.
    client.backlog.insert(client.backlog.end(), notice, notice + sizeof kHoldNotice - 1);
    if (!Flush(client)) return Read::kFailed;
  }
  input_.push_back(std::move(chunk));
  return Read::kChunk;
}

bool ShareServer::Flush(Client& client) {
  while (client.sent < client.backlog.size()) {
    ssize_t n = send(client.fd.get(), client.backlog.data() + client.sent,
                     client.backlog.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      client.sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  if (client.sent == client.backlog.size()) {
    client.backlog.clear();
    client.sent = 0;
  } else if (client.sent > kMaxBacklog) {  // keep the queue from creeping forward forever
    client.backlog.erase(client.backlog.begin(),
                         client.backlog.begin() + static_cast<std::ptrdiff_t>(client.sent));
    client.sent = 0;
  }
  return true;
}

void ShareServer::Broadcast(std::span<const std::byte> data) {
  if (data.empty()) return;
  for (std::size_t i = 0; i < clients_.size();) {
    Client& c = clients_[i];
    if (c.backlog.size() - c.sent + data.size() > kMaxBacklog) {
      Drop(i,
           "dropped: it took nothing of the last " + std::to_string(kMaxBacklog / 1024) + " KiB");
      continue;
    }
    c.backlog.insert(c.backlog.end(), data.begin(), data.end());
    if (!Flush(c)) {
      Drop(i, "left");
      continue;
    }
    ++i;
  }
}

std::optional<ShareChunk> ShareServer::TakeChunk() {
  if (held_ || input_.empty()) return std::nullopt;
  ShareChunk chunk = std::move(input_.front());
  input_.pop_front();
  return chunk;
}

void ShareServer::SetHold(bool on) {
  held_ = on;
  if (!on)
    for (Client& c : clients_) c.told_hold = false;
}

std::vector<std::string> ShareServer::TakeNotes() { return std::exchange(notes_, {}); }

void ShareServer::Drop(std::size_t index, const std::string& why) {
  const int number = clients_[index].number;
  clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
  // What it wrote and we did not hand on yet still goes to the line: it was sent whole.
  notes_.push_back(ClientName(number) + " " + why + " (" + std::to_string(clients_.size()) +
                   " connected)");
}

std::size_t ShareServer::HeldInputOf(int number) const {
  std::size_t total = 0;
  for (const ShareChunk& c : input_)
    if (c.client == number) total += c.bytes.size();
  return total;
}

}  // namespace mirravane
