// The parts of the function `cosine`, in the order it runs them.
#pragma once

#include <string>
#include <string_view>

#include "common/number.h"
#include "pipeline/job.h"

namespace vq::pipeline {

// `coocc` and `cosine` created with the columns of `matrix`, `matrix2` with
// the sums of squares, and every co-occurrence written.
void cooccurrence(Job& job);

struct Means {
  Number vmean;       // over all off-diagonal cells
  Number vmean2;      // over the cells above zero
  Number vmeancount;  // how many cells are above zero
};

// Every cell of `cosine` and the two means; afterwards no table is open and
// the scratch tables are gone.
Means cosine_cells(Job& job);

// coocc.dat, the co-occurrences as a DL full matrix with labels.
void dl_file(Job& job);
// cosine.dat, the cosines as a Pajek network.
void pajek_file(Job& job);

// The label of a word in both network files: a word that begins with a byte
// from 65 to 127 gets that byte in capitals and the rest in small letters;
// any other word stays as it is.  Trailing blanks are dropped.
std::string word_label(std::string_view word);

}  // namespace vq::pipeline
