#include "pipeline/cooccurrence_product.h"

#include <algorithm>
#include <cassert>

namespace vq::pipeline {

CooccurrenceProduct::CooccurrenceProduct(std::size_t words)
    : words_(words), sums_(words * words, 0) {}

void CooccurrenceProduct::add_title(std::span<const WordCount> nonzero) {
  // In word order, every pair (i, j) with i ≤ j lands in the upper triangle
  // without a comparison in the inner loop, and a row's cells are visited
  // left to right.
  sorted_.assign(nonzero.begin(), nonzero.end());
  std::sort(sorted_.begin(), sorted_.end());
  const std::size_t m = sorted_.size();
  for (std::size_t i = 0; i < m; ++i) {
    const auto [row_word, row_count] = sorted_[i];
    assert(row_word < words_);
    assert(i == 0 || sorted_[i - 1].first < row_word);
    const std::int64_t a = row_count;
    std::int64_t* row = &sums_[row_word * words_];
    for (std::size_t j = i; j < m; ++j) row[sorted_[j].first] += a * sorted_[j].second;
  }
}

}  // namespace vq::pipeline
