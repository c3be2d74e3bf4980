// The word-by-word products of the occurrence counts, summed over the titles.
//
// For words r and c, co(r, c) is the sum over all titles of count(t, r) ×
// count(t, c); on the diagonal that is the sum of squares s(c).  Computed the
// direct way, every pair of words would need a pass over all titles; here the
// titles stream by once, each with the few words it holds, and every pair of
// those words adds its product to one cell of a dense n × n matrix.  A title
// with m words costs m(m + 1)/2 additions, whatever n is.
//
// Only the upper triangle (row index ≤ column index) is kept up to date;
// co() reads a lower cell from its mirror image.  Sums are exact 64-bit
// integers: whether a value fits a table cell is for the caller to decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vq::pipeline {

class CooccurrenceProduct {
 public:
  // (word index, count) of one word in one title.
  using WordCount = std::pair<std::uint32_t, std::uint32_t>;

  // All sums 0, for words 0 to words - 1.
  explicit CooccurrenceProduct(std::size_t words);

  // Adds one title, given by its words with a count above 0, in any order.
  // Every word index is below words() and appears at most once; an entry with
  // count 0 is allowed and adds nothing.
  void add_title(std::span<const WordCount> nonzero);

  std::size_t words() const { return words_; }
  // The sum over the titles added so far of count(t, r) × count(t, c).
  std::int64_t co(std::size_t r, std::size_t c) const {
    return r <= c ? sums_[r * words_ + c] : sums_[c * words_ + r];
  }
  // The sum of count(t, c)², which is co(c, c).
  std::int64_t sum_of_squares(std::size_t c) const { return co(c, c); }

 private:
  std::size_t words_;
  std::vector<std::int64_t> sums_;  // row-major; cells below the diagonal unused
  std::vector<WordCount> sorted_;   // the title in hand, by word index
};

}  // namespace vq::pipeline
