// auto_upload.cpp - a streaming Knuth-Morris-Pratt matcher.
#include "pipcall/auto_upload.h"

namespace mirravane {

TriggerMatcher::TriggerMatcher(std::string trigger) : trigger_(std::move(trigger)) {
  fallback_.assign(trigger_.size(), 0);
  std::size_t k = 0;
  // k is the length of the border carried over from the prefix ending at i - 1; a mismatch
  // shortens it through entries already filled. For "aab" the table becomes 0, 1, 0.
  for (std::size_t i = 1; i < trigger_.size(); ++i) {
    while (k > 0 && trigger_[i] != trigger_[k]) k = fallback_[k - 1];
    if (trigger_[i] == trigger_[k]) ++k;
    fallback_[i] = k;
  }
}

bool TriggerMatcher::Feed(std::uint8_t byte) {
  // Past this check matched_ is below the trigger's size, so trigger_[matched_] is a real
  // character of it.
  if (trigger_.empty()) return false;
  char c = static_cast<char>(byte);
  while (matched_ > 0 && trigger_[matched_] != c) matched_ = fallback_[matched_ - 1];
  if (trigger_[matched_] == c) ++matched_;
  if (matched_ == trigger_.size()) {
    // With "aa", the input "aaa" therefore counts one trigger.
    matched_ = 0;  // a completed trigger starts afresh: overlapping repeats count once each
    return true;
  }
  return false;
}

std::size_t TriggerMatcher::Feed(std::span<const std::uint8_t> bytes) {
  std::size_t found = 0;
  for (std::uint8_t b : bytes) found += Feed(b) ? 1 : 0;
  return found;
}

}  // namespace mirravane
