/*
 * Checks the box texts of dialogue_text against exact expected lines, without a terminal. The
 * cases fix how ';' splits error texts and how lines wrap. They also fix which choices each box
 * offers, at which index the yes answers sit, and how an error collapses into the single ending
 * line.
 */
#include "console/dialogue_text.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace vq::console {
namespace {

TEST(DialogueText, SplitsOnSemicolons) {
  // An empty text still gives one empty line, and a ';' at the end gives an empty last line. A
  // blank between two ';' stays as " ", which the ignore warning uses as its spacer line.
  const std::pair<const char*, Lines> cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"a;b", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {"a; ;b", {"a", " ", "b"}},
      {"a;", {"a", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(DialogueText, WrapsLongLines) {
  // Width 3 cuts "abcdefg" into three pieces, keeps the empty line as one line, and leaves lines
  // that fit alone, including one of exactly the width.
  EXPECT_EQ(wrap_lines({"abcdefg", "", "xy"}, 3), (Lines{"abc", "def", "g", "", "xy"}));
  EXPECT_EQ(wrap_lines({"abc"}, 3), (Lines{"abc"}));
}

TEST(DialogueText, ErrorBoxLinesAndChoices) {
  // The expected lines show the parts that engine_error and io_error place in the text: each
  // becomes its own line after the title line.
  RunError overflow = engine_error(1, "REPLACE", "Numeric overflow", "data width error");
  EXPECT_EQ(error_lines(overflow), (Lines{"Run-time error 1", "DBFIDX:REPLACE", "Numeric overflow",
                                          "RTE 1 (data width error)"}));
  RunError missing = io_error(101, "file open error", "file 'words.txt'");
  EXPECT_EQ(error_lines(missing), (Lines{"I/O error 101", "file open error", "file 'words.txt'"}));

  EXPECT_EQ(error_choices(false), (Lines{"Abort", "Ignore", "Callstack", "Debug", "Print"}));
  EXPECT_EQ(error_choices(true), (Lines{"Abort", "Callstack", "Print"}));
}

TEST(DialogueText, QuestionsAsked) {
  EXPECT_EQ(quit_lines("vq"), (Lines{"Do you really want to exit the", "vq application now ?"}));
  EXPECT_EQ(quit_choices()[quit_yes], "Yes");
  EXPECT_EQ(ignore_warning_lines(),
            (Lines{"Warning: Ignoring an error may cause subsequent",
                   "follow-up errors or an unpredictable behaviour !", " ",
                   "Are you sure, you want to ignore this error ?"}));
  EXPECT_EQ(ignore_warning_choices(), (Lines{"No,error message", "Yes,ignore error"}));
  EXPECT_EQ(ignore_warning_choices()[ignore_yes], "Yes,ignore error");
}

TEST(DialogueText, CallstackDebugAndReport) {
  RunError error = io_error(101, "file open error", "file 'text.txt'");
  Lines chain{"quorlan", "title_tables"};
  EXPECT_EQ(callstack_lines(chain), (Lines{"quorlan", "  title_tables"}));
  EXPECT_EQ(callstack_lines({}), (Lines{"(no calls recorded)"}));
  // Debug shows the text with its ';' left unsplit, unlike the error box and the report.
  EXPECT_EQ(debug_lines(error), (Lines{"Kind:     I/O", "Code:     101", "Severity: 2",
                                       "Fatal:    no", "Text:     file open error;file 'text.txt'"}));
  EXPECT_EQ(report_lines(error, chain),
            (Lines{"I/O error 101", "file open error", "file 'text.txt'", "Callstack:",
                   "  quorlan", "  title_tables", ""}));
}

// The parts of error_lines are joined with ": ". The third case shows control bytes in caret form
// (Esc as ^[, Tab as ^I, DEL as ^?), while bytes from 0x80 up pass unchanged.
TEST(DialogueText, TheErrorThatEndedTheRunOnOneLine) {
  EXPECT_EQ(ending_error_line(io_error(101, "file open error", "file 'text.txt'")),
            "I/O error 101: file open error: file 'text.txt'");
  EXPECT_EQ(ending_error_line(engine_error(205, "FieldPut() or REPLACE...", "numeric field overflow in assign",
                                           "illegal field value")),
            "Run-time error 205: DBFIDX:FieldPut() or REPLACE...: numeric field overflow in assign: "
            "RTE 205 (illegal field value)");
  // A typed file name may hold any byte; Korean bytes pass as they are.
  EXPECT_EQ(ending_error_line(io_error(101, "file open error", "file 'a\x1b[2J\tb\x7f\xb3\xdd.txt'")),
            "I/O error 101: file open error: file 'a^[[2J^Ib^?\xb3\xdd.txt'");
}

}  // namespace
}  // namespace vq::console
