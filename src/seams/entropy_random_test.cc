// The games' chance: reseeding at the same time of day twice gives two
// different draws, and the draws stay within their range.
#include "seams/entropy_random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kavro {
namespace {

std::vector<int> Draws(RandomSource& random, const LocalTime& at) {
  random.Reseed(at);
  std::vector<int> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(random.Below(1 << 30));
  return draws;
}

TEST(EntropySeededRandomTest, ReseedingAtTheSameTimeOfDayDoesNotRepeatTheDraw) {
  LocalTime noon;
  noon.hour = 12;
  EntropySeededRandom random;
  EXPECT_NE(Draws(random, noon), Draws(random, noon));
  EntropySeededRandom another;
  EXPECT_NE(Draws(random, noon), Draws(another, noon));
}

TEST(EntropySeededRandomTest, DrawsCoverTheirRangeAndStayInIt) {
  EntropySeededRandom random;
  std::set<int> letters;
  for (int i = 0; i < 2000; ++i) {
    int letter = random.Below(26);
    ASSERT_GE(letter, 0);
    ASSERT_LT(letter, 26);
    letters.insert(letter);
  }
  EXPECT_EQ(letters.size(), 26u);
  EXPECT_EQ(random.Below(1), 0);
  EXPECT_EQ(random.Below(0), 0);
}

}  // namespace
}  // namespace kavro
