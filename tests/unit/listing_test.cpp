// The one listing both windows and the command line show: one sequence of answers and probes, and what
// each step did (listed, back, changed, gone, refused). The windows mark rows from these events and the
// command line prints them, so a fault here shows in both.
#include "vantrel/listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "sightings.h"

namespace {

using Rows = std::vector<std::size_t>;

Sighting reply(const char* host, const char* serial, std::optional<bool> boot = std::nullopt) {
  Sighting s = testbed::sighting(host, serial);
  s.line = protocol::DeviceLine(host, {"VX", serial, boot});
  return s;
}

// One step of a script: an answer and what it did, or a watch probe and the rows it left gone.
struct Step {
  const char* host = nullptr;  // none: a probe went out
  const char* serial = "";
  std::optional<bool> boot;
  Listed listed = Listed::duplicate;
  std::size_t row = 0;
  Rows gone;  // for a probe: the rows that went gone as its round closed
};

Step answer(const char* host, const char* serial, Listed listed, std::size_t row,
            std::optional<bool> boot = std::nullopt) {
  return {host, serial, boot, listed, row, {}};
}
Step probe(Rows gone = {}) {
  return {nullptr, "", std::nullopt, Listed::duplicate, 0, std::move(gone)};
}

void play(Listing& listing, const std::vector<Step>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Step& step = script[i];
    if (step.host == nullptr) {
      Rows gone;
      for (const std::size_t row : listing.probed()) {
        if (listing.gone(row)) gone.push_back(row);
      }
      EXPECT_EQ(gone, step.gone) << "step " << i << ": a probe";
      continue;
    }
    const ListingStep did = listing.take(reply(step.host, step.serial, step.boot), Listing::Clock::now());
    EXPECT_EQ(did.what, step.listed) << "step " << i << ": " << step.host << " " << step.serial;
    if (!did.refused()) {
      EXPECT_EQ(did.row, step.row) << "step " << i;
    }
    listing.end_batch();
  }
}

TEST(Listing, AWatchSaysListedGoneBackAndChangedInOneSequence) {
  DiagCapture capture;
  MemoryBudget budget(MemoryBudget::kDefaultBytes);
  Listing listing(budget, diag::Stream::err);
  listing.start_watch(Listing::Clock::now());
  play(listing, {
                    answer("10.0.0.1", "A", Listed::added, 0),
                    answer("10.0.0.2", "B", Listed::added, 1),
                    answer("10.0.0.3", "C", Listed::added, 2),
                    answer("10.0.0.1", "A", Listed::duplicate, 0),  // listed once
                    probe(),                                        // round 1 closes
                    answer("10.0.0.2", "B", Listed::duplicate, 1),
                    probe(),  // A and C missed one probe: not gone yet
                    answer("10.0.0.2", "B", Listed::duplicate, 1),
                    probe({0, 2}),  // two missed: gone, in row order
                    probe(),        // said once
                    answer("10.0.0.3", "C", Listed::back, 2),
                    answer("10.0.0.1", "A", Listed::back, 0),
                    answer("10.0.0.1", "A", Listed::duplicate, 0),
                    // Its boot state flipped at the same address: the row takes the new line.
                    answer("10.0.0.1", "A", Listed::changed, 0, true),
                    answer("10.0.0.1", "A", Listed::duplicate, 0, true),
                    // The same serial number from another address is another row.
                    answer("10.0.0.9", "A", Listed::added, 3),
                    answer("10.0.0.2", "B", Listed::duplicate, 1),
                    probe(),
                });
  EXPECT_EQ(listing.list()[0].line(), reply("10.0.0.1", "A", true).line.text());
  EXPECT_EQ(listing.list().size(), 4u);
  EXPECT_EQ(listing.answering(), 4u);
  // A log line for each line shown afresh: listed, back or changed.
  EXPECT_EQ(capture.err(),
            "read 1 bytes from 10.0.0.1, Model: VX, Serial Number: A: \\x01\n"
            "read 1 bytes from 10.0.0.2, Model: VX, Serial Number: B: \\x01\n"
            "read 1 bytes from 10.0.0.3, Model: VX, Serial Number: C: \\x01\n"
            "read 1 bytes from 10.0.0.3, Model: VX, Serial Number: C: \\x01\n"
            "read 1 bytes from 10.0.0.1, Model: VX, Serial Number: A: \\x01\n"
            "read 1 bytes from 10.0.0.1, Model: VX, Serial Number: A, Boot State:  ON: \\x01\n"
            "read 1 bytes from 10.0.0.9, Model: VX, Serial Number: A: \\x01\n");
}

