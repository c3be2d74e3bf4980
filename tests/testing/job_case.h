// One whole run of the job on input of any shape, in a scratch directory,
// with a scripted console: the case format that the fuzz target feeds and
// the regression tests replay.
//
//   [ "!" options "\n" ]  word list bytes  "\n--- text.txt ---\n"  text.txt bytes
//
// Without the separator the same bytes are both the word list and text.txt,
// so that the words find themselves in the titles.  Options, on a first line
// that begins with "!": "break=N" confirms the break key at the N-th poll;
// "abort=K" answers Abort to the K-th error (and Ignore before it).  Every
// other error is ignored, the word list's name is answered with Enter.
//
// After the run, what it must leave is checked (testing/table_check.h), and
// any error other than a field overflow, which bad input may well cause,
// counts as a problem.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_output.h"
#include "console/scripted_console.h"
#include "pipeline/stages.h"
#include "testing/job_run.h"
#include "testing/scratch_dir.h"
#include "testing/table_check.h"

namespace vq::testing {

constexpr std::string_view text_separator = "\n--- text.txt ---\n";

struct JobCase {
  std::string words;
  std::string text;
  std::optional<long> break_at_poll;
  std::optional<int> abort_at_error;
};

inline JobCase parse_job_case(std::string_view input) {
  JobCase job_case;
  if (input.starts_with("!")) {
    std::size_t end = input.find('\n');
    std::string_view options = input.substr(1, end == std::string_view::npos ? input.size() : end - 1);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    auto number_after = [&](std::string_view key) -> std::optional<long> {
      std::size_t at = options.find(key);
      if (at == std::string_view::npos) return std::nullopt;
      long value = 0;
      for (std::size_t i = at + key.size(); i < options.size() && options[i] >= '0' && options[i] <= '9'; ++i)
        value = value * 10 + (options[i] - '0');
      return value % 100000000;
    };
    job_case.break_at_poll = number_after("break=");
    if (auto k = number_after("abort=")) job_case.abort_at_error = static_cast<int>(*k % 1000);
  }
  std::size_t separator = input.find(text_separator);
  if (separator == std::string_view::npos) {
    job_case.words = job_case.text = std::string(input);
  } else {
    job_case.words = std::string(input.substr(0, separator));
    job_case.text = std::string(input.substr(separator + text_separator.size()));
  }
  return job_case;
}

struct JobCaseResult {
  int exit_code = 0;
  std::vector<RunError> errors;
  std::vector<std::string> problems;
};

// Runs the case in the working directory, which should be empty.
inline JobCaseResult run_job_case_here(const JobCase& job_case) {
  write_file("words.txt", job_case.words);
  write_file("text.txt", job_case.text);
  JobCaseResult result;
  bool completed = false;
  {
    WholeJob whole;
    whole.console.break_at_poll = job_case.break_at_poll;
    if (job_case.abort_at_error && *job_case.abort_at_error > 0) {
      whole.console.error_answers.assign(static_cast<std::size_t>(*job_case.abort_at_error - 1),
                                         ErrorAnswer::ignore);
      whole.console.error_answers.push_back(ErrorAnswer::abort);
    }
    result.exit_code = whole.run();
    result.errors = whole.console.errors;
    completed = whole.reached_the_closing_display();
  }
  result.problems = directory_problems(completed);
  bool aborted = false;
  for (std::size_t i = 0; i < result.errors.size(); ++i) {
    const RunError& error = result.errors[i];
    if (job_case.abort_at_error && static_cast<int>(i) + 1 == *job_case.abort_at_error) aborted = true;
    if (error.code != 205)
      result.problems.push_back("error " + title_line(error) + ": " + error.text);
  }
  int expected_exit = aborted ? 2 : 0;
  if (result.exit_code != expected_exit)
    result.problems.push_back("exit code " + std::to_string(result.exit_code) + ", expected " +
                              std::to_string(expected_exit));
  return result;
}

inline JobCaseResult run_job_case(const JobCase& job_case) {
  ScratchDir dir;
  return run_job_case_here(job_case);
}

}  // namespace vq::testing
