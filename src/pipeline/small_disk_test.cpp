// Whole runs on a real file system too small for them, and under a limit on
// a file's size too low for them, at every size around the point where the
// job meets it, held to the same runs made with every record and header
// written when it is made and no room set aside.  Writes that wait in memory
// must change nothing: the same boxes in the same order with the same
// texts, the same closing display, the same exit code, every file the same
// byte for byte, under Ignore and under Abort.  And however the run ended,
// the break key included, no file holds more of the disk than its length
// needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/file_size_limit.h"
#include "testing/job_run.h"
#include "testing/small_disk.h"
#include "testing/table_check.h"
#include "testing/writes_at_once.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

struct Input {
  std::string words;
  std::string text;
};

struct Outcome {
  int exit_code = 0;
  std::vector<std::string> log;
  std::vector<std::string> errors;
  std::map<std::string, std::string> files;
  std::vector<std::string> problems;
  // Why there is no outcome: the small disk could not be mounted.
  std::string refusal;
  long polls = 0;
};

// Where the run meets the end of the disk: a file system of that many
// bytes, or a limit of that many bytes on each file's size.
enum class Edge { full_disk, size_limit };

struct Run {
  ErrorAnswer answer = ErrorAnswer::ignore;
  bool at_once = false;
  std::optional<long> break_at_poll;
};

Outcome run_at_edge(const fs::path& where, Edge edge, std::uint64_t bytes, const Input& input, const Run& how) {
  Outcome outcome;
  // Under a size limit too the run is on a disk of its own, one with room
  // to spare, so that what the files hold of it is told exactly.
  testing::SmallDisk disk(where, edge == Edge::full_disk ? bytes : 512u << 20);
  if (!disk.mounted()) {
    outcome.refusal = disk.refusal();
    return outcome;
  }
  fs::path previous = fs::current_path();
  fs::current_path(where);
  // The input is on the small disk too, as the user's would be; a disk too
  // small for it is no case.
  testing::write_file("words.txt", input.words);
  testing::write_file("text.txt", input.text);
  {
    std::optional<testing::FileSizeLimit> limit;
    if (edge == Edge::size_limit) limit.emplace(bytes);
    testing::WritesAtOnce reference(how.at_once);
    testing::JobRun run("words");
    if (how.answer == ErrorAnswer::abort) run.console.error_answers.push_back(ErrorAnswer::abort);
    run.console.break_at_poll = how.break_at_poll;
    run.go();
    outcome.polls = run.console.polls;
    outcome.exit_code = run.exit_code;
    outcome.log = run.console.log;
    for (const RunError& error : run.console.errors) outcome.errors.push_back(title_line(error) + ": " + error.text);
  }
  outcome.files = testing::directory_files(where);
  // What the tables hold after an ignored failure is no matter here (a
  // record that never reached the disk leaves later stages reading blanks):
  // only that each is whole.
  outcome.problems = testing::table_file_problems();
  for (const std::string& problem : testing::files_holding_room(where)) outcome.problems.push_back(problem);
  fs::current_path(previous);
  return outcome;
}

// The first place where the two differ, for the failure message.
template <class T>
std::string first_difference(const std::vector<T>& waiting, const std::vector<T>& at_once) {
  auto [w, o] = std::mismatch(waiting.begin(), waiting.end(), at_once.begin(), at_once.end());
  return "entry " + std::to_string(w - waiting.begin()) + ": " + (w == waiting.end() ? "(none)" : *w) + " | " +
         (o == at_once.end() ? "(none)" : *o);
}

// Runs the input at each size, writes waiting and at once, answering every
// box with Ignore, or the first with Abort.
void sweep(Edge edge, const Input& input, std::uint64_t from, std::uint64_t to, std::uint64_t step,
           ErrorAnswer answer) {
  testing::ScratchDir scratch;
  fs::path where = scratch.path() / "disk";
  fs::create_directory(where);
  bool any_full = false;
  bool any_whole = false;
  for (std::uint64_t bytes = from; bytes <= to; bytes += step) {
    SCOPED_TRACE(std::to_string(bytes) + (edge == Edge::full_disk ? " bytes of disk" : " bytes a file at most"));
    Outcome waiting = run_at_edge(where, edge, bytes, input, {answer, false, std::nullopt});
    if (!waiting.refusal.empty()) GTEST_SKIP() << waiting.refusal;
    Outcome at_once = run_at_edge(where, edge, bytes, input, {answer, true, std::nullopt});
    for (const std::string& problem : waiting.problems) ADD_FAILURE() << "writes waiting: " << problem;
    for (const std::string& problem : at_once.problems) ADD_FAILURE() << "writes at once: " << problem;
    EXPECT_EQ(waiting.exit_code, at_once.exit_code);
    EXPECT_TRUE(waiting.errors == at_once.errors) << first_difference(waiting.errors, at_once.errors);
    EXPECT_TRUE(waiting.log == at_once.log) << first_difference(waiting.log, at_once.log);
    std::vector<std::string> differing;
    for (const auto& [name, bytes_there] : at_once.files) {
      auto it = waiting.files.find(name);
      if (it == waiting.files.end() || it->second != bytes_there) differing.push_back(name);
    }
    for (const auto& [name, bytes_there] : waiting.files)
      if (!at_once.files.contains(name)) differing.push_back(name);
    EXPECT_TRUE(differing.empty()) << "files that differ: " << ::testing::PrintToString(differing);
    (at_once.errors.empty() ? any_whole : any_full) = true;
  }
  // The sweep must reach both sides of the point where the disk fills.
  EXPECT_TRUE(any_full);
  EXPECT_TRUE(any_whole);
}

