// The window model without a window and without a network: news handed to it as the session would hand
// it over, and what each call says a front end must show.
#include "window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "diag_capture.h"
#include "pump_pacer.h"
#include "sightings.h"
#include "today_at.h"

namespace {

using testbed::sighting;
using testbed::three_devices;

const std::string& kA = testbed::kBetaLine;
const std::string& kB = testbed::kAlphaLine;
const std::string& kC = testbed::kGammaLine;

SessionNews set_up(std::size_t probed) {
  SessionNews news;
  news.setup.emplace();
  news.setup->walk.interfaces = probed;
  news.setup->walk.probed = probed;
  for (std::size_t i = 0; i < probed; ++i) news.setup->walk.probed_names.push_back("eth" + std::to_string(i));
  news.setup->walk.at = today_at(14, 2, 11);
  return news;
}

std::vector<std::string> lines_of(const WindowModel& model, const std::vector<std::size_t>& rows) {
  std::vector<std::string> lines;
  for (const std::size_t row : rows) lines.push_back(model.list()[row].line());
  return lines;
}

// A model on a session that never starts: nothing is sent, and news comes only through apply().
class Model : public testing::Test {
 protected:
  ModelChanges apply(SessionNews news) { return model_.apply(std::move(news)); }
  ModelChanges list(SightingBatch batch) { return apply(testbed::news_of(std::move(batch))); }
  std::string line() const { return model_.status_text().line; }

