// share_server.h - one line shared with other programs through a socket (--share).
//
// The terminal's loop polls PollFds() beside its own and calls Serve() with what poll found.
// What the device sends is handed to Broadcast(), which gives every client the same bytes in
// the same order; a client that does not keep up gets a queue of its own, bounded
// (kMaxBacklog), and is dropped with a note when it is over, so one stalled reader never stops
// the line or the others. What clients write comes back through TakeChunk() in whole chunks,
// one client's at a time, so two writers never interleave inside a chunk. While held (during
// an upload) clients' writes wait, each writer is told so once, and they are handed on when
// the hold ends. Nothing here blocks; nothing prints: notes for the user come from TakeNotes().
#pragma once

#include "line/unique_fd.h"
#include "share/share_choice.h"
#include "share/share_listener.h"

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirravane {

struct ShareChunk {
  int client = 0;  // the client's number, as the notes name it
  std::vector<std::byte> bytes;
};

class ShareServer {
 public:
  static constexpr std::size_t kMaxBacklog = 256 * 1024;   // per client, of the device's bytes
  static constexpr std::size_t kMaxHeldInput = 64 * 1024;  // per client, of its own writes
  static constexpr std::size_t kMaxClients = 16;

  // null with a one-line message ("share unix:/tmp/x: another program is listening there").
  static std::unique_ptr<ShareServer> Open(const ShareChoice& choice, std::string* error);
  ~ShareServer();
  ShareServer(const ShareServer&) = delete;
  ShareServer& operator=(const ShareServer&) = delete;

  // The descriptors to poll now, with the events wanted: the listener, and each client for
  // input (unless its held input is full) and for output while it has a queue.
  std::vector<pollfd> PollFds() const;
  // Accepts, reads and writes what poll said is ready; fds as PollFds gave them, with revents.
  void Serve(std::span<const pollfd> fds);

  // The device's bytes, for every client.
  void Broadcast(std::span<const std::byte> data);
  // The next chunk a client wrote, in the order they came; none while held.
  std::optional<ShareChunk> TakeChunk();
  // The size of the chunk TakeChunk would give (0: none), so a caller takes it only whole.
  std::size_t NextChunkSize() const {
    return held_ || input_.empty() ? 0 : input_.front().bytes.size();
  }

  // While on, clients' writes wait (an upload owns the line); each writer is told once.
  void SetHold(bool on);
  bool held() const { return held_; }

  std::size_t client_count() const { return clients_.size(); }
  // "unix:/tmp/x" or "tcp:127.0.0.1:4000".
  const std::string& name() const { return listener_.name(); }
  // One line each, for the status line or standard error: joins, leaves, drops.
  std::vector<std::string> TakeNotes();

 private:
  struct Client {
    int number = 0;
    UniqueFd fd;
    std::vector<std::byte> backlog;  // device bytes not yet taken by the client
    std::size_t sent = 0;            // of backlog
    bool told_hold = false;
    bool eof = false;  // it shut its sending side: it may still read
  };
  explicit ShareServer(ShareListener listener) : listener_(std::move(listener)) {}
  void Accept();
  enum class Read { kChunk, kNothing, kEnd, kFailed };
  // Reads one chunk, if one is there.
  Read ReadFrom(Client& client);
  bool Flush(Client& client);
  void Drop(std::size_t index, const std::string& why);
  std::size_t HeldInputOf(int number) const;

  ShareListener listener_;
  std::vector<Client> clients_;
  std::deque<ShareChunk> input_;
  std::vector<std::string> notes_;
  int next_number_ = 1;
  bool held_ = false;
};

}  // namespace mirravane
