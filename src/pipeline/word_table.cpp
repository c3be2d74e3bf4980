// The word list becomes the table `words`: one record per distinct word, in
// the order of the list, each with the column name of its first line.
// Repeats are found through the index on the word, in one pass.
#include "common/call_stack.h"
#include "common/erase.h"
#include "common/text.h"
#include "pipeline/stages.h"
#include "worktables/table_index.h"
#include "worktables/text_import.h"

namespace vq::pipeline {
namespace {

void name_columns(Job& job, worktables::Table& words) {
  for (words.go_top(); !words.eof(); words.skip()) {
    job.step();
    put_text(words, "varname", "var" + std::to_string(words.recno()));
  }
}

void delete_empty_words(Job& job, worktables::Table& words) {
  for (words.go_top(); !words.eof(); words.skip()) {
    job.step();
    if (trim(field_text(words, "word")).empty()) words.mark_deleted();
  }
}

// In key order equal words stand together, lowest record number first: every
// record after the first of its group goes.
void delete_repeats(Job& job, worktables::Table& words) {
  words.go_top();
  while (!words.eof()) {
    job.step();
    std::string vword(field_text(words, "word"));
    words.skip();
    while (field_text(words, "word") == vword && !words.eof()) {
      job.step();
      words.mark_deleted();
      words.skip();
    }
  }
}

void warn_about_extra_words(Job& job) {
  job.console.clear_screen();
  job.console.write_line("");
  job.console.write_line("Only the first 1024 words will be included. ");
  job.console.write_line("If you want to escape, use Ctrl-Alt-C.     ");
  job.console.write_line("");
  job.step();
  job.console.wait_key();
}

}  // namespace

std::size_t word_table(Job& job, const std::string& v1) {
  CallFrame frame("WORD_TABLE");
  job.step();
  if (!job.use(1, "words")) return 0;
  worktables::Table& words = *job.ws.current();
  job.step();
  worktables::append_from_text(job.ws, v1);
  name_columns(job, words);
  delete_empty_words(job, words);
  job.step();
  erase_files("word.ntx");
  job.step();
  worktables::create_index(words, "word", "word", job.ws.errors());
  delete_repeats(job, words);
  job.step();
  words.pack();
  job.step();
  words.clear_indexes();
  std::size_t v3 = words.record_count();
  if (v3 > max_words_in_use) {
    warn_about_extra_words(job);
    v3 = max_words_in_use;
  }
  return v3;
}

}  // namespace vq::pipeline
