// Fuzzes the reading of a far run's output, which another host hands us through SSH: any bytes, split into
// reads anywhere, give answers a device could have sent and refusals, never a crash, an exception or a
// line held past the longest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantrel/far_line.h"
#include "vantrel/ipv4_text.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of each read, and how often the rest is sent again (for lines past
  // the longest).
  const std::size_t read_size = 1 + data[0] % 64;
  const int repeats = 1 + data[0] / 64 * 3;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  FarReader reader(3);
  FarRead read;
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t at = 0; at < bytes.size(); at += read_size)
      reader.feed(bytes.substr(at, read_size), read);
  }
  for (const Sighting& answer : read.answers) {
    check(answer.link == 3);
    check(!answer.line.serial_number().empty() && !answer.line.model().empty());
    check(parse_ipv4(answer.line.host()) == answer.address);
    check(!answer.text.empty() && answer.text.size() <= 2048);
  }
  check(read.first_refused.size() <= 200);
  check(read.refused > 0 || read.first_refused.empty());
  return 0;
}
