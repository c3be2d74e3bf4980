// The network files' labels: any words under any column names, written out
// as coocc.dat and cosine.dat from tables made for them, against the files
// built here byte for byte.  A label is the word without its trailing
// blanks; when its first byte is from 65 to 127 that byte is put in capitals
// and the rest in small letters (ASCII letters only); every other word stays
// as it is.  The vertex sizes come from each word's column of `matrix`,
// found by the name `varname` holds, in whatever case and with blanks
// around it.
//
// Case: a byte for the words in use (1 to 6) and one for words beyond them
// (0 to 2), a byte for the titles of `matrix` (0 to 4), then per word its
// bytes (a length byte and the bytes, cut at 300), its column name (a
// length byte and up to 10 bytes; blanks and control bytes become "_", a
// name met before becomes "V" and the word's number) and a byte for how `varname`
// holds it (letters in small letters, a leading blank); then the cells of
// `matrix`, `coocc` and `cosine`, a byte each (255: blank).
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pipeline/cosine_parts.h"
#include "reference_numbers.h"
#include "testing/job_run.h"

namespace {

using namespace vq::fuzz;

std::string label_of(std::string word) {
  while (!word.empty() && word.back() == ' ') word.pop_back();
  if (word.empty()) return word;
  auto first = static_cast<unsigned char>(word[0]);
  if (first < 65 || first > 127) return word;
  if (first >= 'a' && first <= 'z') word[0] = static_cast<char>(first - 'a' + 'A');
  for (std::size_t i = 1; i < word.size(); ++i)
    if (word[i] >= 'A' && word[i] <= 'Z') word[i] = static_cast<char>(word[i] - 'A' + 'a');
  return word;
}

std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  Bytes in(data, size);
  std::size_t n = 1 + in.byte() % 6;
  std::size_t beyond = in.byte() % 3;
  std::size_t titles = in.byte() % 5;
  std::vector<std::string> words, columns, varnames;
  std::set<std::string> names_met;
  for (std::size_t k = 0; k < n + beyond; ++k) {
    std::string word = in.piece().substr(0, 300);
    std::string column = in.piece().substr(0, 10);
    // A descriptor's name ends at a NUL, and one that begins with a CR
    // would end the descriptors: such bytes are no part of a name.
    for (char& c : column)
      if (static_cast<unsigned char>(c) <= ' ') c = '_';
    if (column.empty() || names_met.count(upper_ascii(column))) column = std::string("V") + std::to_string(k + 1);
    names_met.insert(upper_ascii(column));
    std::uint8_t how = in.byte();
    std::string varname = how & 1 ? column : upper_ascii(column);
    if (how & 1)
      for (char& c : varname)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (how & 2 && varname.size() < 10) varname = " " + varname;
    words.push_back(word);
    columns.push_back(upper_ascii(column));
    varnames.push_back(varname);
  }
  auto cell = [&](int width, int decimals) -> std::pair<std::string, double> {
    std::uint8_t b = in.byte();
    if (b == 255) return {std::string(static_cast<std::size_t>(width), ' '), 0.0};
    double value = decimals == 0 ? b * (width == 5 ? 1.0 : 3917.0) : b / 254.0;
    return {reference::padded(reference::text_of(value, decimals), static_cast<std::size_t>(width)),
            reference::rounded(value, decimals)};
  };

  std::vector<FieldSpec> word_fields = {{"WORD", 'C', 300, 0}, {"VARNAME", 'C', 10, 0}};
  std::vector<std::string> word_records;
  for (std::size_t k = 0; k < words.size(); ++k) {
    std::string word = words[k], varname = varnames[k];
    word.resize(300, ' ');
    varname.resize(10, ' ');
    word_records.push_back(word + varname);
  }
  write_whole_file("words.dbf", dbf_image(word_fields, word_records));

  // matrix: the words in use, each under its column name.
  std::vector<FieldSpec> fields5, fields6, fields10;
  for (std::size_t c = 0; c < n; ++c) {
    fields5.push_back({columns[c], 'N', 5, 0});
    fields6.push_back({columns[c], 'N', 6, 0});
    fields10.push_back({columns[c], 'N', 10, 6});
  }
  std::vector<double> totals(n, 0.0);
  std::vector<std::string> matrix(titles);
  for (std::string& record : matrix)
    for (std::size_t c = 0; c < n; ++c) {
      auto [bytes, value] = cell(5, 0);
      record += bytes;
      totals[c] += value;
    }
  write_whole_file("matrix.dbf", dbf_image(fields5, matrix));
  std::vector<std::string> coocc(n), cosine(n), coocc_rows(n), cosine_rows(n);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) {
      auto [bytes6, value6] = cell(6, 0);
      coocc[r] += bytes6;
      coocc_rows[r] += reference::text_of(value6, 0) + " ";
      auto [bytes10, value10] = cell(10, 6);
      cosine[r] += bytes10;
      cosine_rows[r] += reference::text_of(value10, 6) + " ";
    }
  write_whole_file("coocc.dbf", dbf_image(fields6, coocc));
  write_whole_file("cosine.dbf", dbf_image(fields10, cosine));

  {
    vq::testing::WholeJob whole;
    whole.session.decimals = 6;
    whole.ws.select(2);
    vq::pipeline::dl_file(whole.job);
    vq::pipeline::pajek_file(whole.job);
    whole.ws.close_all();
    FUZZ_EXPECT(whole.console.errors.empty(), "an error: " + whole.console.errors[0].text);
  }

  std::string dl = std::string("\r\nDL\r\nN=") + std::to_string(n) + "\r\nFORMAT = FULLMATRIX DIAGONAL PRESENT\r\nLABELS:";
  std::string pajek = std::string("\r\n*Vertices ") + std::to_string(n);
  for (std::size_t k = 0; k < n; ++k) {
    dl += "\r\n" + label_of(words[k]);
    std::string size_text = totals[k] > 0 ? reference::text_of(std::log(totals[k]), 6) : "0";
    pajek += std::string("\r\n") + std::to_string(k + 1) + " \"" + label_of(words[k]) + "\" 0.0 0.0 0.0  x_fact " + size_text +
             " y_fact " + size_text;
  }
  dl += "\r\nDATA:";
  pajek += "\r\n*Matrix ";
  for (std::size_t r = 0; r < n; ++r) {
    dl += "\r\n" + coocc_rows[r];
    pajek += "\r\n" + cosine_rows[r];
  }
  dl += "\r\n";
  std::string words_shown;
  for (const std::string& word : words) words_shown += std::string(" ") + shown(word);
  FUZZ_EXPECT_EQUAL(read_whole_file("coocc.dat"), dl, "coocc.dat for the words" + words_shown);
  FUZZ_EXPECT_EQUAL(read_whole_file("cosine.dat"), pajek, "cosine.dat for the words" + words_shown);
  return 0;
}
