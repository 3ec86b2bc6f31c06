// trigger_fuzz.cpp - the host's automatic-upload matcher on arbitrary streams in arbitrary
// splits.
//
// The matcher keeps its state across reads, so however the stream is cut into reads (and
// whether a read is fed at once or byte by byte) it must count what a plain search counts:
// each occurrence found left to right, the next search starting after it. The trigger is the
// plug-in's own sequence or one from the input (any bytes, NUL and empty included).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "pipcall/auto_upload.h"
#include "fuzz_check.h"

namespace {

std::size_t NaiveCount(const std::string& trigger, const std::string& stream) {
  if (trigger.empty()) return 0;
  std::size_t found = 0;
  for (std::size_t at = 0; at + trigger.size() <= stream.size();) {
    if (stream.compare(at, trigger.size(), trigger) == 0) {
      ++found;
      at += trigger.size();
    } else {
      ++at;
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string trigger =
      "\xFE\xFF"
      "UP";
  if (in.ConsumeBool()) trigger = in.ConsumeRandomLengthString(12);

  mirravane::TriggerMatcher matcher(trigger);
  FUZZ_CHECK(matcher.empty() == trigger.empty(), "empty only without a trigger");
  std::string stream;
  std::size_t found = 0;
  while (in.remaining_bytes() > 0) {
    const bool bytewise = in.ConsumeBool();
    const std::vector<std::uint8_t> read =
        in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 32));
    stream.append(read.begin(), read.end());
    if (bytewise) {
      for (std::uint8_t b : read) found += matcher.Feed(b) ? 1 : 0;
    } else {
      found += matcher.Feed(std::span<const std::uint8_t>(read));
    }
  }
  FUZZ_CHECK(found == NaiveCount(trigger, stream), "the count a plain search gives");
  return 0;
}
