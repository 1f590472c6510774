// The window model's watch without a network: probes answered by a stub, replies fed as news, rounds
// ticked by hand, a clock set by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "mark_words.h"
#include "sightings.h"
#include "today_at.h"
#include "window_model.h"

namespace {

using testbed::sighting;
using namespace std::chrono_literals;

Sighting booted(const std::string& host, const std::string& serial, bool boot) {
  Sighting s = sighting(host, serial);
  s.line = protocol::DeviceLine(host, {"VX", serial, boot});
  return s;
}

class Watching : public testing::Test {
 protected:
  WatchOptions options() {
    WatchOptions options;
    options.period = 50ms;
    options.now = [this] { return now_; };
    options.probe = [this] {
      ++probes_;
      ProbeWalk walk;
      walk.interfaces = walk.probed = 1;
      walk.at = today_at(14, 2, 0);
      return std::optional(walk);
    };
    return options;
  }

  ModelChanges answer(SightingBatch batch) { return model_.apply(testbed::news_of(std::move(batch))); }
  // One probe period: the devices named answer the probe that opened it, then the timer runs out.
  ModelChanges round(SightingBatch batch) {
    answer(std::move(batch));
    now_ += 5s;
    return model_.watch_elapsed();
  }
  std::uint8_t marks(std::size_t row) const { return model_.row_marks(row); }
  std::string line() const { return model_.status_text().line; }

