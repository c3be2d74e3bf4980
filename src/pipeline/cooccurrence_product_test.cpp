/*
 * Checks CooccurrenceProduct against hand-worked cases, a sum beyond 32 bits, and random data
 * compared with the direct sum over titles. Each case adds its titles in order, then reads every
 * diagonal cell through both sum_of_squares and co. It reads each listed off-diagonal cell in both
 * orders, so the mirrored read of the lower triangle is checked as well.
 */
#include "pipeline/cooccurrence_product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vq::pipeline {
namespace {

using Title = std::vector<CooccurrenceProduct::WordCount>;

struct Cell {
  std::size_t r;
  std::size_t c;
  std::int64_t co;
};

struct Case {
  const char* what;
  std::size_t words;
  std::vector<Title> titles;
  std::vector<std::int64_t> sums_of_squares;
  std::vector<Cell> cells;  // each checked in both orders
};

TEST(CooccurrenceProduct, SumsProductsOfCountsOverTheTitles) {
  // In the second case, word 0 is counted 3 and 1, so its sum of squares is 9 + 1 = 10. Word 1 is
  // counted 2 and 1, giving 5. The two meet only in the first title (3 × 2 = 6), and words 0 and 2
  // meet only in the second (1 × 1 = 1).
  const std::vector<Case> cases = {
      {"words cell and cycle; titles 'cell cycle' and 'cell growth'",
       2,
       {{{0, 1}, {1, 1}}, {{0, 1}}},
       {2, 1},
       {{0, 1, 1}}},
      {"counts 3 and 2 in one title, never together elsewhere",
       3,
       {{{0, 3}, {1, 2}}, {{0, 1}, {2, 1}}, {{1, 1}}},
       {10, 5, 1},
       {{0, 1, 6}, {0, 2, 1}, {1, 2, 0}}},
      {"a word counted 2 in each of three titles",
       2,
       {{{0, 2}}, {{0, 2}, {1, 1}}, {{0, 2}}},
       {12, 1},
       {{0, 1, 2}}},
      {"a word in no title",
       3,
       {{{0, 1}, {2, 1}}, {{2, 2}}},
       {1, 0, 5},
       {{0, 1, 0}, {1, 2, 0}, {0, 2, 1}}},
      {"no titles", 2, {}, {0, 0}, {{0, 1, 0}}},
      {"words in any order, and a count of 0",
       3,
       {{{2, 1}, {0, 4}, {1, 0}}},
       {16, 0, 1},
       {{0, 2, 4}, {0, 1, 0}, {1, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CooccurrenceProduct product(c.words);
    for (const Title& title : c.titles) product.add_title(title);
    for (std::size_t w = 0; w < c.words; ++w) {
      EXPECT_EQ(product.sum_of_squares(w), c.sums_of_squares[w]) << "word " << w;
      EXPECT_EQ(product.co(w, w), c.sums_of_squares[w]) << "word " << w;
    }
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(product.co(cell.r, cell.c), cell.co) << cell.r << "," << cell.c;
      EXPECT_EQ(product.co(cell.c, cell.r), cell.co) << cell.c << "," << cell.r;
    }
  }
}

TEST(CooccurrenceProduct, SumsGoBeyondThirtyTwoBits) {
  // 5000 titles each holding both words 1000 times: 5 × 10^9 in every cell.
  CooccurrenceProduct product(2);
  // The larger word index comes first, so the pair reaches the kept triangle only through
  // add_title's sort; 1000 × 1000 × 5000 is well above 2^32, about 4.3 × 10^9.
  const Title title = {{1, 1000}, {0, 1000}};
  for (int t = 0; t < 5000; ++t) product.add_title(title);
  EXPECT_EQ(product.sum_of_squares(0), 5'000'000'000);
  EXPECT_EQ(product.co(1, 0), 5'000'000'000);
}

TEST(CooccurrenceProduct, AgreesWithTheSumOverTitlesOfEveryPair) {
  // A fixed seed gives the same rounds on every run, so a failure can be reproduced from the round
  // and cell in its message.
  std::mt19937 random(424242);
  for (int round = 0; round < 20; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 60)(random);
    const std::size_t titles = std::uniform_int_distribution<std::size_t>(0, 80)(random);
    // The whole occurrence matrix, mostly zeros, as the direct way needs it.
    std::vector<std::vector<std::uint32_t>> matrix(titles, std::vector<std::uint32_t>(n, 0));
    CooccurrenceProduct product(n);
    for (auto& counts : matrix) {
      Title title;
      for (std::size_t w = 0; w < n; ++w) {
        // Each word enters a title with a chance of one in four, so a title may hold no word at
        // all; with 0 titles every sum must stay 0.
        if (random() % 4 != 0) continue;
        counts[w] = std::uniform_int_distribution<std::uint32_t>(1, 1000)(random);
        title.emplace_back(static_cast<std::uint32_t>(w), counts[w]);
      }
      // The shuffle leaves the ordering to add_title itself.
      std::shuffle(title.begin(), title.end(), random);
      product.add_title(title);
    }
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < n; ++c) {
        std::int64_t expected = 0;
        // The direct way visits every title for every pair, diagonal and both orders included.
        for (const auto& counts : matrix) expected += std::int64_t{counts[r]} * counts[c];
        ASSERT_EQ(product.co(r, c), expected) << "round " << round << " cell " << r << "," << c;
      }
    }
  }
}

}  // namespace
}  // namespace vq::pipeline