  DiagCapture capture_;
  DiscoverySession session_;
  WindowModel model_{session_};
};

TEST_F(Model, SetUpSaysWhenItProbedAndAsksForTheSilenceTimer) {
  const ModelChanges changes = apply(set_up(2));
  EXPECT_TRUE(changes.status);
  EXPECT_EQ(changes.silence_timer_ms, kSilenceHintMs);
  EXPECT_EQ(line(), "No devices yet  \xC2\xB7  Probed 2 interfaces at 14:02:11");

  EXPECT_TRUE(model_.silence_elapsed().status);
  EXPECT_NE(line().find("No device has answered."), std::string::npos) << line();
}

// The look runs on the model's thread of its own; the silence that finds it done names the firewall.
TEST(ModelFirewall, TheSilenceNamesTheFirewallTheLookFound) {
  DiagCapture capture;
  DiscoverySession session;
  int looks = 0;
  std::vector<std::string> asked;
  WindowModel model(session, {}, [&](const std::vector<std::string>& interfaces) {
    ++looks;
    asked = interfaces;
    FirewallFindings findings;
    findings.ufw_enabled = true;
    return findings;
  });
  model.apply(set_up(1));
  std::string line;
  for (int i = 0; i < 200 && line.find("sudo ufw allow") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    model.silence_elapsed();
    line = model.status_text().line;
  }
  EXPECT_NE(
      line.find("No device has answered. Check that the devices are powered and on this network; ufw is "
                "enabled: if UDP port 5556 is not yet allowed, run sudo ufw allow vantrel-discovery"),
      std::string::npos)
      << line;
  model.refresh();
  model.silence_elapsed();
  EXPECT_EQ(looks, 1) << "one look per model";
  EXPECT_EQ(asked, std::vector<std::string>{"eth0"}) << "about the interfaces probed";
  EXPECT_NE(capture.err().find("firewall looked at in "), std::string::npos) << capture.err();
}

TEST_F(Model, ASetUpThatFailedSaysWhyAndStartsNoTimer) {
  SessionNews news;
  news.setup.emplace();
  news.setup->failure = failure_of(Step::bind, platform::error_code(platform::ErrorKind::address_in_use));
  const ModelChanges changes = apply(std::move(news));
  EXPECT_FALSE(changes.silence_timer_ms);
  EXPECT_NE(line().find("Discovery could not start: Cannot bind UDP port 5556"), std::string::npos) << line();
  EXPECT_FALSE(model_.silence_elapsed().status) << "nothing was probed: no hint that nobody answered";
}

TEST_F(Model, EachDistinctLineIsListedOnceWithItsLogLineFirst) {
  SightingBatch batch = three_devices();
  batch.push_back(sighting("10.0.0.10", "S-2", "Beta"));  // the first again
  const ModelChanges changes = list(std::move(batch));
  EXPECT_EQ(changes.first_new, 0u);
  EXPECT_EQ(changes.new_rows, 3u);
  EXPECT_EQ(model_.list().lines(), (std::vector<std::string>{kA, kB, kC}));
  EXPECT_EQ(capture_.out(), "read 1 bytes from " + kA + ": \\x01\nread 1 bytes from " + kB +
                                ": \\x01\nread 1 bytes from " + kC + ": \\x01\n");
  EXPECT_EQ(line(), "3 devices");

  const ModelChanges again = list({sighting("10.0.0.9", "S-10", "alpha"), sighting("10.0.0.1", "N")});
  EXPECT_EQ(again.first_new, 3u);
  EXPECT_EQ(again.new_rows, 1u);
}

TEST_F(Model, AConflictReflagsTheEarlierRowOnly) {
  list({sighting("10.0.0.10", "A"), sighting("10.0.0.11", "B")});
  const ModelChanges changes = list({sighting("10.0.0.10", "C")});
  EXPECT_EQ(changes.reflagged, std::vector<std::size_t>{0}) << "the new row is shown flagged already";
  EXPECT_EQ(model_.list().flagged(), 2u);
  EXPECT_EQ(line(), "3 devices  \xC2\xB7  2 problems");
}

TEST_F(Model, TheFindNarrowsWhatIsShownAndTheStatusCountsIt) {
  list(three_devices());
  EXPECT_FALSE(model_.set_find("").view) << "opening an empty find shows the same rows";
  EXPECT_EQ(line(), "3 devices");

  const ModelChanges found = model_.set_find("s-");
  EXPECT_TRUE(found.view);
  EXPECT_TRUE(found.status);
  EXPECT_EQ(lines_of(model_, model_.shown_rows()), (std::vector<std::string>{kA, kB}))
      << "case does not matter";
  EXPECT_EQ(line(), "2 of 3 devices");

  // Rows that come while the find is open are counted as they are found.
  list({sighting("10.0.0.7", "S-7"), sighting("10.0.0.8", "Q-8")});
  EXPECT_TRUE(model_.shows(3));
  EXPECT_FALSE(model_.shows(4));
  EXPECT_EQ(line(), "3 of 5 devices");

  const ModelChanges closed = model_.set_find(std::nullopt);
  EXPECT_TRUE(closed.view);
  EXPECT_EQ(model_.shown_count(), 5u);
  EXPECT_EQ(line(), "5 devices");
}

// The find looks for what the user sees and types: a line's escapes, not the bytes behind them. The list
// keeps the exact bytes, and the log line its own escaping.
TEST_F(Model, TheFindMatchesLinesAsShown) {
  const std::string forged = "X\n10.0.0.99, Model: Fake";
  list({sighting("10.0.0.1", "S-1", forged), sighting("10.0.0.2", "S-2", "a\\b"),
        sighting("10.0.0.3", "S-3", "\x1b[31m")});
  EXPECT_EQ(model_.list()[0].model(), forged);
  EXPECT_NE(capture_.out().find("bytes from 10.0.0.1, Model: X\\x0A10.0.0.99, Model: Fake, Serial"),
            std::string::npos)
      << capture_.out();
  EXPECT_NE(capture_.out().find("Model: a\\b, Serial"), std::string::npos) << "no doubling in the log";
  struct Case {
    std::string find;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"\\x0a10.0.0.99", {0}},  // the find ignores case, so \x0a finds \x0A
      {"\n", {}},               // a real line feed is never in a line as shown
      {"a\\\\b", {1}},
      {"a\\b", {}},
      {"\\x1B[31m", {2}},
      {"\x1b", {}},
      {"\\x", {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find);
    model_.set_find(c.find);
    EXPECT_EQ(model_.shown_rows(), c.rows);
    EXPECT_EQ(model_.shown_count(), c.rows.size());
    for (std::size_t row = 0; row < 3; ++row) {
      EXPECT_EQ(model_.shows(row), std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end()) << row;
    }
  }
}

TEST_F(Model, SortOrdersTheViewAndTheListKeepsArrivalOrder) {
  list(three_devices());
  for (const testbed::SortCase& c : testbed::three_devices_sorted()) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_TRUE(model_.set_sort(c.key).view);
    EXPECT_FALSE(model_.set_sort(c.key).view) << "the same key again changes nothing";
    EXPECT_EQ(lines_of(model_, model_.shown_rows()), c.lines);
    EXPECT_EQ(model_.list().lines(), (std::vector<std::string>{kA, kB, kC}));
  }
  model_.set_sort(SortKey::address);
  EXPECT_TRUE(model_.goes_before(1, 0));
  EXPECT_FALSE(model_.goes_before(0, 1));
}

