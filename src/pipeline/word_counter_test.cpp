/*
 * Checks WordCounter three ways: on fixed cases, against a naive position-by-position scan on
 * random words and texts, and on a worst-case word list too large for full rows. The cases run
 * both with the default table limit and with limits small enough that steps go through failure
 * links. Further tests check that counts are added to, that each newly counted word appears once
 * in touched, and the state-count accessors.
 */
#include "pipeline/word_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vq::pipeline {
namespace {

// The text a title is searched in: the normalised title padded with blanks to
// 999 bytes, and one blank more.
std::string searched_text(std::string normalised) {
  // resize cuts a longer title to 999 bytes or pads it with blanks, so the result is always 1000
  // bytes; " Input output analysis " (23 bytes) gains 976 blanks and then one more.
  normalised.resize(999, ' ');
  return normalised + ' ';
}

// Starts from zeroed counts, one per word, and asks for no touched list.
std::vector<std::uint32_t> count_all(const WordCounter& counter, std::string_view text) {
  std::vector<std::uint32_t> counts(counter.word_count(), 0);
  counter.count(text, counts, nullptr);
  return counts;
}

// Tries every start p at which the word still fits, so a word longer than the text gives 0 without
// the subtraction underflowing. An empty word gives 0, matching WordCounter's rule.
std::uint32_t naive_count(std::string_view word, std::string_view text) {
  if (word.empty()) return 0;
  std::uint32_t n = 0;
  for (std::size_t p = 0; p + word.size() <= text.size(); ++p)
    if (text.compare(p, word.size(), word) == 0) ++n;
  return n;
}

// The expected pairs also supply the word list, in order, so repeated words are allowed.
struct Case {
  const char* what;
  std::string text;
  std::vector<std::pair<std::string, std::uint32_t>> expected;  // word, count
};

TEST(WordCounter, CountsEveryWordOfTheListInOnePass) {
  // Worked counts: "aaaa" holds "aa" at starts 0, 1 and 2, giving 3. Three hundred x in 998 x fit
  // at 998 − 300 + 1 = 699 starts. In " network internet net", "t" occurs once in network, twice
  // in internet and once in net, giving 4.
  const std::vector<Case> cases = {
      {"hyphen and full stop already turned into blanks",
       searched_text(" Input output analysis "),
       {{"put", 2}, {"Input", 1}, {"input", 0}, {" out", 1}, {"Input-output", 0},
        {"analysis", 1}, {" analysis", 1}, {"is", 1}, {"t", 3}}},
      {"overlapping occurrences",
       "aaaa",
       {{"aa", 3}, {"a", 4}, {"aaa", 2}, {"aaaa", 1}, {"aaaaa", 0}}},
      {"one letter filling the whole title",
       searched_text(" " + std::string(998, 'x')),
       {{"x", 998}, {"xx", 997}, {" x", 1}, {std::string(300, 'x'), 699}, {"xy", 0}}},
      {"words that are prefixes and suffixes of each other",
       " network internet net ",
       {{"net", 3}, {" net", 2}, {"network", 1}, {"work", 1}, {"internet", 1}, {"et", 3},
        {"t", 4}, {"rnet", 1}, {"n", 4}}},
      {"bytes above 0x7F; a match may start inside a double-byte character",
       " \xB0\xA1\xB0\xA1 \xC7\xD1\xB1\xB9 ",
       {{"\xB0\xA1", 2}, {"\xA1\xB0", 1}, {"\xA1", 2}, {" \xC7\xD1", 1}, {"\xD1\xB1", 1},
        {"\xFF", 0}}},
      {"control bytes and the ampersand are plain bytes",
       std::string(" a\tb &x \0y ", 11),
       {{"\t", 1}, {"a\tb", 1}, {"&x", 1}, {"&", 1}, {std::string("\0y", 2), 1}, {"\r", 0}}},
      {"equal words each get the count, an empty word none",
       " cell cycle cell ",
       {{"cell", 2}, {"", 0}, {"cell", 2}, {"c", 4}}},
      {"empty text", "", {{"a", 0}, {" ", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> words;
    // Word k is taken from expected[k], so counts[k] lines up with its expected value.
    for (const auto& [word, n] : c.expected) words.push_back(word);
    // Every case also runs with full rows for the root alone, so the steps
    // through the failure links are checked on the same answers.
    for (std::size_t limit : {WordCounter::default_table_limit_bytes, std::size_t{0}}) {
      // With limit 0, table_limit_bytes / row_bytes is 0, and max(1, …) leaves only the root with
      // a full row.
      WordCounter counter(words, limit);
      std::vector<std::uint32_t> counts = count_all(counter, c.text);
      for (std::size_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(counts[k], c.expected[k].second) << "word '" << words[k] << "' limit " << limit;
    }
  }
}

TEST(WordCounter, AddsToTheCountsAndReportsEachNewlyCountedWordOnce) {
  WordCounter counter({"ab", "b", "zz", "ba"});
  std::vector<std::uint32_t> counts(4, 0);
  std::vector<std::uint32_t> touched;
  // In "abab", ab ends at positions 1 and 3, b at 1 and 3, and ba at 2; zz never occurs.
  counter.count("abab", counts, &touched);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 2, 0, 1}));
  // Sorted so that the check does not depend on the order in which matches are reported.
  std::sort(touched.begin(), touched.end());
  EXPECT_EQ(touched, (std::vector<std::uint32_t>{0, 1, 3}));

  // Counts already above 0 are added to and not reported again.
  touched.clear();
  // The b in "bzz" raises word 1 from 2 to 3 without reporting it again; zz goes from 0 to 1 and
  // is the only word added to touched.
  counter.count("bzz", counts, &touched);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 3, 1, 1}));
  EXPECT_EQ(touched, (std::vector<std::uint32_t>{2}));
}

