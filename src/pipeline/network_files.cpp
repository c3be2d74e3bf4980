// The two network files, written line by line through printer output to a
// file with console output off: coocc.dat, the co-occurrences as a DL full
// matrix with labels, and cosine.dat, the cosines as a Pajek network whose
// vertices are sized by the logarithm of each word's total occurrences.
#include <algorithm>
#include <vector>

#include "common/call_stack.h"
#include "common/erase.h"
#include "common/number.h"
#include "common/text.h"
#include "pipeline/cosine_parts.h"

namespace vq::pipeline {
namespace {

std::string number_text(const Number& n) { return fixed_text(n.value, n.decimals); }

// One record as a matrix row: every cell's number, each followed by a blank.
std::string matrix_row(const worktables::Table& table) {
  std::string vline;
  char text[short_text_room];
  for (std::size_t c = 0; c < table.field_count(); ++c) {
    Number n = table.field_value(c);
    // The number's text without padding, formatted in place where it can be.
    if (std::size_t length = short_fixed_text(n.value, n.decimals, text))
      vline.append(text, length);
    else
      vline += fixed_text(n.value, n.decimals);
    vline += ' ';
  }
  return vline;
}

void write_rows(Job& job, worktables::Table& table) {
  for (table.go_top(); !table.eof(); table.skip()) {
    job.step();
    job.output.line(matrix_row(table));
  }
}

// Each column's total over all records, in one pass.  Adding a cell that
// reads 0 changes no sum, so only the others are read; what a cell always
// brings is its field's decimals, which every sum over at least one record
// takes on.
std::vector<Number> column_totals(worktables::Table& matrix) {
  std::vector<Number> totals(matrix.field_count(), Number::integer(0));
  std::vector<worktables::Table::FieldValue> cells;
  bool any_record = false;
  for (matrix.go_top(); !matrix.eof(); matrix.skip()) {
    any_record = true;
    matrix.nonzero_numbers(cells);
    for (const auto& [c, value] : cells) totals[c].value += value;
  }
  if (any_record)
    for (std::size_t c = 0; c < totals.size(); ++c) {
      totals[c].decimals = std::max(0, matrix.field(c).decimals);
      totals[c].width = Number::no_width;
    }
  return totals;
}

}  // namespace

std::string word_label(std::string_view word) {
  std::string_view text = trim(word);
  if (text.empty()) return {};
  auto first = static_cast<unsigned char>(text[0]);
  if (first > 64 && first < 128) return upper(text.substr(0, 1)) + lower(text.substr(1));
  return std::string(text);
}

void dl_file(Job& job) {
  CallFrame frame("DL_FILE");
  job.step();
  if (!job.ws.use("coocc")) return;
  std::uint32_t n = job.ws.current()->record_count();
  erase_files("coocc.dat");
  job.output.set_printer(true);
  job.output.set_console(false);
  job.output.set_printer_target("coocc.dat");
  job.output.line("DL");
  job.output.line("N=" + number_text(Number::integer(n)));
  job.output.line("FORMAT = FULLMATRIX DIAGONAL PRESENT");
  job.output.line("LABELS:");

  job.step();
  if (job.ws.use("words")) {
    worktables::Table& words = *job.ws.current();
    for (std::uint32_t r = 0; r < n && !words.eof(); ++r) {
      job.step();
      job.output.line(word_label(field_text(words, "word")));
      words.skip();
    }
  }
  job.step();
  if (job.ws.use("coocc")) {
    job.output.line("DATA:");
    write_rows(job, *job.ws.current());
  }
  job.output.line();
  job.output.set_printer(false);
}

void pajek_file(Job& job) {
  CallFrame frame("PAJEK_FILE");
  job.step();
  if (!job.use(1, "cosine")) return;
  std::uint32_t n = job.ws.current()->record_count();
  erase_files("cosine.dat");
  job.output.set_printer(true);
  job.output.set_printer_target("cosine.dat");
  job.output.line("*Vertices " + number_text(Number::integer(n)));

  job.step();
  if (job.ws.use("words")) {
    worktables::Table& words = *job.ws.current();
    std::vector<Number> totals;
    bool totals_read = false;
    for (std::uint32_t r = 0; r < n && !words.eof(); ++r) {
      job.step();
      std::string vword(trim(field_text(words, "word")));
      std::string vvar(field_text(words, "varname"));
      std::uint32_t vrecno = words.recno();
      Number vsum = Number::integer(0);
      // matrix is opened once per word; its totals are read on the first.
      if (job.use(2, "matrix")) {
        worktables::Table& matrix = *job.ws.current();
        if (!totals_read) {
          totals = column_totals(matrix);
          totals_read = true;
        }
        int field = matrix.find_field(vvar);
        if (field >= 0) vsum = vsum + totals[static_cast<std::size_t>(field)];
      }
      vsum = natural_log(vsum, job.session.decimals);
      std::string size = number_text(vsum);
      job.output.line(number_text(Number::integer(vrecno)) + " \"" + word_label(vword) + "\" 0.0 0.0 0.0  x_fact " +
                      size + " y_fact " + size);
      job.ws.select(1);
      words.skip();
    }
  }
  job.step();
  if (job.use(1, "cosine")) {
    job.output.line("*Matrix ");
    write_rows(job, *job.ws.current());
  }
  job.output.set_printer(false);
}

}  // namespace vq::pipeline
