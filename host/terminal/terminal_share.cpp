// terminal_share.cpp - the terminal's line offered to other programs (--share).
//
// Every byte the device sends reaches the clients as it reaches the screen and the log, the
// session's reads during a transfer included. What a client writes goes to the line through
// the same queue as typed keys, one chunk whole at a time; during an upload or a transfer the
// clients' writes are held, and they are told so, since the plug-in has the line to itself.
#include <poll.h>

#include "terminal/terminal.h"
#include "text/printable.h"

namespace mirravane {

bool Terminal::OpenShare(std::string* error) {
  if (host_.options.share.empty()) return true;
  std::optional<ShareChoice> choice = ParseShareChoice(host_.options.share, error);
  if (!choice) {
    *error = "--share: " + *error;
    return false;
  }
  share_ = ShareServer::Open(*choice, error);
  return share_ != nullptr;
}

void Terminal::AddShareFds(std::vector<pollfd>* fds) const {
  if (share_ == nullptr) return;
  for (const pollfd& p : share_->PollFds()) fds->push_back(p);
}

void Terminal::ServeShare(std::span<const pollfd> fds) {
  if (share_ == nullptr) return;
  share_->SetHold(uploading_);
  share_->Serve(fds);
  for (std::size_t n = share_->NextChunkSize();
       n > 0 && line_open() && n <= outgoing_.capacity() - outgoing_.size();
       n = share_->NextChunkSize()) {
    std::optional<ShareChunk> chunk = share_->TakeChunk();
    WriteToLine({reinterpret_cast<const char*>(chunk->bytes.data()), chunk->bytes.size()});
  }
  for (const std::string& note : share_->TakeNotes()) Status(Printable(note), 4);
}

void Terminal::ShareReceived(std::span<const std::uint8_t> bytes) {
  if (share_ != nullptr) share_->Broadcast(std::as_bytes(bytes));
}

}  // namespace mirravane
