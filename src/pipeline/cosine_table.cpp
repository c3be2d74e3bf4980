// The cosine of two words: their co-occurrence divided by the square root of
// the product of their sums of squared counts; 0 when either sum is 0, and 0
// on the diagonal.  The two means are summed over the cosines as computed, in
// the order of the cells, before any is rounded into its six-decimal cell.
//
// `cosine` (the function) runs the whole second half of the job and ends with
// the closing display.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/call_stack.h"
#include "common/erase.h"
#include "common/text.h"
#include "pipeline/cosine_parts.h"
#include "pipeline/stage_times.h"
#include "pipeline/stages.h"

namespace vq::pipeline {
namespace {

constexpr std::string_view first_mean_text = "The mean of the cosine of the lower triangle is  :  ";
constexpr std::string_view second_mean_text = "but when the zeros are not included (cosine > 0) :  ";

std::string mean_text(const Number& mean) { return std::string(ltrim(to_text(mean, 6, 3))); }

void closing_display(Job& job, const Means& means) {
  job.step();
  job.clear_all();
  job.console.clear_screen();
  job.console.write_at(10, 10, std::string(first_mean_text) + mean_text(means.vmean));
  job.console.write_at(11, 10, std::string(second_mean_text) + mean_text(means.vmean2));
  job.console.clear_row_from(15, 10);
}

}  // namespace

Means cosine_cells(Job& job) {
  CallFrame frame("COSINE_TABLE");
  job.step();
  job.use(3, "cosine");
  job.use(2, "coocc");
  job.use(1, "matrix2");
  worktables::Table* matrix2 = job.ws.table_in(1);
  worktables::Table* coocc = job.ws.table_in(2);
  worktables::Table* cosine = job.ws.table_in(3);
  if (matrix2 != nullptr) matrix2->go_bottom();

  Means means{Number::integer(0), Number::integer(0), Number::integer(0)};
  job.ws.select(2);
  std::size_t n = coocc != nullptr ? coocc->field_count() : 0;
  // Each column's sum of squares, from the sums record, by the column's name.
  std::vector<Number> sums(n, Number::integer(0));
  std::vector<int> cosine_field(n, -1);
  for (std::size_t c = 0; c < n; ++c) {
    const std::string& name = coocc->field(c).name;
    if (matrix2 != nullptr) {
      int field = matrix2->find_field(name);
      if (field >= 0) sums[c] = matrix2->field_value(static_cast<std::size_t>(field));
    }
    if (cosine != nullptr) cosine_field[c] = cosine->find_field(name);
  }

  const int decimals = job.session.decimals;
  // coocc is only read here: each row's cells are read once, at its first
  // cell, and most of them are 0, whose quotient needs no division.
  std::vector<double> row(n);
  std::vector<worktables::Table::FieldValue> cells;
  for (std::size_t c1 = 0; c1 < n; ++c1) {
    const Number& vm1 = sums[c1];
    for (std::size_t c2 = 0; c2 < n; ++c2) {
      job.step();
      coocc->go_to(static_cast<std::uint32_t>(c1 + 1));
      if (c2 == 0) {
        std::fill(row.begin(), row.end(), 0.0);
        coocc->nonzero_numbers(cells);
        for (const auto& [c, value] : cells) row[c] = value;
      }
      const worktables::Field& field = coocc->field(c2);
      Number h2a{row[c2], field.decimals, field.width};
      const Number& vm2 = sums[c2];
      if (cosine != nullptr) cosine->go_to(static_cast<std::uint32_t>(c1 + 1));
      Number h3 = Number::integer(0);
      if (vm1.value > 0 && vm2.value > 0)
        h3 = h2a.value == 0 ? Number{0.0, decimals, Number::no_width}
                            : divide(h2a, square_root(vm1 * vm2, decimals), decimals);
      means.vmean = means.vmean + h3;
      if (h3.value > 0) {
        means.vmean2 = means.vmean2 + h3;
        means.vmeancount = means.vmeancount + Number::integer(1);
      }
      if (c1 == c2) h3 = Number::integer(0);
      if (cosine != nullptr && cosine_field[c2] >= 0)
        cosine->replace_number(static_cast<std::size_t>(cosine_field[c2]), h3.value);
    }
  }
  Number fields = Number::integer(static_cast<double>(n));
  means.vmean = divide(means.vmean, fields * (fields - Number::integer(1)), decimals);
  means.vmean2 = divide(means.vmean2, means.vmeancount, decimals);

  job.step();
  job.clear_all();
  erase_files("temp*.dbf");
  erase_files("wftem*.*");
  return means;
}

void cosine(Job& job) {
  CallFrame frame("COSINE");
  {
    StageTimer timer("cooccurrence");
    cooccurrence(job);
  }
  Means means;
  {
    StageTimer timer("cosine");
    means = cosine_cells(job);
  }
  {
    StageTimer timer("dl_file");
    dl_file(job);
  }
  {
    StageTimer timer("pajek_file");
    pajek_file(job);
  }
  closing_display(job, means);
}

}  // namespace vq::pipeline
