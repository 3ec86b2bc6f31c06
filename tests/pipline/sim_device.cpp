// sim_device.cpp - the scripted device's work, done lazily up to the time asked about.
//
// Output is kept in a multimap by time, so bytes made at the same moment keep the order they
// were made in; output_ records everything in the order it is made, which is the order the
// line delivers it because the device's own times only grow.
#include "sim_device.h"

#include <algorithm>

namespace piplinetest {

SimDevice::SimDevice(DeviceSetup setup) : setup_(std::move(setup)) {
  Emit(0, setup_.banner);
  for (const auto& [at, text] : setup_.later) Emit(at, text);
}

void SimDevice::Emit(std::int64_t at, const std::string& bytes, int gap_ms) {
  for (char c : bytes) {
    pending_.emplace(at, static_cast<std::uint8_t>(c));
    output_ += c;
    at += gap_ms;
  }
}

void SimDevice::Receive(std::uint8_t byte, std::int64_t now) {
  Advance(now);
  if (now < setup_.ready_ms ||
      (setup_.buffer != 0 && input_.size() - input_head_ >= setup_.buffer)) {
    ++lost_;
    return;
  }
  input_.emplace_back(now, byte);
}

void SimDevice::Advance(std::int64_t now) {
  // The chatter is made as time reaches it, since it never ends.
  for (; !setup_.chatter.empty() && next_chatter_ <= now; next_chatter_ += setup_.chatter_ms)
    Emit(next_chatter_, std::string(1, setup_.chatter[chatter_pos_++ % setup_.chatter.size()]));
  while (input_head_ < input_.size()) {
    auto [arrived, byte] = input_[input_head_];
    std::int64_t start = std::max(busy_until_, arrived);
    if (start > now) break;
    ++input_head_;
    std::size_t index = taken_.size();
    taken_ += static_cast<char>(byte);
    std::int64_t done = start + setup_.char_ms;
    bool newline = byte == '\r' || (setup_.lf_is_newline && byte == '\n');
    auto answer = setup_.answers.find(static_cast<char>(byte));
    if (answer != setup_.answers.end()) {
      Emit(done, answer->second);
      newline = false;
    } else if (setup_.echo && setup_.unechoed.count(index) == 0) {
      auto changed = setup_.change.find(index);
      char shown = changed != setup_.change.end() ? changed->second : static_cast<char>(byte);
      if (setup_.upper && shown >= 'a' && shown <= 'z') shown = static_cast<char>(shown - 32);
      if (newline) {
        Emit(done, setup_.newline_echo);
      } else if (setup_.redraw) {
        Emit(done, std::string(line_.size(), '\b') + line_ + shown);
      } else {
        if (setup_.wrap_at != 0 && line_.size() == setup_.wrap_at) Emit(done, " \r");
        Emit(done, std::string(1, shown));
      }
    }
    if (!newline) line_ += static_cast<char>(byte);
    busy_until_ = done;
    if (newline) {
      busy_until_ += setup_.line_ms;
      Emit(busy_until_, setup_.reply, setup_.reply_gap_ms);
      busy_until_ += static_cast<std::int64_t>(setup_.reply.size()) * setup_.reply_gap_ms;
      bool go_on = !setup_.continuation.empty() &&
                   ((!line_.empty() && line_.back() == ':') || (in_block_ && !line_.empty()));
      in_block_ = go_on;
      Emit(busy_until_, go_on ? setup_.continuation : setup_.prompt);
      line_.clear();
    }
  }
}

std::size_t SimDevice::Due(std::int64_t now) {
  Advance(now);
  std::size_t n = 0;
  for (auto it = pending_.begin(); it != pending_.end() && it->first <= now; ++it) ++n;
  return n;
}

int SimDevice::Take(std::int64_t now) {
  Advance(now);
  auto it = pending_.begin();
  if (it == pending_.end() || it->first > now) return -1;
  int byte = it->second;
  pending_.erase(it);
  ++read_by_host_;
  return byte;
}

std::optional<std::int64_t> SimDevice::NextOutput() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.begin()->first;
}

}  // namespace piplinetest
