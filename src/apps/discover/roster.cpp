/*
 * Tracks per table row the round it last answered: answered lists a row on its first or returning
 * answer, drop_silent unlists rows silent for two rounds, and renumber follows the table when it
 * compacts its rows.
 */
#include "roster.h"

namespace discover {

bool Roster::answered(std::size_t row, unsigned round) {
  if (row >= last_round_.size()) last_round_.resize(row + 1, kNotListed);
  const bool listed_now = last_round_[row] == kNotListed;
  if (listed_now) listed_.push_back(row);
  last_round_[row] = round;
  return listed_now;
}

std::vector<std::size_t> Roster::drop_silent(unsigned finished_round) {
  std::vector<std::size_t> dropped;
  std::vector<std::size_t> kept;
  for (const std::size_t row : listed_)
    (last_round_[row] + 2 <= finished_round ? dropped : kept).push_back(row);
  for (const std::size_t row : dropped) last_round_[row] = kNotListed;
  listed_ = std::move(kept);
  return dropped;
}

void Roster::renumber(const std::vector<std::size_t>& rows, std::size_t lost) {
  std::vector<unsigned> last_round(rows.size(), kNotListed);
  std::vector<std::size_t> listed;
  listed.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == lost) continue;
    if (rows[i] >= last_round.size()) last_round.resize(rows[i] + 1, kNotListed);
    // Relies on `rows` matching listed_ position by position: the old row listed_[i] gives its
    // round to the new row rows[i].
    last_round[rows[i]] = last_round_[listed_[i]];
    listed.push_back(rows[i]);
  }
  last_round_ = std::move(last_round);
  listed_ = std::move(listed);
}

}  // namespace discover
