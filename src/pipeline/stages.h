// The stages of the job, in the order quorlan runs them.  Each leaves its
// tables and values exactly as the next one expects them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pipeline/job.h"

namespace vq::pipeline {

// The whole job: banner, word-list prompt, every stage, closing display.
void quorlan(Job& job);

// The run as the program makes it: quorlan, then every table closed, also
// after Abort or the break key, so that every table left behind agrees with
// its header.  Returns the exit code: 0 at the end and after the break key,
// 2 after Abort (also an Abort on an error of the closing itself).
int run_to_end(Job& job);

// The word list named by v1 into `words`: column names, empty and repeated
// words removed, `word.idx` left behind.  Returns v3, the number of words in use.
std::size_t word_table(Job& job, const std::string& v1);

// text.txt into `vq`, and the lines that hold text into `title`.  Returns v2,
// the number of titles.
std::uint32_t title_tables(Job& job);

// Normalises every title of `title` (open in area 1).
void leest(Job& job, std::uint32_t v2);
// One title's 999 bytes, normalised: trimmed, one blank in front, the
// separator characters turned into blanks.
std::string normalise_title(std::string_view field);

// `matrix`: one record per title, one count per word in use.
void occurrence_matrix(Job& job, std::uint32_t v2);

// Co-occurrences, cosines, the two means, coocc.dat, cosine.dat and the
// closing display.
void cosine(Job& job);

}  // namespace vq::pipeline
