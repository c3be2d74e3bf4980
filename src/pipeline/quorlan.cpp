// The job: clear, prepare the word table's structure, talk to the user, then
// run the stages one after the other.
#include <span>

#include "common/call_stack.h"
#include "common/erase.h"
#include "common/text.h"
#include "pipeline/stage_times.h"
#include "pipeline/stages.h"
#include "worktables/create.h"

namespace vq::pipeline {
namespace {

// Shown by text_block one line per console entry, so its 21 lines fill console log entries 1 to 21
// after the opening clear; the dialogue test checks the third line and the last (nine blanks) at
// those places.
constexpr const char* banner[] = {
    "         vq: co-word analysis of document titles",
    "",
    "         The maximum number of different words is 1024.",
    "         The words have to be unique. ",
    "         This version also works with Korean characters.",
    "",
    "         The number of documents is only limited by the disk-size. ",
    "         This version reads from a text-file text.txt into vq.dbf ",
    "         Each title should be on a separate line. ",
    "         The maximum length of lines is 999.",
    "",
    "         The programme creates a file MATRIX.dbf, containing a",
    "         matrix in which the documents are the cases and",
    "         the words the variables. COOCC.dbf contains the co-word",
    "         matrix and COSINE.dbf the normalized co-occurrence matrix.",
    "         Additionally, the files COOCC.DAT and COSINE.DAT are written",
    "         in the so-called DL format for Ucinet and Pajek.",
    "",
    "         The programme may overwrite files in the same directory !  ",
    "         Therefore, run the programme in a special directory. ",
    "         ",
};

constexpr const char* warning_lines[] = {
    "             The file-extension .TXT is obligatory ! ",
    "             Other file-extensions will lead to a program abort. ",
};

// The answer to this prompt goes through word_list_name and then with_txt_extension before
// word_table receives it.
constexpr const char* word_list_prompt = "     Name of file with words (default is words.txt)  ? ";

// Written after the screen is cleared, just before the stages start: five empty lines, six boxed
// lines, four empty lines.
constexpr const char* running_notice[] = {
    "",
    "",
    "",
    "",
    "",
    "      !  !   DON'T  TOUCH  !                                     !  ! ",
    "      !  !                                                     !  ! ",
    "      !  !   The computer is executing VQ.EXE                  !  ! ",
    "      !  !                                                     !  ! ",
    "      !  !   This programme may take a bit of time             !  ! ",
    "      !  !   You may Escape at any time with Alt - C           !  ! ",
    "",
    "",
    "",
    "",
};

// job.step() comes before every line written, so a block of n lines makes n steps.
void text_block(Job& job, std::span<const char* const> lines) {
  for (const char* line : lines) {
    job.step();
    job.console.write_line(line);
  }
}

// A count of zero or less writes nothing.
void empty_lines(Job& job, int count) {
  for (int i = 0; i < count; ++i) {
    job.step();
    job.console.write_line("");
  }
}

// The structure of `words`, written into wftemp1 before `words` is made from it.
void prepare_word_table(Job& job) {
  // Every wftemp table is erased first so that wftemp1 is made anew; quorlan erases them again
  // once the matrix is built.
  erase_files("wftemp*.dbf");
  job.step();
  worktables::create_structure_table(job.ws, "wftemp1");
  // With no current table the two rows are skipped, but `words` is still created from wftemp1.dbf.
  if (worktables::Table* structure = job.ws.current()) {
    append_structure_row(*structure, "WORD", "C", 300);
    append_structure_row(*structure, "varname", "C", 10);
  }
  job.step();
  erase_files("words.dbf");
  job.step();
  worktables::create_from_structure(job.ws, "words", "wftemp1.dbf");
}

// The name the user typed, completed: empty means "words", and whatever
// follows the first full stop becomes "txt".
std::string word_list_name(const std::string& answer) {
  std::string v1 = answer;
  // Only a trimmed copy is compared; an answer that is not blank is returned as typed, blanks
  // included.
  if (less_than_literal(trim(v1), " ")) v1 = "words";
  return v1;
}

std::string with_txt_extension(const std::string& v1) {
  // Cut at the first full stop: "abc" gives "abc.txt", "list.dat" gives "list.txt", "a.b.c" gives
  // "a.txt", and the default "words" gives "words.txt".
  std::size_t dot = v1.find('.');
  return dot == std::string::npos ? v1 + ".txt" : v1.substr(0, dot + 1) + "txt";
}

}  // namespace

void quorlan(Job& job) {
  CallFrame frame("QUORLAN");
  job.step();
  job.clear_all();
  job.console.clear_screen();
  // The word table's structure and empty `words` are made before the banner is shown, so they
  // exist even if the run ends at the prompt.
  prepare_word_table(job);

  text_block(job, banner);
  job.step();
  job.console.wait_key();

  job.console.clear_screen();
  empty_lines(job, 2);
  text_block(job, warning_lines);
  empty_lines(job, 2);
  job.step();
  std::string answer = job.console.accept(word_list_prompt);
  empty_lines(job, 1);
  job.console.clear_screen();
  std::string v1 = word_list_name(answer);
  text_block(job, running_notice);
  v1 = with_txt_extension(v1);

  {
    StageTimer timer("word_table");
    word_table(job, v1);
  }
  // v2, the number of titles, is the loop bound for both leest and occurrence_matrix.
  std::uint32_t v2 = 0;
  {
    StageTimer timer("title_tables");
    v2 = title_tables(job);
  }

  {
    StageTimer timer("leest");
    job.step();
    job.clear_all();
    // stages.h states that leest expects `title` open in area 1.
    job.use(1, "title");
    leest(job, v2);
  }

  {
    StageTimer timer("occurrence_matrix");
    occurrence_matrix(job, v2);
  }

  job.step();
  job.clear_all();
  // The matrix is built by now, so its structure table temp and the word structure wftemp1 are no
  // longer needed before cosine.
  erase_files("wftemp*.*");
  erase_files("temp*.*");
  cosine(job);

  job.step();
  job.clear_all();
}

namespace {

// Closes every table.  An error on the way (a full disk) is shown like any
// other; whatever the answer, the remaining tables are still closed.  Returns
// the exit code of an Abort on the way, or -1.
int close_every_table(worktables::Workspace& ws) {
  // -1 stands for no Abort while closing, so run_to_end's maximum keeps the run's own code.
  int exit_code = -1;
  for (;;) {
    try {
      // close_all is tried again after each error; the loop ends only when a call returns without
      // throwing, and the last Abort's exit code is kept.
      ws.close_all();
      return exit_code;
    } catch (const JobEnd& end) {
      exit_code = end.exit_code;
    }
  }
}

}  // namespace

// Tables are closed twice: close_all inside the try on a normal end, and close_every_table always,
// which also covers a JobEnd from quorlan or from that first close_all.
int run_to_end(Job& job) {
  int exit_code = 0;
  try {
    quorlan(job);
    job.ws.close_all();
    job.output.line();
  } catch (const JobEnd& end) {
    exit_code = end.exit_code;
  }
  int on_closing = close_every_table(job.ws);
  // The larger code wins: a break key (0) followed by an Abort while closing (2) gives 2; a clean
  // close (-1) after a normal end gives 0.
  return on_closing > exit_code ? on_closing : exit_code;
}

}  // namespace vq::pipeline
