// Counting titles ahead: while the job writes the rows of one batch of
// titles, the word count of the next batch runs on a second thread.
//
// Only the counting moves: the texts are read on the job's thread, in order,
// through a read-only table of their own that no work area sees, and a
// batch's counts are used for a title only when the text the job itself
// then reads is byte for byte the text that was counted; any other title is
// counted there and then, as before.  Nothing is written and nothing is
// shown from here, so every effect on files and screen stays where it was.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "pipeline/word_counter.h"
#include "worktables/table.h"

namespace vq::pipeline {

class CountsAhead {
 public:
  // Titles 1 to titles of the table file title_path (field "vq"); each text
  // is the field's bytes and one blank, as the count loop builds it.
  CountsAhead(const WordCounter& counter, std::string title_path, std::uint32_t titles);
  ~CountsAhead();
  CountsAhead(const CountsAhead&) = delete;
  CountsAhead& operator=(const CountsAhead&) = delete;

  // As counter.count(vti, counts, &touched) would: the counts of title
  // vcount, whose text is vti.
  void count(std::uint32_t vcount, std::string_view vti, std::vector<std::uint32_t>& counts,
             std::vector<std::uint32_t>& touched);

 private:
  struct Batch {
    std::uint32_t first = 0;  // 0: none
    std::vector<std::string> texts;
    // For each title, its counted words as (word, count), from entries at
    // begin[i] up to begin[i + 1].
    std::vector<std::uint32_t> begin;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    bool holds(std::uint32_t vcount) const { return first != 0 && vcount >= first && vcount < first + texts.size(); }
  };

  // Reads the texts of the batch from first on (fewer at the end).
  void read(Batch& batch, std::uint32_t first);
  void count_batch(Batch& batch) const;
  // The batch after the current one, read now and counted on the second thread.
  void start_next();

  const WordCounter& counter_;
  std::string title_path_;
  std::uint32_t titles_;
  // The reader's errors go here for as long as the reader lives: a title
  // it cannot read is simply counted where the job reads it.
  IgnoreErrors quiet_;
  std::unique_ptr<worktables::Table> reader_;
  bool reader_tried_ = false;
  Batch current_;
  Batch next_;
  // Last, so that it is waited for before the batches go.
  std::future<void> counting_;
};

}  // namespace vq::pipeline
