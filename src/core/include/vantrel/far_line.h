// What `vantrel-discover --far-link` writes on standard output for the computer that runs it through SSH,
// and how that computer reads it back. One JSON object per line:
//
//   {"vantrel_far":1}                                     first, at once: the mode and its version
//   {"round":N}                                           a probe went out; its walk's interfaces follow
//   {"interface":{"index":2,"name":"eth1","address":"10.2.0.1","subnets":["10.2.0.1/24"]}}
//   {"from":"10.2.0.5","interface":2,"reply":"{...}"}    an answer of the round: the reply after its marker
//   {"round_end":N}                                       round N closed; the next probe follows
//
// Every distinct answer of every round is written, so that the reading side's watch follows far devices
// by the same rule as its own. The far side's output is untrusted: the reader lists only answers that
// decode as a device's own reply would, and refuses every other line without listing anything of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/interface_snapshot.h"
#include "vantrel/sighting.h"

namespace far_line {

inline constexpr int kVersion = 1;
// The longest line a far run writes: an answer escapes each of a reply's bytes to at most six.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;

std::string hello();
std::string round(std::uint64_t number);
std::string interface(const HostInterface& interface);
std::string answer(const Sighting& sighting);  // its text holds the marker: written without it
std::string round_end(std::uint64_t number);

}  // namespace far_line

// What lines read in one go gave.
struct FarRead {
  bool hello = false;                        // the far run said its mode's version: it is new enough
  std::uint64_t rounds = 0;                  // probes that went out
  std::uint64_t round_ends = 0;              // rounds that closed
  std::optional<HostInterfaces> interfaces;  // the far host's interfaces, when they changed
  SightingBatch answers;                     // with their link set
  std::uint64_t refused = 0;                 // lines that were not ours, or too long
  std::string first_refused;                 // the first of them (cut short), for saying it once
};

// Reads one far run's output as its bytes come. Holds at most one line of kMaxLineBytes: a far side that
// writes without a line end cannot grow it. (The answers take their room from the session's budget when
// they are queued, as the replies heard here do.)
class FarReader {
 public:
  explicit FarReader(std::uint16_t link) : link_(link) {}

  void feed(std::string_view bytes, FarRead& out);

 private:
  void line(std::string_view text, FarRead& out);
  bool read(std::string_view text, FarRead& out);
  void refuse(std::string_view text, FarRead& out);

  std::uint16_t link_;
  std::string partial_;     // a line begun in an earlier feed
  bool overlong_ = false;   // the line being read grew past kMaxLineBytes: dropped up to its end
  HostInterfaces current_;  // the interfaces of the round being read
};
