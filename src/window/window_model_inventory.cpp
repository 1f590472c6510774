// The inventory the list is held against ("Open inventory…"): opened from a file, replaced, closed, and
// counted on the status line.
#include "vantrel/diagnostics.h"
#include "vantrel/plan_read.h"
#include "window_model.h"
#include "window_words.h"

void WindowModel::count_inventory(ModelChanges& changes) {
  const PlanTally* tally = listing_.plan_tally();
  const std::optional<InventoryCounts> counts = tally ? std::optional(tally->counts()) : std::nullopt;
  if (counts == status_.inventory) return;
  status_.inventory = counts;
  changes.status = true;
}

InventoryOpened WindowModel::open_inventory(const std::string& path) {
  InventoryOpened opened;
  PlanRead read = read_plan_file(path);
  if (read.error) {
    opened.error = words::kInventoryNotOpened;
    opened.error.replace(opened.error.find("%s"), 2, read.error->text());
    diag::print(diag::Stream::err, "Open inventory: %s: %s\n", path.c_str(), read.error->text().c_str());
    return opened;
  }
  if (!read.plan.notes().empty()) {
    std::string notes;
    for (const PlanNote& note : read.plan.notes()) notes += (notes.empty() ? "" : "\n") + note.text;
    opened.notes = words::kPlannedTwice;
    opened.notes.replace(opened.notes.find("%s"), 2, notes);
  }
  opened.changes = open_plan(std::move(read.plan));
  return opened;
}

ModelChanges WindowModel::open_plan(Plan plan) {
  ModelChanges changes;
  listing_.hold_against(nullptr);  // before the plan it holds goes
  plan_.emplace(std::move(plan));
  listing_.hold_against(&*plan_);
  inventory_changed(changes);
  return changes;
}

ModelChanges WindowModel::close_inventory() {
  ModelChanges changes;
  if (!plan_) return changes;
  listing_.hold_against(nullptr);
  plan_.reset();
  inventory_changed(changes);
  return changes;
}

// Every row's text changed (the words a find looks at among them), and the missing rows came or went.
void WindowModel::inventory_changed(ModelChanges& changes) {
  changes.inventory = true;
  changes.view = true;
  recount_found();
  count_devices(changes);
}