// Titles of a few of the words each, the same on every run.
Input job_of(int titles, const std::vector<std::string>& words) {
  Input input;
  for (const std::string& word : words) input.words += word + "\n";
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
  for (int t = 0; t < titles; ++t) {
    input.text += "Title " + std::to_string(t + 1) + ":";
    for (std::uint32_t k = 0, n = 2 + next() % 5; k < n; ++k) input.text += " " + words[next() % words.size()];
    input.text += "\n";
  }
  return input;
}

// About 150 KB written in all; every 8 KiB from where the input alone fits
// to where the run does.
Input small_job() {
  return job_of(51, {"cell", "cycle", "protein", "gene", "network", "model", "cancer", "growth", "signal", "membrane"});
}

// 3,000 titles of 1,024 word columns: about 70 MB in all, `matrix` and
// `matrix2` 15 MB each; every 4 MiB.
Input job_of_thousands() {
  std::vector<std::string> words;
  for (int k = 1; k <= 1024; ++k) words.push_back(std::string("w").append(std::to_string(k)));
  return job_of(3000, words);
}

TEST(SmallDisk, ASmallJobIgnoringEveryBoxIsAsWritingEachRecordAtOnce) {
  sweep(Edge::full_disk, small_job(), 16 << 10, 224 << 10, 8 << 10, ErrorAnswer::ignore);
}

TEST(SmallDisk, ASmallJobAbortedIsAsWritingEachRecordAtOnce) {
  sweep(Edge::full_disk, small_job(), 16 << 10, 224 << 10, 8 << 10, ErrorAnswer::abort);
}

TEST(SmallDisk, AJobOfThousandsIgnoringEveryBoxIsAsWritingEachRecordAtOnce) {
  sweep(Edge::full_disk, job_of_thousands(), 4 << 20, 80 << 20, 4 << 20, ErrorAnswer::ignore);
}

TEST(SmallDisk, AJobOfThousandsAbortedIsAsWritingEachRecordAtOnce) {
  sweep(Edge::full_disk, job_of_thousands(), 4 << 20, 80 << 20, 4 << 20, ErrorAnswer::abort);
}

// The largest file of the small job is about 52 KB, of the job of
// thousands 15 MB (`matrix`, `matrix2`).
TEST(FileSizeLimit, IgnoringEveryBoxIsAsWritingEachRecordAtOnce) {
  sweep(Edge::size_limit, small_job(), 4 << 10, 60 << 10, 4 << 10, ErrorAnswer::ignore);
  sweep(Edge::size_limit, job_of_thousands(), 1 << 20, 17 << 20, 2 << 20, ErrorAnswer::ignore);
}

TEST(FileSizeLimit, AbortedIsAsWritingEachRecordAtOnce) {
  sweep(Edge::size_limit, small_job(), 4 << 10, 60 << 10, 4 << 10, ErrorAnswer::abort);
  sweep(Edge::size_limit, job_of_thousands(), 1 << 20, 17 << 20, 2 << 20, ErrorAnswer::abort);
}

TEST(SmallDisk, TheBreakKeyAtAnyMomentLeavesNoRoomHeld) {
  // A disk with room for the whole run; the break key comes at moments
  // spread over it, while tables grow in room set aside.
  testing::ScratchDir scratch;
  fs::path where = scratch.path() / "disk";
  fs::create_directory(where);
  Input input = job_of_thousands();
  Outcome whole = run_at_edge(where, Edge::full_disk, 256 << 20, input, {});
  if (!whole.refusal.empty()) GTEST_SKIP() << whole.refusal;
  EXPECT_TRUE(whole.errors.empty());
  for (long moment = 1; moment < 8; ++moment) {
    long poll = whole.polls * moment / 8;
    SCOPED_TRACE("the break key at poll " + std::to_string(poll) + " of " + std::to_string(whole.polls));
    Outcome broken = run_at_edge(where, Edge::full_disk, 256 << 20, input, {ErrorAnswer::ignore, false, poll});
    EXPECT_EQ(broken.exit_code, 0);
    EXPECT_TRUE(broken.errors.empty());
    for (const std::string& problem : broken.problems) ADD_FAILURE() << problem;
  }
}

}  // namespace
}  // namespace vq::pipeline
