// Co-occurrence and cosine: the sparse product, and the two stages that
// fill `matrix2`, `coocc` and `cosine` from a `matrix` of small random
// counts, against the plain loops in the order the job states them: every
// column's sum of squares, every ordered pair's sum of products, each cosine
// co / sqrt(s1 × s2) (0 when a sum is 0, 0 on the diagonal), and the two
// means summed over the cells in row order, compared bit for bit.  Sums and
// co-occurrences too wide for their cells raise the overflow error (answered
// Ignore) and leave the cell blank, which then reads as 0.
//
// Case: a byte for the words (1 to 6), a byte for the titles (0 to 10), then
// one count byte per cell, title by title: below 192 a count of 0 to 3,
// below 248 of 0 to 39, above that a count of 100 to 899 (with the next
// byte), so that sums of squares and co-occurrences also overflow.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pipeline/cooccurrence_product.h"
#include "pipeline/cosine_parts.h"
#include "reference_numbers.h"
#include "testing/job_run.h"

namespace {

using namespace vq::fuzz;

std::string overflow_text(double value, int width) {
  char text[200];
  std::snprintf(text, sizeof text,
                "DBFIDX:FieldPut() or REPLACE...;numeric field overflow in assign;%.2f = %.0f > N%d.0 field;"
                "RTE 205 (illegal field value)",
                value, value, width);
  return text;
}

// A whole number in a cell of that width, or blanks when it does not fit.
std::string whole_cell(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  if (text.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), ' ');
  return reference::padded(text, static_cast<std::size_t>(width));
}

// The records of a table file as the file holds them, each without its
// deletion flag.
std::vector<std::string> records_of(const std::string& path, std::size_t fields, std::size_t record_length) {
  std::string file = read_whole_file(path);
  std::size_t header = 32 * fields + 33;
  FUZZ_EXPECT(file.size() >= header && (file.size() - header) % record_length == 0,
              path + std::string(" is ") + std::to_string(file.size()) + " bytes");
  std::vector<std::string> records;
  for (std::size_t at = header; at + record_length <= file.size(); at += record_length)
    records.push_back(file.substr(at + 1, record_length - 1));
  return records;
}

