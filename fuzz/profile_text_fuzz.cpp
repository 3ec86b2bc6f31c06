// profile_text_fuzz.cpp - the profile file's parser and writer on arbitrary bytes.
//
// Two properties per input. As a file: whatever Parse accepts is written back by Serialize in
// a form that parses to the same profile, and writing that again gives the same text, so a
// rewrite never changes what a person's hand-edited file meant. As data: the bytes also drive
// a profile built through the model's own edits (any names the profile can hold, any values),
// and that profile must survive Serialize and Parse exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "profile_model.h"
#include "profile_text.h"

namespace {

void CheckModel(const pmshapi::Profile& p) {
  for (std::size_t a = 0; a < p.apps.size(); ++a) {
    const pmshapi::Application& app = p.apps[a];
    FUZZ_CHECK(pmshapi::IsValidName(app.name), "application names are valid");
    FUZZ_CHECK(!app.entries.empty(), "no application without keys");
    for (std::size_t b = 0; b < a; ++b)
      FUZZ_CHECK(p.apps[b].name != app.name, "each application once");
    for (std::size_t k = 0; k < app.entries.size(); ++k) {
      FUZZ_CHECK(pmshapi::IsValidName(app.entries[k].key), "key names are valid");
      for (std::size_t j = 0; j < k; ++j)
        FUZZ_CHECK(app.entries[j].key != app.entries[k].key, "each key once per application");
    }
  }
}

void CheckRoundTrip(const pmshapi::Profile& p) {
  const std::string text = pmshapi::Serialize(p);
  auto back = pmshapi::Parse(text);
  FUZZ_CHECK(back.has_value(), "what Serialize writes parses");
  FUZZ_CHECK(*back == p, "Parse(Serialize(p)) == p");
  FUZZ_CHECK(pmshapi::Serialize(*back) == text, "writing again gives the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = pmshapi::Parse(text)) {
    CheckModel(*parsed);
    CheckRoundTrip(*parsed);
  }

  FuzzedDataProvider in(data, size);
  pmshapi::Profile built;
  while (in.remaining_bytes() > 0) {
    const std::string app = in.ConsumeRandomLengthString(64);
    const std::string key = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRandomLengthString(200);
    const bool valid = pmshapi::IsValidName(app) && pmshapi::IsValidName(key);
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
      case 1:
        if (valid) pmshapi::SetValue(built, app, key, value);
        break;
      case 2:
        pmshapi::EraseKey(built, app, key);
        break;
      default:
        pmshapi::EraseApp(built, app);
        break;
    }
  }
  CheckModel(built);
  CheckRoundTrip(built);
  return 0;
}
