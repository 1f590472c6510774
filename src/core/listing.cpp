#include "vantrel/listing.h"

#include <utility>

#include "vantrel/log_line.h"

Listing::Listing(MemoryBudget& budget, diag::Stream log) : list_(budget), log_stream_(log) {}

ListingStep Listing::take(Sighting&& sighting, Clock::time_point now, std::vector<std::size_t>* reflagged) {
  if (watch_) {
    if (std::optional<ListingStep> replaced = replace_changed(sighting, now, reflagged)) return *replaced;
  }
  const int bytes = sighting.bytes;
  const bool via_host = sighting.link != 0;
  const std::string text = std::move(sighting.text);  // the row takes the rest
  const DeviceTable::Added added = add(std::move(sighting), reflagged);
  if (added.result == DeviceTable::AddResult::full) return refusal();
  ListingStep step{added.result == DeviceTable::AddResult::added ? Listed::added : Listed::duplicate,
                   added.row, std::nullopt};
  const bool was_gone = gone(added.row);
  if (watch_) watch_->answered(list_, added.row, now);
  if (was_gone) step.what = Listed::back;
  if (step.what == Listed::added && tally_) step.found_planned = tally_->listed(list_[added.row]);
  if (step.shown_afresh() && diag::printing(log_stream_)) log(list_[added.row], bytes, via_host, text);
  return step;
}

// While watching, a full list makes room by letting the gone lines that answered longest ago go.
DeviceTable::Added Listing::add(Sighting&& sighting, std::vector<std::size_t>* reflagged) {
  if (!watch_ || list_.contains(sighting.line.text())) return list_.add(std::move(sighting), reflagged);
  DeviceRecord record(std::move(sighting.line), sighting.address, sighting.link);
  DeviceTable::Added added = list_.add(record, sighting.interface_index, reflagged);
  if (added.result == DeviceTable::AddResult::full && make_room())
    added = list_.add(std::move(record), sighting.interface_index, reflagged);
  return added;
}

// A reply of a device the watch follows, at its address, whose line is not listed: its line changed (its
// boot state, its model), and its row takes the new line. None when it is no such reply.
std::optional<ListingStep> Listing::replace_changed(Sighting& sighting, Clock::time_point now,
                                                    std::vector<std::size_t>* reflagged) {
  if (list_.contains(sighting.line.text())) return std::nullopt;
  const std::optional<std::size_t> row =
      watch_->followed_row(list_, sighting.line.serial_number(), sighting.address);
  if (!row) return std::nullopt;
  if (!list_.replace(*row, DeviceRecord(std::move(sighting.line), sighting.address, sighting.link),
                     sighting.interface_index, reflagged))
    return refusal();
  watch_->changed(*row, now);  // the same serial number and address: the plan says the same of it
  if (diag::printing(log_stream_)) log(list_[*row], sighting.bytes, sighting.link != 0, sighting.text);
  return ListingStep{Listed::changed, *row, std::nullopt};
}

void Listing::log(const DeviceRecord& record, int bytes, bool via_host, const std::string& text) {
  if (via_host) {
    append_far_read_line(log_, record.via(), record.line(), text);
  } else {
    append_read_line(log_, bytes, record.line(), text);
  }
}

// Frees a thirty-second of the budget, or every gone line if they hold less. False when none is gone.
bool Listing::make_room() {
  const std::optional<std::vector<std::size_t>> kept =
      watch_->rows_kept_freeing(list_, list_.budget_bytes() / 32);
  if (!kept) return false;
  const std::vector<std::size_t> rows = list_.keep_only(*kept);
  watch_->renumber(*kept, rows, list_.size());
  if (tally_) tally_->recount(list_);  // planned devices among the rows let go are missing again
  made_room_ = true;
  full_said_ = false;  // the room is there again: a second flood is said again
  return true;
}

// Once per fill of the list, so that a flood does not become a flood of diagnostics.
ListingStep Listing::refusal() {
  const bool first = !full_said_;
  full_said_ = true;
  return {first ? Listed::full : Listed::refused, list_.size(), std::nullopt};
}

void Listing::end_batch(std::vector<std::size_t>* reflagged) {
  judge_without_gone(reflagged);
  if (log_.empty()) return;
  diag::print(log_stream_, "%s", log_.c_str());
  log_.clear();
}

bool Listing::take_made_room() {
  return std::exchange(made_room_, false);
}

void Listing::clear() {
  list_.clear();
  if (watch_) watch_->emptied();
  if (tally_) tally_->recount(list_);
  full_said_ = false;
}

void Listing::start_watch(Clock::time_point now) {
  watch_.emplace(list_, now);
  judged_flips_ = 0;
}

void Listing::stop_watch(std::vector<std::size_t>* reflagged) {
  watch_.reset();
  list_.leave_out({}, reflagged);
}

std::vector<std::size_t> Listing::probed(bool port_shared, std::vector<std::size_t>* reflagged) {
  if (!watch_) return {};
  std::vector<std::size_t> remarked = watch_->close_round(!port_shared);
  watch_->next_round();
  judge_without_gone(reflagged);
  return remarked;
}

void Listing::start_round() {
  if (watch_) watch_->next_round();
}

bool Listing::gone(std::size_t row) const {
  const RowState* state = watch_ ? watch_->state(row) : nullptr;
  return state != nullptr && (state->marks & row_mark::gone) != 0;
}

// A watch's gone devices no longer share problems with those answering: a device replaced by another at
// its address is no address conflict.
void Listing::judge_without_gone(std::vector<std::size_t>* reflagged) {
  if (!watch_ || watch_->gone_flips() == judged_flips_) return;
  judged_flips_ = watch_->gone_flips();
  list_.leave_out(watch_->gone_rows(), reflagged);
}

void Listing::hold_against(const Plan* plan) {
  if (plan == nullptr) {
    tally_.reset();
  } else {
    tally_.emplace(*plan, list_);
  }
}