TEST_F(Model, RefreshWithoutDiscoveryEmptiesTheListAndSaysNoProbeWasSent) {
  list(three_devices());
  model_.set_find("s-");
  const ModelChanges changes = model_.refresh();
  EXPECT_TRUE(changes.cleared);
  EXPECT_TRUE(changes.status);
  EXPECT_TRUE(model_.list().empty());
  EXPECT_EQ(model_.find(), "s-") << "a find stays open across Refresh";
  EXPECT_EQ(line(), "No devices yet");
  EXPECT_EQ(capture_.err(), "Refresh: discovery socket or group address not set up; no probe sent\n");

  // The lines that come back are listed again, from row 0.
  const ModelChanges again = list(three_devices());
  EXPECT_EQ(again.first_new, 0u);
  EXPECT_EQ(again.new_rows, 3u);
  EXPECT_EQ(line(), "2 of 3 devices");
}

TEST_F(Model, AReceiveThatFailedForGoodIsSaidWithItsCodeAndWhatToDo) {
  apply(set_up(1));
  list(three_devices());
  const int code = platform::error_code(platform::ErrorKind::bad_address);
  SessionNews news;
  news.receive_failure = failure_of(Step::receive, code);
  EXPECT_TRUE(apply(std::move(news)).status);
  EXPECT_EQ(line(),
            "3 devices  \xC2\xB7  Probed 1 interface at 14:02:11  \xC2\xB7  Discovery stopped: Receiving on "
            "UDP port 5556 failed (" +
                platform::error_text(code) + ", error " + std::to_string(code) +
                "): press Refresh to start discovery again.");
  EXPECT_EQ(model_.list().size(), 3u) << "what was listed stays";
}

TEST_F(Model, LossesAreCountedAndSaid) {
  SessionNews news;
  news.counts = ReceiveCounts{1, 0, 0};
  news.dropped = 2;
  EXPECT_TRUE(apply(std::move(news)).status);
  EXPECT_NE(line().find("Replies lost: 1 longer than 2,048 bytes (not replies of this protocol); 2 with the "
                        "memory budget of 256 MiB used up."),
            std::string::npos)
      << line();
  EXPECT_EQ(capture_.err(), "dropped 2 replies: the memory budget of 256 MiB was used up\n");
}

// Lines that a stalled standard output dropped reach the status line from each call where the window
// looks: a pump, Refresh and the silence timer, since a stall may come with no news at all.
TEST(ModelDroppedLines, EveryLookCountsThemAndTheStatusLineSaysSo) {
  DiagCapture capture;
  DiscoverySession session;
  diag::DroppedLines dropped;
  WindowModel model(session, [&dropped] { return dropped; });
  const char* const kWords = "lines of standard output dropped: nobody reads it.";
  struct Look {
    const char* what;
    std::function<ModelChanges()> call;
  };
  const Look looks[] = {
      {"pump", [&] { return model.pump(); }},
      {"refresh", [&] { return model.refresh(); }},
      {"silence timer", [&] { return model.silence_elapsed(); }},
  };
  std::uint64_t lines = 0;
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    dropped.out = lines += 1000;
    EXPECT_TRUE(look.call().status);
    EXPECT_NE(model.status_text().line.find(with_thousands(lines) + " " + kWords), std::string::npos)
        << model.status_text().line;
  }
  EXPECT_FALSE(model.silence_elapsed().status) << "the same count is no change";
}

// A list at its memory budget counts the new devices it cannot take, says so once on standard error
// and in the status line, both naming the budget, and still knows the devices it lists.
TEST(ModelBudget, AFullListCountsNewDevicesAndNamesItsBudget) {
  DiagCapture capture;
  SessionOptions options;
  options.budget_bytes = 64 * 1024;
  DiscoverySession session(options);
  WindowModel model(session);
  SightingBatch batch;
  for (int i = 0; i < 400; ++i)
    batch.push_back(testbed::sighting("10.0.0." + std::to_string(i % 200 + 1), "S" + std::to_string(i)));
  model.apply(testbed::news_of(std::move(batch)));
  const std::size_t listed = model.list().size();
  ASSERT_GT(listed, 10u);
  ASSERT_LT(listed, 400u);
  model.apply(testbed::news_of({testbed::sighting("10.0.0.1", "S0")}));  // listed already: no loss
  EXPECT_NE(
      model.status_text().line.find("Replies lost: " + std::to_string(400 - listed) +
                                    " with the list full at its memory budget of 64 KiB; press Refresh."),
      std::string::npos)
      << model.status_text().line;
  EXPECT_NE(
      capture.err().find("device list full at " + std::to_string(listed) +
                         " lines, its memory budget of 64 KiB: further devices dropped until Refresh\n"),
      std::string::npos)
      << capture.err();
}

