// The window's state and behaviour, for both front ends, with no GUI toolkit in it: the device table
// (`list`), the status line, and what the list shows (the find and the sort). A front end renders the
// model: it shows what each call's ModelChanges name, and asks the model which rows to show, in which
// order.
//
// GUI thread only: the model is made, used and destroyed by the thread that runs the window's event loop.
// News from the receiving thread reaches it through the session's queue (pump()).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/device_view.h"
#include "vantrel/discovery_session.h"
#include "vantrel/firewall_look.h"
#include "vantrel/list_format.h"
#include "vantrel/listing.h"
#include "vantrel/watch.h"
#include "window_status.h"

// A find narrowed by a character typed: the rows it showed, and those it shows now (some of them, in
// their order), so that a front end need only take lines away.
struct Narrowing {
  std::vector<std::size_t> shown;
  std::vector<std::size_t> kept;
};

// What a call changed, for the front end to show, in this order.
struct ModelChanges {
  bool cleared = false;       // the list was emptied
  std::size_t first_new = 0;  // rows [first_new, first_new + new_rows) of the list came
  std::size_t new_rows = 0;
  std::vector<std::size_t> reflagged;   // earlier rows whose problems or watch marks changed
  bool view = false;                    // the find or the sort changed what is shown: show it again
  std::optional<Narrowing> narrowed;    // with view: only the find narrowed
  bool status = false;                  // status_text() changed
  std::optional<int> silence_timer_ms;  // (re)start the single-shot timer that calls silence_elapsed()
  // (Re)start the repeating timer that calls watch_elapsed() with this period; 0: stop it.
  std::optional<int> watch_timer_ms;
  bool more = false;  // replies still wait: pump again after the event loop's turn
  // Missing lines (rows from WindowModel::kMissingRow on) whose device answered or went again: show or
  // hide each as shows() says.
  std::vector<std::size_t> missing_changed;
  // An inventory was opened or closed: every row's text and marks, and the missing lines, afresh.
  bool inventory = false;
};

// What opening an inventory did. On an error nothing changed: the list keeps its plan, or none.
struct InventoryOpened {
  ModelChanges changes;
  std::string error;  // for a message: the file could not be read, naming the line and the reason
  std::string notes;  // for a message: serial numbers planned more than once (the first is kept)
};

// What adding a far host did.
struct HostAdded {
  std::string refusal;  // why it was not added, for the dialog; empty when it was
  ModelChanges changes;
};

// How often the window's watch probes: as vantrel-discover --watch. For tests only, the environment
// variable VANTREL_WATCH_PERIOD_MS sets another.
inline constexpr std::chrono::milliseconds kWatchPeriod{5000};
std::chrono::milliseconds default_watch_period();

// How often a watch probes, the clock its tooltips' times come from, and how it probes: tests shorten
// the period, set the clock, and probe without a network.
struct WatchOptions {
  std::chrono::milliseconds period = default_watch_period();
  std::function<Watch::Clock::time_point()> now = [] { return Watch::Clock::now(); };
  std::function<std::optional<ProbeWalk>()> probe;  // none: the session's refresh()
};

class WindowModel {
 public:
  // Replies are listed in slices, and slices follow one another for up to kPassBudget before the event
  // loop gets its turn. The budget keeps the window responsive; it is a time, not a count, because every
  // pass ends in a repaint, and a list view lays out all its rows again on a repaint after rows came.
  static constexpr std::size_t kRepliesPerSlice = 500;
  static constexpr std::chrono::milliseconds kPassBudget{20};

  // Where the model asks how many diagnostic lines a stalled stream dropped (the program's
  // diag::UnblockedOutput); none: the lines are never dropped.
  using DroppedLinesSource = std::function<diag::DroppedLines()>;

  // The news comes from `session`, and Refresh probes through it; it must outlive the model, as must
  // whatever `dropped_lines` asks. `firewall` looks at the firewall once discovery has started (the
  // platform's look by default), on a thread the model owns.
  explicit WindowModel(DiscoverySession& session, DroppedLinesSource dropped_lines = {},
                       FirewallLook::Looker firewall = {}, WatchOptions watch_options = {});

