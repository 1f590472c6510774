// The problems that cost a technician time on site, judged as devices are seen: a device this host cannot
// reach without re-addressing it, two devices on one address, one device on several addresses. Judged
// incrementally (by address and by serial number), never by a rescan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace problem {
enum : std::uint8_t {
  outside_subnets = 1,              // in no subnet of this host's interfaces
  address_conflict = 2,             // devices with different serial numbers answer from its address
  serial_at_several_addresses = 4,  // its serial number answers from another address too
};
}  // namespace problem

// Stable codes, for files and scripts: "outside_subnets;address_conflict".
std::vector<std::string> problem_codes(std::uint8_t problems);

// One line per problem, for a tooltip. `interface` names where the device answered.
std::string problem_words(std::uint8_t problems, const std::string& interface);

// An address on one link: the same private address behind two far hosts is two devices' own, no conflict.
inline std::uint64_t link_address(std::uint16_t link, std::uint32_t address) {
  return (std::uint64_t{link} << 32) | address;
}

class ProblemJudge {
 public:
  // Judges the device `id` (ids are the caller's, each seen once) at `address` (link_address) with `serial`:
  // the shared problems it has now. Earlier devices that now share a problem with it are added to `also`,
  // each with the problem it gained, so that a caller can flag them too. The judge keeps `serial` as a view:
  // its bytes must stay where they are until clear().
  struct Gained {
    std::size_t id;
    std::uint8_t problem;
  };
  std::uint8_t judge(std::size_t id, std::uint64_t address, std::string_view serial,
                     std::vector<Gained>& also);

  void clear();

  // Room for `devices` without rehashing.
  void reserve(std::size_t devices);

 private:
  // The devices that share one key (an address, or a serial number), as far as a problem needs them.
  // There is a group for nearly every device, most with one member: it stays small.
  template <typename Other>
  struct Group {
    Other first{};             // the first other key seen with this one
    bool taken = false;        // `first` is set
    bool mixed = false;        // two different others seen: every member has the problem
    std::size_t first_id = 0;  // the device that brought it
    // The devices since, while all have `first`, which gain the problem; allocated for the second member.
    std::unique_ptr<std::vector<std::size_t>> later;
  };
  template <typename Other>
  static bool join_group(Group<Other>& group, std::size_t id, const Other& other, std::uint8_t problem,
                         std::vector<Gained>& also);

  // The serial numbers seen at an address, and the addresses seen with a serial number.
  std::unordered_map<std::uint64_t, Group<std::string_view>> by_address_;
  std::unordered_map<std::string_view, Group<std::uint64_t>> by_serial_;
};