void check_product(const std::vector<std::vector<std::uint32_t>>& m, std::size_t n, std::uint8_t shuffle) {
  vq::pipeline::CooccurrenceProduct product(n);
  for (const auto& title : m) {
    std::vector<vq::pipeline::CooccurrenceProduct::WordCount> words;
    for (std::uint32_t c = 0; c < n; ++c)
      if (title[c] > 0 || shuffle & 1) words.emplace_back(c, title[c]);
    if (shuffle & 2) std::reverse(words.begin(), words.end());
    if (shuffle & 4)
      std::rotate(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(words.size() / 2), words.end());
    product.add_title(words);
  }
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) {
      std::int64_t sum = 0;
      for (const auto& title : m) sum += std::int64_t{title[r]} * title[c];
      FUZZ_EXPECT(product.co(r, c) == sum, std::string("product cell ") + std::to_string(r + 1) + std::string(",") + std::to_string(c + 1) +
                                               std::string(" is ") + std::to_string(product.co(r, c)) + ", expected " +
                                               std::to_string(sum));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  Bytes in(data, size);
  std::size_t n = 1 + in.byte() % 6;
  std::size_t titles = in.byte() % 11;
  std::vector<std::vector<std::uint32_t>> m(titles, std::vector<std::uint32_t>(n));
  for (auto& title : m)
    for (std::uint32_t& count : title) {
      std::uint8_t b = in.byte();
      count = b < 192 ? b % 4u : b < 248 ? b % 40u : 100u * (b - 247u) + in.byte() % 100u;
    }
  check_product(m, n, in.byte());

  std::vector<FieldSpec> fields;
  for (std::size_t c = 0; c < n; ++c) fields.push_back({std::string("VAR") + std::to_string(c + 1), 'N', 5, 0});
  std::vector<std::string> matrix;
  for (const auto& title : m) {
    std::string record;
    for (std::uint32_t count : title) record += whole_cell(count, 5);
    matrix.push_back(record);
  }
  write_whole_file("matrix.dbf", dbf_image(fields, matrix));

  vq::testing::WholeJob whole;
  vq::pipeline::cooccurrence(whole.job);
  vq::pipeline::Means means = vq::pipeline::cosine_cells(whole.job);

  // The plain loops, in the job's order; the errors in the order of the
  // writes: the sums record column by column, then coocc row by row.
  std::vector<std::string> wanted_errors;
  std::vector<double> s(n);
  std::string sums_record;
  for (std::size_t c = 0; c < n; ++c) {
    std::int64_t sum = 0;
    for (const auto& title : m) sum += std::int64_t{title[c]} * title[c];
    bool fits = sum <= 99999;
    if (!fits) wanted_errors.push_back(overflow_text(static_cast<double>(sum), 5));
    s[c] = fits ? static_cast<double>(sum) : 0.0;
    sums_record += whole_cell(sum, 5);
  }
  std::vector<std::vector<double>> co(n, std::vector<double>(n, 0.0));
  std::vector<std::string> coocc(n);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) {
      if (r == c) {
        coocc[r] += std::string(6, ' ');
        continue;
      }
      std::int64_t sum = 0;
      for (const auto& title : m) sum += std::int64_t{title[r]} * title[c];
      bool fits = sum <= 999999;
      if (!fits) wanted_errors.push_back(overflow_text(static_cast<double>(sum), 6));
      co[r][c] = fits ? static_cast<double>(sum) : 0.0;
      coocc[r] += whole_cell(sum, 6);
    }
  std::vector<std::string> cosine(n);
  double vmean = 0, vmean2 = 0, vmeancount = 0;
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) {
      double h3 = s[r] > 0 && s[c] > 0 ? co[r][c] / std::sqrt(s[r] * s[c]) : 0.0;
      vmean += h3;
      if (h3 > 0) {
        vmean2 += h3;
        vmeancount += 1;
      }
      if (r == c) h3 = 0;
      cosine[r] += reference::padded(reference::text_of(h3, 6), 10);
    }
  double pairs = static_cast<double>(n) * static_cast<double>(n - 1);
  vmean = pairs == 0 ? 0.0 : vmean / pairs;
  vmean2 = vmeancount == 0 ? 0.0 : vmean2 / vmeancount;

  std::string where = std::to_string(n) + std::string(" words, ") + std::to_string(titles) + " titles: ";
  std::vector<std::string> matrix2 = matrix;
  matrix2.push_back(sums_record);
  FUZZ_EXPECT(records_of("matrix2.dbf", n, 1 + 5 * n) == matrix2, where + "matrix2.dbf");
  std::vector<std::string> coocc_file = records_of("coocc.dbf", n, 1 + 6 * n);
  std::vector<std::string> cosine_file = records_of("cosine.dbf", n, 1 + 10 * n);
  for (std::size_t r = 0; r < n; ++r) {
    FUZZ_EXPECT_EQUAL(coocc_file.at(r), coocc[r], where + std::string("coocc.dbf record ") + std::to_string(r + 1));
    FUZZ_EXPECT_EQUAL(cosine_file.at(r), cosine[r], where + std::string("cosine.dbf record ") + std::to_string(r + 1));
  }
  FUZZ_EXPECT(coocc_file.size() == n && cosine_file.size() == n, where + "records in coocc.dbf or cosine.dbf");
  auto bits = [](double v) { return std::to_string(std::bit_cast<std::uint64_t>(v)); };
  FUZZ_EXPECT(std::bit_cast<std::uint64_t>(means.vmean.value) == std::bit_cast<std::uint64_t>(vmean),
              where + "first mean " + bits(means.vmean.value) + ", expected " + bits(vmean));
  FUZZ_EXPECT(std::bit_cast<std::uint64_t>(means.vmean2.value) == std::bit_cast<std::uint64_t>(vmean2),
              where + "second mean " + bits(means.vmean2.value) + ", expected " + bits(vmean2));
  FUZZ_EXPECT(means.vmeancount.value == vmeancount, where + "cells above zero");
  FUZZ_EXPECT(whole.console.errors.size() == wanted_errors.size(), where + std::to_string(whole.console.errors.size()) +
                                                                       " errors, expected " +
                                                                       std::to_string(wanted_errors.size()));
  for (std::size_t e = 0; e < wanted_errors.size(); ++e)
    FUZZ_EXPECT_EQUAL(whole.console.errors[e].text, wanted_errors[e], where + std::string("error ") + std::to_string(e + 1));
  return 0;
}
