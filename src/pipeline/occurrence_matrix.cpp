// `matrix`: one record per title, one five-digit count per word in use.
//
// Its structure comes from the words' column names, written as rows of the
// structure table `temp`.  Then every title is counted: the count of a word is
// the number of positions at which the title text (the 999 stored bytes and
// one blank) begins with the word's bytes, overlaps included.  All words are
// counted in one pass over the title; the tables are still opened, appended,
// written and closed once per title, as the files' headers record.
#include <span>
#include <vector>

#include "common/call_stack.h"
#include "common/erase.h"
#include "common/text.h"
#include "pipeline/counts_ahead.h"
#include "pipeline/stages.h"
#include "pipeline/word_counter.h"
#include "worktables/create.h"

namespace vq::pipeline {
namespace {

struct WordInUse {
  std::string search_text;  // trailing blanks removed, leading ones kept
  std::string column;       // the column name without trailing blanks
  bool written;             // a word whose text starts with a control byte never is
};

void build_structure(Job& job) {
  job.step();
  job.use(2, "words");
  job.step();
  erase_files("temp.dbf");
  job.step();
  worktables::copy_structure_extended(job.ws, "temp");
  job.step();
  if (job.ws.use("temp")) {
    worktables::Table& temp = *job.ws.current();
    for (temp.go_top(); !temp.eof(); temp.skip()) temp.mark_deleted();
    temp.pack();
  }
  job.step();
  if (!job.use(1, "words")) return;
  worktables::Table& words = *job.ws.current();
  words.go_top();
  for (std::size_t n = 0; n < max_words_in_use && !words.eof(); ++n) {
    job.step();
    std::string vword(trim(field_text(words, "varname")));
    job.ws.select(2);
    if (worktables::Table* temp = job.ws.current()) {
      temp->append_blank();
      put_text(*temp, "field_name", vword);
      put_number(*temp, "field_len", 5);
      put_text(*temp, "field_type", "N");
    }
    job.ws.select(1);
    words.skip();
  }
  job.step();
  job.use(2, "temp");
  job.step();
  erase_files("matrix.dbf");
  job.step();
  worktables::create_from_structure(job.ws, "matrix.dbf", "temp");
}

std::vector<WordInUse> read_words_in_use(worktables::Table& words) {
  std::vector<WordInUse> in_use;
  for (words.go_top(); !words.eof() && in_use.size() < max_words_in_use; words.skip()) {
    WordInUse w;
    w.search_text = std::string(trim(field_text(words, "word")));
    w.column = std::string(trim(field_text(words, "varname")));
    w.written = greater_than_literal(ltrim(w.search_text), " ");
    in_use.push_back(std::move(w));
  }
  words.go_top();
  return in_use;
}

}  // namespace

void occurrence_matrix(Job& job, std::uint32_t v2) {
  CallFrame frame("OCCURRENCE_MATRIX");
  build_structure(job);

  job.step();
  job.use(3, "matrix");
  job.use(2, "words");
  job.use(1, "title");

  std::vector<WordInUse> in_use;
  if (worktables::Table* words = job.ws.table_in(2)) in_use = read_words_in_use(*words);
  std::vector<std::string> search_texts;
  for (const WordInUse& w : in_use) search_texts.push_back(w.search_text);
  WordCounter counter(search_texts);
  std::vector<std::uint32_t> counts(in_use.size(), 0);
  std::vector<std::uint32_t> touched;  // the words a title counted, each once
  std::vector<int> columns;  // the matrix field of each word, found by name once

  CountsAhead ahead(counter, worktables::table_file_name("title"), v2);
  worktables::Workspace::KeepClosedTables keep(job.ws);
  for (std::uint32_t vcount = 1; vcount <= v2; ++vcount) {
    job.step();
    if (!job.use(1, "title")) return;
    worktables::Table& title = *job.ws.current();
    title.go_to(vcount);
    std::string vti(field_text(title, "vq"));
    vti += ' ';
    job.ws.close_area();

    job.step();
    if (!job.use(3, "matrix")) return;
    worktables::Table& matrix = *job.ws.current();
    matrix.append_blank();
    job.use(2, "words");
    if (columns.empty())
      for (const WordInUse& w : in_use) columns.push_back(w.written ? matrix.find_field(w.column) : -1);

    // Only the counts the last title raised are cleared.
    for (std::uint32_t k : touched) counts[k] = 0;
    touched.clear();
    ahead.count(vcount, vti, counts, touched);
    // One statement per word, each after its look for the break key: the
    // looks come first and the row is written in one go, and a break at word
    // k leaves the words before it written, as it would one by one.
    std::size_t looked = 0;
    try {
      job.steps(in_use.size(), looked);
    } catch (const JobEnd&) {
      matrix.replace_counts(std::span(columns).first(looked), std::span(counts).first(looked));
      throw;
    }
    matrix.replace_counts(columns, counts, touched);
    job.ws.select(1);
    job.clear_all();
  }
}

}  // namespace vq::pipeline
