/*
 * Works out, from the options alone, when each reply of one answer leaves and which devices answer
 * a given probe on which turn; the responder calls departures once per answer and answers_probe
 * and turn_of per probe.
 */
#include "schedule.h"

#include <algorithm>
#include <random>

std::vector<std::chrono::microseconds> departures(std::size_t count, const SimOptions& options) {
  using std::chrono::microseconds;
  std::vector<microseconds> at(count, microseconds::zero());
  const microseconds spacing = std::chrono::milliseconds(options.spacing_ms);
  const auto together = static_cast<std::size_t>(options.at_once);
  // E.g. --at-once 16 --spacing-ms 40: replies 0 to 15 leave at 0, reply 16 at 40 ms, reply 17 at
  // 80 ms; without spacing all stay at 0.
  for (std::size_t i = together; i < count && spacing.count() > 0; ++i) {
    at[i] = spacing * static_cast<microseconds::rep>(i + 1 - together);
  }
  if (options.jitter_ms <= 0) return at;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<microseconds::rep> late(
      0, microseconds(std::chrono::milliseconds(options.jitter_ms)).count());
  for (auto& moment : at) moment += microseconds(late(random));
  // Sorting after the jitter keeps the moments non-decreasing, since the responder waits for them
  // in order.
  std::sort(at.begin(), at.end());
  return at;
}

long turn_of(const SimOptions& options, long probe) {
  // E.g. N 6, probe 14: 14 / 6 is 2, halved is turn 1.
  return options.come_and_go <= 0 ? 0 : probe / options.come_and_go / 2;
}

bool answers_probe(const SimOptions& options, std::size_t index, long probe) {
  if (options.come_and_go <= 0) return true;
  const auto turn = static_cast<std::size_t>(probe / options.come_and_go);
  // E.g. N 6, probe 7: turn 1, so odd devices answer it and even ones miss it.
  return (turn + index) % 2 == 0;
}