  DiagCapture capture_;
  Watch::Clock::time_point now_ = Watch::Clock::from_time_t(1'700'000'000);
  int probes_ = 0;
  DiscoverySession session_;
  WindowModel model_{session_, {}, {}, options()};
};

TEST_F(Watching, StartingProbesAtOnceAndAsksForTheRepeatingTimer) {
  answer({sighting("10.0.0.1", "A")});
  const ModelChanges started = model_.set_watching(true);
  EXPECT_TRUE(model_.watching());
  EXPECT_EQ(started.watch_timer_ms, 50);
  EXPECT_EQ(probes_, 1);
  EXPECT_EQ(model_.list().size(), 1u) << "the list is not emptied";
  EXPECT_EQ(line(), "1 device  \xC2\xB7  1 answering  \xC2\xB7  Probed 1 interface at 14:02:00");
  EXPECT_FALSE(model_.set_watching(true).watch_timer_ms) << "on already: nothing changes";
}

// Round 1 opens with the watch; a device is gone once it answered neither of the last two rounds, and
// normal again when it answers.
TEST_F(Watching, ADeviceThatMissedTwoProbesIsGoneAndComesBackWhenItAnswers) {
  answer({sighting("10.0.0.1", "A"), sighting("10.0.0.2", "B")});
  model_.set_watching(true);
  EXPECT_TRUE(round({sighting("10.0.0.1", "A"), sighting("10.0.0.2", "B")}).reflagged.empty());
  const Watch::Clock::time_point last_answer = now_;
  EXPECT_TRUE(round({sighting("10.0.0.1", "A")}).reflagged.empty()) << "one probe missed: not gone yet";
  const ModelChanges gone = round({sighting("10.0.0.1", "A")});
  EXPECT_EQ(gone.reflagged, std::vector<std::size_t>{1});
  EXPECT_EQ(marks(1), row_mark::gone);
  EXPECT_EQ(marks(0), 0);
  EXPECT_EQ(model_.list().size(), 2u) << "the gone line stays";
  EXPECT_NE(line().find("1 answering  \xC2\xB7  1 gone"), std::string::npos) << line();
  const std::tm local = platform::local_time(Watch::Clock::to_time_t(last_answer - 5s));
  char at[16];
  std::strftime(at, sizeof at, "%H:%M:%S", &local);
  EXPECT_EQ(model_.mark_words(1), std::string("Not answering since ") + at) << "its last answer";

  const ModelChanges back = answer({sighting("10.0.0.2", "B")});
  EXPECT_EQ(back.reflagged, std::vector<std::size_t>{1});
  EXPECT_EQ(marks(1), 0);
  EXPECT_EQ(line().find("gone"), std::string::npos) << line();
}

// The devices listed as the watch begins and those answering its first round are where it starts from;
// a serial number first heard after that is new, and stays new while its line is listed.
TEST_F(Watching, OnlySerialNumbersFirstHeardAfterTheFirstRoundAreNew) {
  answer({sighting("10.0.0.1", "A")});
  model_.set_watching(true);
  round({sighting("10.0.0.2", "B")});
  EXPECT_EQ(marks(1), 0) << "answered the first round";
  const ModelChanges came = answer({sighting("10.0.0.3", "C")});
  EXPECT_EQ(came.new_rows, 1u);
  EXPECT_TRUE(came.reflagged.empty()) << "a new row is shown with its marks";
  EXPECT_EQ(marks(2), row_mark::fresh);
  EXPECT_EQ(model_.mark_words(2), "New: not seen since the watch began");
  EXPECT_EQ(watch_tags(marks(2)), "new");
  EXPECT_NE(line().find("3 answering  \xC2\xB7  1 new"), std::string::npos) << line();
}

TEST_F(Watching, RefreshKeepsTheWatchAndWhatItSawStoppingForgetsIt) {
  model_.set_watching(true);
  round({sighting("10.0.0.1", "A")});
  answer({sighting("10.0.0.2", "B")});
  ASSERT_EQ(marks(1), row_mark::fresh);

  model_.refresh();
  EXPECT_TRUE(model_.watching());
  EXPECT_TRUE(model_.list().empty());
  answer({sighting("10.0.0.2", "B"), sighting("10.0.0.3", "C")});
  EXPECT_EQ(marks(0), 0) << "seen before the Refresh: not new";
  EXPECT_EQ(marks(1), row_mark::fresh);

  const ModelChanges stopped = model_.set_watching(false);
  EXPECT_EQ(stopped.watch_timer_ms, 0);
  EXPECT_TRUE(stopped.view) << "the marks go";
  EXPECT_EQ(marks(1), 0);
  EXPECT_EQ(line().find("answering"), std::string::npos) << line();
  model_.set_watching(true);
  round({});
  answer({sighting("10.0.0.4", "D")});
  EXPECT_EQ(marks(2), row_mark::fresh);
  model_.refresh();
  answer({sighting("10.0.0.1", "A")});
  EXPECT_EQ(marks(0), row_mark::fresh) << "the earlier watch's serial numbers are forgotten";
}

// Same serial number at the same address, another line: its row takes the new line in place, marked
// changed until the round ends; without a watch, or at another address, it is another line.
TEST_F(Watching, ALineThatChangesIsOneChangedRow) {
  model_.set_watching(true);
  round({booted("10.0.0.1", "A", false), sighting("10.0.0.2", "B")});
  const ModelChanges flipped = answer({booted("10.0.0.1", "A", true)});
  EXPECT_EQ(flipped.new_rows, 0u);
  EXPECT_TRUE(flipped.view) << "its text, and so its place in a sort, changed";
  ASSERT_EQ(model_.list().size(), 2u);
  EXPECT_EQ(model_.list()[0].boot_state(), true);
  EXPECT_EQ(marks(0), row_mark::changed);
  EXPECT_TRUE(model_.list().contains(model_.list()[0].line()));
  EXPECT_NE(line().find("1 changed"), std::string::npos) << line();
  EXPECT_NE(capture_.out().find(model_.list()[0].line()), std::string::npos) << "its new line is logged";

  EXPECT_EQ(round({}).reflagged, std::vector<std::size_t>{0}) << "the mark lasts one round";
  EXPECT_EQ(marks(0), 0);

  answer({booted("10.0.0.9", "A", true)});
  EXPECT_EQ(model_.list().size(), 3u) << "another address: another line";
}

// A device replaced by another at its address: the gone line and its successor are no address conflict,
// until the first answers again.
TEST_F(Watching, AGoneDeviceConflictsWithNobody) {
  model_.set_watching(true);
  round({sighting("10.0.0.1", "OLD")});
  round({});
  round({});
  ASSERT_EQ(marks(0), row_mark::gone);
  answer({sighting("10.0.0.1", "NEW")});
  EXPECT_EQ(model_.list()[1].problems(), 0) << "the gone line is not a conflict";
  EXPECT_EQ(model_.list().flagged(), 0u);
  EXPECT_EQ(model_.status().flagged, 0u);

  const ModelChanges back = answer({sighting("10.0.0.1", "OLD")});
  EXPECT_EQ(marks(0), 0);
  EXPECT_EQ(model_.list()[0].problems(), problem::address_conflict) << "both answer now";
  EXPECT_EQ(model_.list()[1].problems(), problem::address_conflict);
  EXPECT_NE(std::find(back.reflagged.begin(), back.reflagged.end(), 1u), back.reflagged.end());
}

// Gone lines keep their room in the budget; a new device that finds the list full takes the room of
// the gone lines that answered longest ago.
TEST(WatchBudget, AFullListForgetsTheOldestGoneLinesFirst) {
  DiagCapture capture;
  SessionOptions session_options;
  session_options.budget_bytes = 256 * 1024;
  DiscoverySession session(session_options);
  WatchOptions options;
  options.probe = [] {
    ProbeWalk walk;
    walk.probed = 1;
    return std::optional(walk);
  };
  WindowModel model(session, {}, {}, options);
  const auto device = [](int i) {
    return testbed::sighting("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1),
                             "S" + std::to_string(i));
  };
  const auto answer = [&](int from, int to) {
    SightingBatch batch;
    for (int i = from; i < to; ++i) batch.push_back(device(i));
    return model.apply(testbed::news_of(std::move(batch)));
  };
  model.set_watching(true);
  answer(0, 100);  // the oldest
  model.watch_elapsed();
  answer(100, 200);
  model.watch_elapsed();
  model.watch_elapsed();  // rows 0-99 gone
  model.watch_elapsed();  // rows 100-199 gone too
  ASSERT_EQ(model.watch()->counts().gone, 200u);

  int listed_before_full = 200;
  while (model.list().size() == static_cast<std::size_t>(listed_before_full) && listed_before_full < 2000) {
    const ModelChanges changes = answer(listed_before_full, listed_before_full + 1);
    if (changes.cleared) break;
    ++listed_before_full;
  }
  ASSERT_LT(listed_before_full, 2000) << "the list never filled";
  EXPECT_EQ(model.list().find(testbed::sighting("10.0.0.1", "S0").line.text()), nullptr)
      << "the oldest gone line went first";
  EXPECT_NE(model.list().find(device(199).line.text()), nullptr) << "younger gone lines stay";
  EXPECT_NE(model.list().find(device(listed_before_full).line.text()), nullptr) << "the new device is listed";
  EXPECT_EQ(model.watch()->counts().answering + model.watch()->counts().gone, model.list().size());
}

// Memory stays flat however many serial numbers pass by.
TEST(WatchSeen, TheSerialNumbersSeenStayWithinTheirCap) {
  DeviceTable table;
  Watch watch(table, Watch::Clock::now());
  watch.next_round();
  for (std::size_t i = 0; i < 200'000; ++i) {
    table.add(testbed::sighting("10.0.0.1", "SERIAL-" + std::to_string(i)));
    watch.answered(table, i, Watch::Clock::now());
  }
  EXPECT_LE(watch.seen_bytes(), Watch::kSeenBytesCap);
  EXPECT_LT(watch.seen_count(), 200'000u);
  EXPECT_GT(watch.seen_count(), 100'000u);
}

}  // namespace
