/*
 * Answers --help and --version before the job starts. program_option scans the arguments for the
 * first exact match, and usage_text and version_text build the text to print under the given
 * program name.
 */
#include "common/program_options.h"

namespace vq {

ProgramOption program_option(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    // A null entry is read as an empty argument, which matches neither option.
    std::string_view a = argument != nullptr ? argument : "";
    // Only exact matches count, and the earliest one wins: "--version --help" gives version, while
    // "-help" or "--helpme" are passed over.
    if (a == "--help") return ProgramOption::help;
    if (a == "--version") return ProgramOption::version;
  }
  return ProgramOption::none;
}

std::string usage_text(std::string_view program_name) {
  std::string name(program_name);
  // The name appears both in the usage line and in the description. Each line is kept within 79
  // characters so it fits an 80-column terminal, which the tests check.
  return "Usage: " + name + " [--help | --version]\n"
         "\n"
         "Co-word analysis of document titles.  Run " + name + " in a directory of its own,\n"
         "in a terminal of at least 70 columns and 23 rows.  It counts every word of\n"
         "the word list in every title, and shows the mean cosine of all pairs of\n"
         "words and of the pairs above zero.\n"
         "\n"
         "Input, in the working directory:\n"
         "  text.txt    one title per line, at most 999 bytes a line\n"
         "  words.txt   one word per line, at most 300 bytes a word; at most 1024\n"
         "              different words are used.  Another name can be typed at\n"
         "              the prompt; what follows its first full stop becomes txt\n"
         "\n"
         "Written in the working directory, replacing files of the same names:\n"
         "  words.dbf, word.idx     the word list and its index\n"
         "  vq.dbf, title.dbf       the titles as read, and normalised\n"
         "  matrix.dbf              titles x words: how often each word occurs\n"
         "  matrix2.dbf             matrix and each word's sum of squared counts\n"
         "  coocc.dbf, coocc.dat    words x words: co-occurrences (DL file for UCINET)\n"
         "  cosine.dbf, cosine.dat  the cosines (network file for Pajek)\n"
         "Erased there: temp*.* and wftem*.*, word.ntx, title.db* and vq.db*, and\n"
         "the .dbt and .dbv files of the tables it replaces.\n"
         "\n"
         "Keys: any key at the banner; Enter at the prompt takes words.txt.\n"
         "  Alt-C (also Ctrl-C) asks whether to stop the run.\n"
         "  In the error dialogue: Abort ends the run, Ignore goes on after the\n"
         "  error, Callstack, Debug and Print (to vq-error.txt) tell more.\n"
         "\n"
         "Exit codes:\n"
         "  0  the run ended, or was stopped with Alt-C\n"
         "  1  no usable terminal, or another run is using the directory\n"
         "     (nothing is touched)\n"
         "  2  Abort in the error dialogue, or the terminal went away\n";
}

std::string version_text(std::string_view program_name) {
  // VQ_VERSION has to expand to a string literal, because it is joined to the neighbouring
  // literals at compile time.
  return std::string(program_name) + " " VQ_VERSION "\n";
}

}  // namespace vq
