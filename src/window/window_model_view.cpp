// What the list shows of the model: the find, the sort, the marks beside a row, and Save of what is shown.
// The rows and their order are the core's DeviceView's.
#include "mark_words.h"
#include "vantrel/ipv4_text.h"
#include "window_model.h"
#include "window_words.h"

void WindowModel::recount_found() {
  found_ = 0;
  if (!finding()) return;
  const DeviceView shown = view();
  for (std::size_t row = 0; row < list().size(); ++row) found_ += shown.shows(row, *find_) ? 1U : 0U;
}

// One pass over every row for what the find showed, and one over those for what it shows now: a
// keystroke's filtering, the count of devices found included.
Narrowing WindowModel::narrow_from(std::string_view before) {
  Narrowing narrowing{shown_rows(before), {}};
  const DeviceView shown = view();
  narrowing.kept.reserve(narrowing.shown.size());
  found_ = 0;
  for (const std::size_t row : narrowing.shown) {
    if (!shown.shows(row, needle())) continue;
    narrowing.kept.push_back(row);
    found_ += is_missing_row(row) ? 0U : 1U;
  }
  return narrowing;
}

void WindowModel::count_shown(ModelChanges& changes) {
  const std::optional<std::size_t> shown = finding() ? std::optional(found_) : std::nullopt;
  if (shown == status_.shown) return;
  status_.shown = shown;
  changes.status = true;
}

std::uint8_t WindowModel::row_marks(std::size_t row) const {
  const PlanTally* tally = listing_.plan_tally();
  if (is_missing_row(row)) return tally != nullptr ? row_mark::missing : 0;
  const RowState* state = watch() != nullptr ? watch()->state(row) : nullptr;
  std::uint8_t marks = state != nullptr ? state->marks : 0;
  if (tally != nullptr && row < list().size()) {
    const InventoryState verdict = tally->verdict(row).state;
    if (verdict == InventoryState::unexpected) marks |= row_mark::unexpected;
    if (verdict == InventoryState::moved) marks |= row_mark::moved;
  }
  return marks;
}

std::string WindowModel::mark_words(std::size_t row) const {
  const PlanTally* tally = listing_.plan_tally();
  if (is_missing_row(row)) return tally != nullptr ? words::kMissingWords : "";
  const RowState* state = watch() != nullptr ? watch()->state(row) : nullptr;
  std::string text = state != nullptr ? watch_mark_words(*state) : std::string();
  if (tally == nullptr || row >= list().size()) return text;
  const Verdict& verdict = tally->verdict(row);
  std::string said;
  if (verdict.state == InventoryState::unexpected) said = words::kUnexpectedWords;
  if (verdict.state == InventoryState::moved) {
    said = words::kMovedWords;
    said.replace(said.find("%s"), 2, ipv4_text(tally->plan()[*verdict.planned].address.value_or(0)));
  }
  if (!said.empty()) text += (text.empty() ? "" : "\n") + said;
  return text;
}

std::string WindowModel::export_rows(const std::vector<std::size_t>& rows, ExportFormat format) const {
  return ::export_rows(list(), rows, format, plan(), any_host_added_);
}

ModelChanges WindowModel::set_find(std::optional<std::string> text) {
  ModelChanges changes;
  // Opening the find, or closing it while empty, changes nothing shown: a front end then need not
  // show 10,000 lines again.
  const bool was_finding = finding();
  const bool same = text.value_or("") == find_.value_or("");
  // A needle holding the one before (a character typed) shows some of the rows shown, in their order.
  const bool narrows = line_matches(text.value_or(""), find_.value_or(""));
  const std::string before = finding() ? *find_ : std::string();
  find_ = std::move(text);
  if (!same && narrows) {
    changes.view = true;
    changes.narrowed = narrow_from(before);
  } else if (!same || was_finding != finding()) {
    recount_found();
    changes.view = !same;
  }
  count_shown(changes);
  return changes;
}

ModelChanges WindowModel::set_sort(SortKey key) {
  ModelChanges changes;
  changes.view = key != sort_key_;
  sort_key_ = key;
  return changes;
}

bool WindowModel::any_missing_shown() const {
  for (std::size_t planned = 0; planned < missing_rows(); ++planned) {
    if (shows(kMissingRow + planned)) return true;
  }
  return false;
}

std::size_t WindowModel::shown_count() const {
  return finding() ? found_ : list().size();
}

MenuState menu_state(const WindowModel& model, bool any_selected) {
  MenuState state;
  state.copy = any_selected;
  state.copy_all = model.shown_count() > 0 || model.any_missing_shown();
  state.close_inventory = model.plan() != nullptr;
  return state;
}
