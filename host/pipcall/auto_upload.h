// auto_upload.h - spots a plug-in's automatic-upload sequence in the received byte stream.
//
// The remote side asks for an upload by sending the plug-in's trigger bytes (PlugAutoUpload).
// They may arrive split across any number of reads and inside other output, so the matcher
// keeps its state between calls and, on a mismatch, falls back to the longest prefix of the
// trigger that is still a suffix of what it saw (so "\xFE\xFE\xFFUP" still matches).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirravane {

class TriggerMatcher {
 public:
  TriggerMatcher() = default;
  explicit TriggerMatcher(std::string trigger);

  bool empty() const { return trigger_.empty(); }
  // Feeds one byte; true when it completes the trigger.
  bool Feed(std::uint8_t byte);
  // Feeds bytes; returns how many triggers they completed.
  std::size_t Feed(std::span<const std::uint8_t> bytes);

 private:
  std::string trigger_;
  std::vector<std::size_t> fallback_;  // fallback_[i]: longest proper border of trigger_[0..i]
  std::size_t matched_ = 0;
};

}  // namespace mirravane