// While another program on the port may be taking the answers, silence says nothing: no device goes, and
// those gone already stay gone until they answer.
TEST(Listing, NoDeviceGoesWhileThePortIsShared) {
  DiagCapture capture;
  MemoryBudget budget(MemoryBudget::kDefaultBytes);
  Listing listing(budget, diag::Stream::err);
  listing.start_watch(Listing::Clock::now());
  listing.take(reply("10.0.0.1", "A"), {});
  listing.take(reply("10.0.0.2", "B"), {});
  for (int i = 0; i < 2; ++i) listing.probed();
  listing.take(reply("10.0.0.2", "B"), {});
  EXPECT_EQ(listing.probed(), (Rows{0}));
  ASSERT_TRUE(listing.gone(0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listing.probed(true), Rows{}) << "probe " << i;
  EXPECT_FALSE(listing.gone(1)) << "silent while shared, not gone";
  EXPECT_TRUE(listing.gone(0));
  EXPECT_EQ(listing.probed(false), (Rows{1})) << "alone again: silence counts";
}

// Without a watch nothing goes, and every distinct line is a row of its own.
TEST(Listing, WithoutAWatchEveryDistinctLineIsListedOnce) {
  DiagCapture capture;
  MemoryBudget budget(MemoryBudget::kDefaultBytes);
  Listing listing(budget, diag::Stream::err);
  play(listing, {
                    answer("10.0.0.1", "A", Listed::added, 0),
                    answer("10.0.0.1", "A", Listed::added, 1, true),
                    probe(),
                    probe(),
                    probe(),
                    answer("10.0.0.1", "A", Listed::duplicate, 0),
                });
  EXPECT_EQ(listing.answering(), 2u);
}

// A full list says so once per fill; a Refresh, or room made from gone lines, lets it say so again.
TEST(Listing, AFullListSaysSoOncePerFill) {
  DiagCapture capture;
  MemoryBudget budget(64 * 1024);
  Listing listing(budget, diag::Stream::err);
  std::size_t i = 0;
  const auto next = [&] {
    const std::string host = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    ++i;
    return testbed::sighting(host, "S" + std::to_string(i));
  };
  ListingStep step;
  while (!(step = listing.take(next(), Listing::Clock::now())).refused()) ASSERT_LT(i, 10000u);
  EXPECT_EQ(step.what, Listed::full);
  EXPECT_EQ(listing.take(next(), Listing::Clock::now()).what, Listed::refused);
  listing.clear();
  while (!(step = listing.take(next(), Listing::Clock::now())).refused()) ASSERT_LT(i, 20000u);
  EXPECT_EQ(step.what, Listed::full) << "said again after a Refresh";

  // Watched, the gone lines make room: the new line is listed, and the next fill is said again.
  listing.start_watch(Listing::Clock::now());
  listing.probed();
  listing.probed();
  listing.probed();  // every row gone
  ASSERT_EQ(listing.watch()->counts().gone, listing.list().size());
  step = listing.take(next(), Listing::Clock::now());
  EXPECT_EQ(step.what, Listed::added);
  EXPECT_TRUE(listing.take_made_room());
  EXPECT_FALSE(listing.take_made_room()) << "told once";
  EXPECT_EQ(listing.list()[step.row].serial_number(), "S" + std::to_string(i));
}

// With a plan, an added row says which missing device it found, and a Refresh makes it missing again.
TEST(Listing, APlannedDeviceFoundIsNamed) {
  DiagCapture capture;
  Plan plan;
  plan.add({"B", "Gate", std::nullopt, 1});
  MemoryBudget budget(MemoryBudget::kDefaultBytes);
  Listing listing(budget, diag::Stream::err);
  listing.hold_against(&plan);
  EXPECT_EQ(listing.take(reply("10.0.0.1", "A"), {}).found_planned, std::nullopt);
  EXPECT_EQ(listing.take(reply("10.0.0.2", "B"), {}).found_planned, 0u);
  EXPECT_EQ(listing.take(reply("10.0.0.2", "B", true), {}).found_planned, std::nullopt) << "found already";
  EXPECT_EQ(listing.plan_tally()->counts(), (InventoryCounts{1, 1, 0, 1, 0}));
  listing.clear();
  EXPECT_EQ(listing.plan_tally()->counts(), (InventoryCounts{1, 0, 1, 0, 0}));
}

}  // namespace