  // Takes what the session handed over and lists it, for up to kPassBudget. Like refresh() and
  // silence_elapsed(), it also counts the diagnostic lines dropped by then: these calls are where lines
  // are printed, or, for a stall without news, where the window looks again.
  ModelChanges pump();

  // Applies one take of news: pump()'s step, and the way tests feed the model without a network.
  ModelChanges apply(SessionNews&& news);

  // What Refresh does: empties the list, joins interfaces that came up, probes through every one. After
  // receiving failed for good it starts discovery again instead (the session's restart()): the set-up's
  // news then reaches the status line as the first one did.
  ModelChanges refresh();
  // The silence timer ran out: say that nobody answered, if nobody did.
  ModelChanges silence_elapsed();

  // Keep watching, on or off. On: probes at once and then every period, without emptying the list; the
  // lines stay, marked gone, new or changed. Off: the marks and the serial numbers seen are forgotten.
  ModelChanges set_watching(bool on);
  bool watching() const { return watch() != nullptr; }
  // The watch's timer ran out: the round closes and the next probe goes out.
  ModelChanges watch_elapsed();
  // Row `row`'s marks (row_mark::*: the watch's and the inventory's); and their words, for its tooltip.
  std::uint8_t row_marks(std::size_t row) const;
  std::string mark_words(std::size_t row) const;
  const Watch* watch() const { return listing_.watch(); }

  // The inventory ("Open inventory…"): a plan read from `path` (any list the window saves, a spreadsheet's
  // CSV, serial numbers one per line) replaces the one open. With a plan the list also shows a missing
  // line for each planned device no row lists: row kMissingRow + its plan index. Such rows come after
  // every table row and stay numbered as devices come, so that a device answering only hides its missing
  // line, as the find hides rows.
  static constexpr std::size_t kMissingRow = ::kMissingRow;
  static bool is_missing_row(std::size_t row) { return row >= kMissingRow; }
  InventoryOpened open_inventory(const std::string& path);
  ModelChanges open_plan(Plan plan);
  ModelChanges close_inventory();
  const Plan* plan() const { return plan_ ? &*plan_ : nullptr; }
  // The missing rows there may be: the plan's size, 0 without one.
  std::size_t missing_rows() const { return plan_ ? plan_->size() : 0; }
  // A row as the list shows, copies and finds it: its shown_form line; with a plan, that line, a tab and
  // the inventory's words, or a missing line.
  std::string row_text(std::size_t row) const { return view().text(row); }
  // `rows` (as shown_rows() gives them) as a file: the table's export, with a plan's columns and members,
  // the missing rows where they stand.
  std::string export_rows(const std::vector<std::size_t>& rows, ExportFormat format) const;

  // The find: the text the lines must hold as shown (escapes and all), ignoring case; none while the find
  // is closed.
  ModelChanges set_find(std::optional<std::string> text);
  ModelChanges set_sort(SortKey key);
  const std::optional<std::string>& find() const { return find_; }
  SortKey sort_key() const { return sort_key_; }

  // The device table: every distinct device line since the last Refresh, in arrival order.
  const DeviceTable& list() const { return listing_.list(); }

  // What the list shows: the rows the find lets through, in the sort's order; missing rows among them
  // while their device has no row (the core's DeviceView says where).
  bool shows(std::size_t row) const { return view().shows(row, needle()); }
  bool goes_before(std::size_t a, std::size_t b) const { return view().goes_before(a, b, sort_key_); }
  std::vector<std::size_t> shown_rows() const { return shown_rows(needle()); }
  // The rows the find would show with `needle` (in the sort's order).
  std::vector<std::size_t> shown_rows(std::string_view needle) const {
    return view().rows(needle, sort_key_);
  }
  std::size_t shown_count() const;  // devices, missing rows not counted
  bool any_missing_shown() const;

