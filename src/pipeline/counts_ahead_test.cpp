#include "pipeline/counts_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "worktables/create.h"
#include "worktables/workspace.h"

namespace vq::pipeline {
namespace {

// Whatever order the titles are asked in and whatever text comes with them,
// the counts are those of the text given: counted ahead when it is the
// title's own text, counted there and then when it is not.  2,500 titles
// make three batches, so the second thread counts while the first is used.
TEST(CountsAhead, EveryTitleGetsTheCountsOfTheTextItComesWith) {
  testing::ScratchDir dir;
  testing::RecordingErrors errors;
  const std::vector<std::string> words = {"ab", "b", " ab", "ba", "abab", "x"};
  const std::uint32_t titles = 2500;
  auto title_text = [](std::uint32_t t) {
    std::string text;
    for (std::uint32_t k = 0; k < t % 17; ++k) text += (t * 7 + k) % 3 == 0 ? "ab " : (k % 2 ? "ba" : "bab ");
    return text;
  };
  {
    worktables::Workspace ws{errors};
    ASSERT_TRUE(worktables::create_table(ws, "title", {{"vq", "C", 60, 0}}));
    ASSERT_TRUE(ws.use("title"));
    for (std::uint32_t t = 1; t <= titles; ++t) {
      ws.current()->append_blank();
      ws.current()->replace_text(0, title_text(t));
    }
    ws.close_all();
  }
  WordCounter counter(words);
  CountsAhead ahead(counter, "title.dbf", titles);
  std::vector<std::uint32_t> order;
  for (std::uint32_t t = 1; t <= titles; ++t) order.push_back(t);
  order.insert(order.end(), {5, 2499, 1024, 1025, 3000});
  for (std::uint32_t t : order) {
    SCOPED_TRACE(t);
    std::string vti = title_text(t);
    vti.resize(60, ' ');
    vti += ' ';
    // Every ninth title comes with a text other than its own.
    if (t % 9 == 0) vti = "abab" + vti;
    std::vector<std::uint32_t> expected(words.size(), 0), got(words.size(), 0);
    std::vector<std::uint32_t> expected_touched, got_touched;
    counter.count(vti, expected, &expected_touched);
    ahead.count(t, vti, got, got_touched);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got_touched, expected_touched);
  }
  EXPECT_TRUE(errors.errors.empty());
}

}  // namespace
}  // namespace vq::pipeline