// A wake soon after a pump that listed devices waits for the rest of the gap; after a pump that listed
// none (the set-up's news) or left more waiting (a burst), or after a quiet spell, the pump comes at once.
TEST(PumpPacer, OnlyATrickleWaits) {
  using std::chrono::milliseconds;
  const PumpPacer::Clock::time_point t0{};
  ModelChanges listed;
  listed.new_rows = 1;
  ModelChanges setup_only;
  setup_only.status = true;
  ModelChanges burst_slice = listed;
  burst_slice.more = true;
  struct Case {
    const char* what;
    const ModelChanges* last;  // none: nothing pumped yet
    milliseconds since;
    milliseconds delay;
  };
  const Case cases[] = {
      {"nothing pumped yet", nullptr, milliseconds(0), milliseconds(0)},
      {"just after a listing", &listed, milliseconds(0), PumpPacer::kGap},
      {"40 ms after a listing", &listed, milliseconds(40), milliseconds(60)},
      {"a gap after a listing", &listed, PumpPacer::kGap, milliseconds(0)},
      {"after the set-up's news", &setup_only, milliseconds(0), milliseconds(0)},
      {"in a burst", &burst_slice, milliseconds(0), milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PumpPacer pacer;
    if (c.last != nullptr) pacer.pumped(*c.last, t0);
    EXPECT_EQ(pacer.delay(t0 + c.since, false), c.delay);
  }
}

// While replies come in full flow the listing waits, looking again every kLook, kLongestHold at most: a
// flood that does not slow is then listed for as long before it holds the listing again.
TEST(FlowHold, AFlowHoldsTheListingForAWhileAtMost) {
  using std::chrono::milliseconds;
  const FlowHold::Clock::time_point t0{};
  const milliseconds hold = FlowHold::kLongestHold;
  FlowHold flow;
  struct Step {
    const char* what;
    milliseconds at;
    bool flowing;
    milliseconds delay;
  };
  const Step steps[] = {
      {"no flow", milliseconds(0), false, milliseconds(0)},
      {"a flow starts", milliseconds(10), true, FlowHold::kLook},
      {"it goes on", milliseconds(10) + hold - milliseconds(1), true, FlowHold::kLook},
      {"held long enough", milliseconds(10) + hold, true, milliseconds(0)},
      {"the flood is listed for as long", milliseconds(10) + 2 * hold - milliseconds(1), true,
       milliseconds(0)},
      {"then holds again", milliseconds(10) + 2 * hold, true, FlowHold::kLook},
      {"the flow slowed", milliseconds(20) + 2 * hold, false, milliseconds(0)},
      {"a new flow holds anew", milliseconds(30) + 2 * hold, true, FlowHold::kLook},
  };
  for (const Step& step : steps) EXPECT_EQ(flow.delay(t0 + step.at, step.flowing), step.delay) << step.what;
}

// The window's pacer holds a pump in a flow as FlowHold says, whatever the last pump did.
TEST(PumpPacer, AFlowHoldsEvenABurstsNextSlice) {
  ModelChanges burst_slice;
  burst_slice.new_rows = 1;
  burst_slice.more = true;
  PumpPacer pacer;
  const PumpPacer::Clock::time_point t0{};
  pacer.pumped(burst_slice, t0);
  EXPECT_EQ(pacer.delay(t0, true), FlowHold::kLook);
  EXPECT_EQ(pacer.delay(t0, false), std::chrono::milliseconds(0));
}

TEST_F(Model, MenuOffersCopyForASelectionCopyAllForShownLinesAndSaveAlways) {
  struct Case {
    bool devices;
    bool selected;
    MenuState state;
  };
  const Case cases[] = {{false, false, {false, false, true}},
                        {true, false, {false, true, true}},
                        {true, true, {true, true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.devices) + std::to_string(c.selected));
    if (c.devices && model_.list().empty()) list(three_devices());
    const MenuState state = menu_state(model_, c.selected);
    EXPECT_EQ(state.copy, c.state.copy);
    EXPECT_EQ(state.copy_all, c.state.copy_all);
    EXPECT_EQ(state.save, c.state.save);
  }
}

}  // namespace