  // Far hosts ("Discover through SSH host…"): each is discovered through as vantrel-discover --via does,
  // its link tried again with a growing pause while it is down. Kept for the window's lifetime only.
  HostAdded add_host(const std::string& host);
  ModelChanges remove_host(const std::string& host);
  std::vector<std::string> hosts() const;  // in the order added
  // A host was added since the window opened: saves carry the via column or member.
  bool any_host_added() const { return any_host_added_; }
  // Ends every far link. Before the session stops: their news wakes the window through it.
  void stop_hosts();
  // "via gw" for a device heard through a far host, drawn after its line (never part of it); empty otherwise.
  std::string via_words(std::size_t row) const;
  // "Answered on eth1 (10.77.1.10) of gw" for a device heard through a far host, for its tooltip.
  std::string arrival_words(std::size_t row) const;

  const WindowStatus& status() const { return status_; }
  StatusText status_text() const { return ::status_text(status_); }

 private:
  DeviceView view() const { return DeviceView(list(), listing_.plan_tally()); }
  bool finding() const { return find_ && !find_->empty(); }
  std::string_view needle() const { return finding() ? std::string_view(*find_) : std::string_view(); }
  void take_setup(const SetupNews& setup, ModelChanges& changes);
  void note_walk(const ProbeWalk& walk, ModelChanges& changes);
  void start_again(ModelChanges& changes);
  std::size_t list_new_devices(SightingBatch&& replies, ModelChanges& changes);
  void show_step(const ListingStep& step, ModelChanges& changes);
  void show_made_room(ModelChanges& changes);
  bool probe_round(ModelChanges& changes);
  void probe_sent(const ProbeWalk& walk, ModelChanges& changes);
  void count_watch(ModelChanges& changes);
  void count_inventory(ModelChanges& changes);
  void inventory_changed(ModelChanges& changes);
  void recount_found();
  Narrowing narrow_from(std::string_view before);
  void say_full();
  void count_losses(ModelChanges& changes);
  void count_devices(ModelChanges& changes);
  void count_shown(ModelChanges& changes);
  void count_dropped_lines(ModelChanges& changes);
  void take_firewall_findings();
  void take_link(LinkNews&& news, ModelChanges& changes);
  void say_far_problems(ModelChanges& changes);
  void count_via(ModelChanges& changes);
  void probe_far();

  DiscoverySession& session_;
  DroppedLinesSource dropped_lines_;
  std::optional<Plan> plan_;  // while an inventory is open; the listing holds the rows against it
  Listing listing_;           // the device table, the watch and the plan's tally
  WindowStatus status_;
  Losses totals_;      // since the session started
  Losses at_refresh_;  // the totals at the last Refresh: the line shows what was lost since then
  std::optional<std::string> find_;
  SortKey sort_key_ = SortKey::arrival;
  std::size_t found_ = 0;  // rows the find lets through, while finding()
  // Started once discovery has set up; read when nobody answered. Its thread is the model's, joined when
  // the model goes.
  FirewallLook firewall_;
  WatchOptions watch_options_;

  // Each far host the user added and has not removed.
  struct FarHost {
    std::uint16_t link = 0;
    std::string name;
    std::string down;  // its link's end, and when it is tried again; empty while it is not down
    std::string said;  // what its far run passed on last, since the last Refresh
  };
  std::vector<FarHost> hosts_;
  bool any_host_added_ = false;
  std::size_t via_counted_ = 0;  // rows of the list that status_.via counts, from the first
  // Made with the first host, after the session started. Last: its links' threads post to the session
  // until it is destroyed (or stop_hosts()), before anything else here goes.
  std::optional<FarLinks> far_;
};

// Which entries of the list's context menu can be chosen.
struct MenuState {
  bool copy = false;             // something is selected
  bool copy_all = false;         // something is shown
  bool save = true;              // always: an empty list saves as an empty file (a CSV keeps its header)
  bool close_inventory = false;  // one is open
};
MenuState menu_state(const WindowModel& model, bool any_selected);
