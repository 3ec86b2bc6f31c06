// received_name_fuzz.cpp - a sender's file name, any bytes, reduced to the name a received file
// gets: always one plain name of the download folder, and reducing it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "pipcall/received_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sender(reinterpret_cast<const char*>(data), size);
  const std::string name = mirravane::ReduceReceivedName(sender);
  FUZZ_CHECK(!name.empty(), "an empty name");
  FUZZ_CHECK(name.size() <= 216, "a name longer than the file system takes");
  FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos,
             "a folder part left in the name");
  FUZZ_CHECK(name[0] != '.' && name[0] != ' ', "a hidden name, or . or ..");
  for (unsigned char c : name) FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a control character");
  FUZZ_CHECK(mirravane::ReduceReceivedName(name) == name, "reducing twice changes the name");
  return 0;
}
