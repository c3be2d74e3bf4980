// The co-occurrence of two words is the sum, over all titles, of the product
// of their counts.  The counts are read once and all sums formed in one pass
// (the product of the matrix with itself over its non-zero cells); the cells
// are then written in the order the tables' headers record: row by row, each
// write followed by a go-to of the row's record, the diagonal never written.
#include <vector>

#include "common/call_stack.h"
#include "common/erase.h"
#include "pipeline/cooccurrence_product.h"
#include "pipeline/cosine_parts.h"
#include "worktables/create.h"

namespace vq::pipeline {
namespace {

void set_every_row(Job& job, worktables::Table& structure, std::string_view field, int value) {
  for (structure.go_top(); !structure.eof(); structure.skip()) {
    job.step();
    put_number(structure, field, value);
  }
}

void create_result_tables(Job& job) {
  job.step();
  job.use(1, "matrix");
  erase_files("temp.dbf");
  worktables::copy_structure_extended(job.ws, "temp");
  job.step();
  if (job.ws.use("temp")) set_every_row(job, *job.ws.current(), "field_len", 6);
  erase_files("coocc.dbf");
  job.step();
  worktables::create_from_structure(job.ws, "coocc", "temp");
  job.step();
  if (job.ws.use("temp")) {
    set_every_row(job, *job.ws.current(), "field_len", 10);
    set_every_row(job, *job.ws.current(), "field_dec", 6);
  }
  erase_files("cosine.dbf");
  job.step();
  worktables::create_from_structure(job.ws, "cosine", "temp");
  job.session.decimals = 6;
  job.ws.close_area();
}

// One blank record per column.
void append_square(Job& job, int area, std::string_view name) {
  job.step();
  if (!job.use(area, name)) return;
  worktables::Table& table = *job.ws.current();
  for (std::size_t c1 = 1; c1 <= table.field_count(); ++c1) {
    job.step();
    table.append_blank();
  }
  table.go_top();
}

// Every title's non-zero counts, added to the product in one pass over
// records 1 to T (the sums record, the last, is left out).
CooccurrenceProduct read_counts(Job& job, worktables::Table& matrix2) {
  std::size_t n = matrix2.field_count();
  CooccurrenceProduct product(n);
  std::vector<CooccurrenceProduct::WordCount> nonzero;
  std::vector<worktables::Table::FieldValue> cells;
  std::uint32_t last = matrix2.record_count();
  for (matrix2.go_top(); !matrix2.eof() && matrix2.recno() < last; matrix2.skip()) {
    job.step();
    nonzero.clear();
    matrix2.nonzero_numbers(cells);
    for (const auto& [c, value] : cells)
      if (value > 0) nonzero.emplace_back(c, static_cast<std::uint32_t>(value));
    product.add_title(nonzero);
  }
  return product;
}

}  // namespace

void cooccurrence(Job& job) {
  CallFrame frame("COOCCURRENCE");
  create_result_tables(job);
  append_square(job, 2, "coocc");
  append_square(job, 3, "cosine");

  job.step();
  job.use(1, "matrix");
  worktables::copy_table(job.ws, "matrix2");
  job.step();
  if (!job.ws.use("matrix2")) return;
  worktables::Table& matrix2 = *job.ws.current();
  matrix2.append_blank();
  std::size_t n = matrix2.field_count();
  CooccurrenceProduct product = read_counts(job, matrix2);

  // The sums record: each column's sum of squared counts.
  for (std::size_t c1 = 0; c1 < n; ++c1) {
    job.step();
    matrix2.go_bottom();
    matrix2.replace_number(c1, static_cast<double>(product.sum_of_squares(c1)));
    matrix2.go_top();
  }

  worktables::Table* coocc = job.ws.table_in(2);
  if (coocc == nullptr) return;
  // coocc's columns carry matrix2's names, found once rather than per cell.
  std::vector<int> coocc_field(n);
  for (std::size_t c = 0; c < n; ++c) coocc_field[c] = coocc->find_field(matrix2.field(c).name);
  for (std::size_t c1 = 0; c1 < n; ++c1) {
    for (std::size_t c2 = 0; c2 < n; ++c2) {
      if (c1 == c2) continue;
      job.step();
      job.ws.select(2);
      coocc->go_to(static_cast<std::uint32_t>(c1 + 1));
      if (coocc_field[c2] >= 0)
        coocc->replace_number(static_cast<std::size_t>(coocc_field[c2]), static_cast<double>(product.co(c1, c2)));
      job.ws.select(1);
    }
  }
}

}  // namespace vq::pipeline
