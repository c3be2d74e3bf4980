// The fuzz target: arbitrary bytes as the word list and text.txt of a whole
// run, in a scratch directory, with every error ignored and Enter for the
// word list's name.  The case format and the checks after each run are those
// of tests/testing/job_case.h, which the regression tests replay too.  A case
// that leaves a problem ends the fuzzing with the problems on stderr, so that
// libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "testing/job_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  vq::testing::JobCaseResult result = vq::testing::run_job_case(vq::testing::parse_job_case(input));
  if (result.problems.empty()) return 0;
  std::size_t shown = 0;
  for (const std::string& problem : result.problems) {
    std::fprintf(stderr, "vq_fuzz: %s\n", problem.c_str());
    if (++shown == 20) break;
  }
  std::abort();
}
