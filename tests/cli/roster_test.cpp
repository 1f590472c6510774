// Which devices are listed, and when a silent device is dropped so that it is listed again on return.
// Devices are their rows in the run's table.
#include "roster.h"

#include <gtest/gtest.h>

namespace {

using discover::Roster;
using Rows = std::vector<std::size_t>;

TEST(Roster, ListsEachRowOnce) {
  Roster roster;
  EXPECT_TRUE(roster.answered(0, 0));
  EXPECT_FALSE(roster.answered(0, 0));
  EXPECT_TRUE(roster.answered(5, 0)) << "rows need not come in order";
  EXPECT_TRUE(roster.answered(1, 0));
  EXPECT_EQ(roster.size(), 3u);
}

TEST(Roster, DropsOnlyAfterTwoSilentRoundsAndListsAgainOnReturn) {
  Roster roster;
  roster.answered(0, 0);
  roster.answered(1, 0);
  roster.answered(2, 0);
  EXPECT_TRUE(roster.drop_silent(0).empty());
  roster.answered(1, 1);
  EXPECT_TRUE(roster.drop_silent(1).empty()) << "one missed round is not gone";
  roster.answered(1, 2);

  EXPECT_EQ(roster.drop_silent(2), (Rows{0, 2})) << "in listing order";
  EXPECT_EQ(roster.size(), 1u);

  EXPECT_TRUE(roster.answered(2, 3)) << "a returning device is listed again";
  EXPECT_TRUE(roster.answered(0, 3));
  EXPECT_FALSE(roster.answered(1, 3));
  EXPECT_TRUE(roster.drop_silent(3).empty());
  roster.answered(1, 5);
  EXPECT_EQ(roster.drop_silent(5), (Rows{2, 0})) << "the returned ones in their new listing order";
}

// After the table kept only the listed rows, the roster follows their new numbers and keeps each one's
// last round; a row the table could not keep is no longer listed.
TEST(Roster, RenumberedAfterTheTableForgotTheGone) {
  Roster roster;
  roster.answered(4, 0);
  roster.answered(7, 0);
  roster.answered(9, 1);
  roster.answered(2, 1);
  const std::size_t lost = 3;
  roster.renumber({0, lost, 1, 2}, lost);
  EXPECT_EQ(roster.listed(), (Rows{0, 1, 2}));
  EXPECT_FALSE(roster.answered(1, 2)) << "row 9 is row 1 now, and listed";
  EXPECT_TRUE(roster.answered(3, 2)) << "row 7 could not be kept: a new row when it answers";
  EXPECT_EQ(roster.drop_silent(2), (Rows{0})) << "row 4, silent since round 0, keeps its last round";
}

}  // namespace
