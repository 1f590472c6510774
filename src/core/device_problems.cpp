#include "vantrel/device_problems.h"

std::vector<std::string> problem_codes(std::uint8_t problems) {
  std::vector<std::string> codes;
  if ((problems & problem::outside_subnets) != 0) codes.emplace_back("outside_subnets");
  if ((problems & problem::address_conflict) != 0) codes.emplace_back("address_conflict");
  if ((problems & problem::serial_at_several_addresses) != 0)
    codes.emplace_back("serial_at_several_addresses");
  return codes;
}

std::string problem_words(std::uint8_t problems, const std::string& interface) {
  std::string words;
  const auto add = [&words](const std::string& line) { words += (words.empty() ? "" : "\n") + line; };
  if ((problems & problem::outside_subnets) != 0) {
    add("Outside this computer's subnets: it answered on " +
        (interface.empty() ? "an unknown interface" : interface) +
        " but can be reached only after it is re-addressed.");
  }
  if ((problems & problem::address_conflict) != 0) {
    add("Address conflict: devices with different serial numbers answer from this address.");
  }
  if ((problems & problem::serial_at_several_addresses) != 0) {
    add("This serial number answers from several addresses.");
  }
  return words;
}

// Adds `id` to its group; true when the group holds two different others from now on, with every earlier
// member that did not share the problem yet put in `also`. Most groups keep one member: it is held
// without an allocation, and a mixed group forgets its members, since every newcomer is flagged anyway.
template <typename Other>
bool ProblemJudge::join_group(Group<Other>& group, std::size_t id, const Other& other, std::uint8_t problem,
                              std::vector<Gained>& also) {
  if (!group.taken) {
    group.taken = true;
    group.first = other;
    group.first_id = id;
    return false;
  }
  if (group.mixed) return true;
  if (other == group.first) {
    if (!group.later) group.later = std::make_unique<std::vector<std::size_t>>();
    group.later->push_back(id);
    return false;
  }
  group.mixed = true;
  also.push_back({group.first_id, problem});
  if (group.later) {
    for (const std::size_t earlier : *group.later) also.push_back({earlier, problem});
    group.later.reset();
  }
  return true;
}

std::uint8_t ProblemJudge::judge(std::size_t id, std::uint64_t address, std::string_view serial,
                                 std::vector<Gained>& also) {
  std::uint8_t problems = 0;
  if (join_group(by_address_[address], id, serial, problem::address_conflict, also)) {
    problems |= problem::address_conflict;
  }
  if (join_group(by_serial_[serial], id, address, problem::serial_at_several_addresses, also)) {
    problems |= problem::serial_at_several_addresses;
  }
  return problems;
}

void ProblemJudge::reserve(std::size_t devices) {
  by_address_.reserve(devices);
  by_serial_.reserve(devices);
}

void ProblemJudge::clear() {
  by_address_.clear();
  by_serial_.clear();
}
