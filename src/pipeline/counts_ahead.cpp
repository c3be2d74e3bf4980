/*
 * Hands each title its word counts, counting them a batch at a time. The titles are read on the
 * caller's thread through a reader of their own, and the batch after the current one is counted on
 * a second thread. count opens that reader on its first call and changes batch only when the title
 * asked for lies outside the current one. Before it reads or swaps a batch, it waits for the
 * pending count.
 */
#include "pipeline/counts_ahead.h"

#include <algorithm>
#include <utility>

#include "common/run_error.h"
#include "pipeline/job.h"

namespace vq::pipeline {
namespace {

// Titles a batch: a few hundred KB of text, counted in about a millisecond.
constexpr std::uint32_t batch_titles = 1024;

}  // namespace

CountsAhead::CountsAhead(const WordCounter& counter, std::string title_path, std::uint32_t titles)
    : counter_(counter), title_path_(std::move(title_path)), titles_(titles) {}

CountsAhead::~CountsAhead() {
  // Waits so that the second thread is never still writing into next_ when the object goes.
  if (counting_.valid()) counting_.wait();
}

void CountsAhead::read(Batch& batch, std::uint32_t first) {
  batch.first = first;
  batch.texts.clear();
  // Widened to 64 bits so first + 1023 cannot wrap; with 2,500 titles, first 1025 ends at 2048 and
  // first 2049 ends at 2500.
  auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(titles_, std::uint64_t{first} + batch_titles - 1));
  for (std::uint32_t r = first; r <= last; ++r) {
    reader_->go_to(r);
    std::string text(field_text(*reader_, "vq"));
    text += ' ';
    batch.texts.push_back(std::move(text));
  }
}

void CountsAhead::count_batch(Batch& batch) const {
  std::vector<std::uint32_t> counts(counter_.word_count(), 0);
  std::vector<std::uint32_t> touched;
  batch.begin.assign(1, 0);
  batch.entries.clear();
  for (const std::string& text : batch.texts) {
    counter_.count(text, counts, &touched);
    for (std::uint32_t k : touched) {
      batch.entries.emplace_back(k, counts[k]);
      // Zeroing each touched word after copying it leaves counts all zero again, so the next title
      // starts clean.
      counts[k] = 0;
    }
    touched.clear();
    // begin gains one entry per title, so title i's words run from begin[i] up to begin[i + 1].
    batch.begin.push_back(static_cast<std::uint32_t>(batch.entries.size()));
  }
}

void CountsAhead::start_next() {
  std::uint64_t after = std::uint64_t{current_.first} + current_.texts.size();
  // A batch from 2049 holding 452 texts gives after = 2501, past 2,500 titles, so no next batch is
  // started.
  if (after > titles_) return;
  read(next_, static_cast<std::uint32_t>(after));
  counting_ = std::async(std::launch::async, [this] { count_batch(next_); });
}

void CountsAhead::count(std::uint32_t vcount, std::string_view vti, std::vector<std::uint32_t>& counts,
                        std::vector<std::uint32_t>& touched) {
  if (!reader_tried_) {
    reader_tried_ = true;
    // A reader of its own that cannot be had leaves every title to be
    // counted in turn; the job's own open reports what is wrong.
    reader_ = worktables::Table::open(title_path_, quiet_);
  }
  if (reader_ != nullptr && !current_.holds(vcount)) {
    // get() must finish before next_ is swapped or current_ is refilled, since the second thread
    // writes next_.
    if (counting_.valid()) counting_.get();
    if (next_.holds(vcount)) {
      std::swap(current_, next_);
    } else {
      read(current_, vcount);
      count_batch(current_);
    }
    start_next();
  }
  if (reader_ == nullptr || !current_.holds(vcount) || current_.texts[vcount - current_.first] != vti) {
    counter_.count(vti, counts, &touched);
    return;
  }
  std::size_t i = vcount - current_.first;
  for (std::uint32_t e = current_.begin[i]; e < current_.begin[i + 1]; ++e) {
    const auto& [k, n] = current_.entries[e];
    // A word enters touched only when its count rises from zero, so each word is listed once.
    if (counts[k] == 0) touched.push_back(k);
    counts[k] += n;
  }
}

}  // namespace vq::pipeline
