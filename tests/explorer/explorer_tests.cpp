// The explorer in the test run: a fixed set of seeds, and the regression days.
#include <gtest/gtest.h>

#include "day.h"
#include "explore.h"
#include "regression_days.h"
#include "world.h"

namespace cz::explorer {
namespace {

// Enough days for about a minute of CPU in the host build (with its sanitizers).
constexpr std::uint64_t kFirstSeed = 1;
constexpr int kSeeds = 2000;

TEST(Explorer, FixedSeedsKeepEveryRule) {
  for (std::uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    const SeedResult r = exploreSeed(seed);
    ASSERT_FALSE(r.failed) << "seed " << seed << " (replay: scripts/explore --seed " << seed << ")\n" << r.report;
  }
}

class Regression : public ::testing::TestWithParam<RegressionDay> {};

TEST_P(Regression, KeepsEveryRule) {
  const Outcome o = playDay(dayFromText(GetParam().day));
  EXPECT_EQ(o.broken, "") << o.trace;
}

INSTANTIATE_TEST_SUITE_P(Days, Regression, ::testing::ValuesIn(kRegressionDays));

TEST(DayText, ReadsBackWhatItPrints) {
  const Day day = {{Kind::Wait, 1500, 0, ""},     {Kind::Fill, 0, 0, "Edit1 C:\\a b.bat"}, {Kind::Action, 2, 0, ""},
                   {Kind::Hold, 2500, 600, "chk2"}, {Kind::Pages, 300, -20, "good"},      {Kind::Close, 0, 0, ""}};
  EXPECT_EQ(dayFromText(toText(day)), day);
}

}  // namespace
}  // namespace cz::explorer
