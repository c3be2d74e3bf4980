// Whole runs on input of every shape the whole-run fuzz target starts from,
// and on every input it has found a fault with: each file of
// fuzz/corpus/whole_run/ is one case (format in tests/testing/job_case.h).  After each run every table must
// be a whole file whose header agrees with its records, with numbers in its
// numeric cells, `coocc` symmetric, every cosine between 0 and 1, and no
// error shown but the field overflows that such input may cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "testing/job_case.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

const fs::path corpus = fs::path(VQ_SOURCE_DIR) / "fuzz" / "corpus" / "whole_run";

std::vector<std::string> corpus_cases() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(corpus)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CorpusCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusCase, LeavesWellFormedFiles) {
  testing::JobCase job_case = testing::parse_job_case(testing::read_file(corpus / GetParam()));
  testing::JobCaseResult result = testing::run_job_case(job_case);
  for (const std::string& problem : result.problems) ADD_FAILURE() << problem;
}

// Test names may hold letters, digits and underscores only.
std::string case_name(const ::testing::TestParamInfo<std::string>& param) {
  std::string name = param.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusCase, ::testing::ValuesIn(corpus_cases()), case_name);

}  // namespace
}  // namespace vq::pipeline