TEST(WordCounter, AgreesWithTheNaiveCountOnRandomWordsAndTexts) {
  // A fixed seed, so a failing round repeats exactly.
  std::mt19937 random(20240611);
  const std::vector<std::string> alphabets = {"ab", "abc", " an", "\xB0\xA1 ", "xyz\x80\xFF"};
  for (int round = 0; round < 300; ++round) {
    const std::string& alphabet = alphabets[round % alphabets.size()];
    auto pick = [&](std::size_t length) {
      std::string s;
      for (std::size_t i = 0; i < length; ++i)
        s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
      return s;
    };
    // One to forty words of zero to seven bytes over a small alphabet, so empty words, repeats and
    // words that are prefixes of one another all occur often.
    std::vector<std::string> words(std::uniform_int_distribution<std::size_t>(1, 40)(random));
    for (std::string& word : words) word = pick(std::uniform_int_distribution<std::size_t>(0, 7)(random));
    std::string text = pick(std::uniform_int_distribution<std::size_t>(0, 200)(random));
    // Titles come padded with blanks, which end a word in some lists only.
    if (round % 3 == 0) text += std::string(static_cast<std::size_t>(round % 50), ' ');
    // From the root alone up to every state with a full row.
    std::size_t limit = std::uniform_int_distribution<std::size_t>(0, 4096)(random);
    // Even rounds use the default limit and odd rounds the random one, which with about ten or
    // more classes leaves room for only a few rows or just the root.
    WordCounter counter(words, round % 2 == 0 ? WordCounter::default_table_limit_bytes : limit);
    std::vector<std::uint32_t> counts = count_all(counter, text);
    for (std::size_t k = 0; k < words.size(); ++k)
      ASSERT_EQ(counts[k], naive_count(words[k], text))
          << "round " << round << " word '" << words[k] << "' text '" << text << "'";
  }
}

TEST(WordCounter, LargestWordListKeepsItsTablesWithinTheLimit) {
  // 1024 words of 300 bytes over all 256 byte values: about 300,000 states,
  // far too many for a full row each.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::vector<std::string> words(1024);
  for (std::string& word : words)
    for (int i = 0; i < 300; ++i) word += static_cast<char>(any_byte(random));
  WordCounter counter(words);
  EXPECT_GT(counter.state_count(), 300000u);
  EXPECT_LT(counter.full_row_states(), counter.state_count());
  // The bound is twice the default table limit, leaving room for the sparse tables beside the full
  // rows.
  EXPECT_LT(counter.memory_bytes(), std::size_t{64} << 20);

  // A text made of whole words, pieces of words and noise.
  std::string text;
  // Whole words and random-length prefixes, each followed by one random byte, are added until the
  // text reaches 1000 bytes, so both full matches and partial paths that must fail back are
  // exercised.
  while (text.size() < 1000) {
    const std::string& word = words[random() % words.size()];
    text += random() % 2 ? word.substr(0, random() % 300) : word;
    text += static_cast<char>(any_byte(random));
  }
  std::vector<std::uint32_t> counts = count_all(counter, text);
  for (std::size_t k = 0; k < words.size(); ++k)
    ASSERT_EQ(counts[k], naive_count(words[k], text)) << "word " << k;
}

TEST(WordCounter, OrdinaryWordListHasAFullRowForEveryState) {
  std::vector<std::string> words = {" cell", "cycle", "growth", " net", "network", "analysis"};
  WordCounter counter(words);
  // A handful of short words gives few states, all of which fit in full rows under the default
  // limit.
  EXPECT_EQ(counter.full_row_states(), counter.state_count());
}

}  // namespace
}  // namespace vq::pipeline
