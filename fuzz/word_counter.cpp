// Word counting: the one-pass automaton against the plain way, every word
// looked for at every position of the title, on any words and titles.
//
// Case: a byte that picks the automaton's table limit (a small limit leaves
// the deeper states without full rows, the path real word lists rarely
// take), a byte that maps all bytes onto four ("a", "b", a blank and 0xE4)
// so that words inside words and repeats are common, a word count, the
// words each as a length byte and its bytes, and the rest as the title.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pipeline/word_counter.h"

namespace {

// The number of positions at which the text begins with the word; none for
// the empty word.
std::uint32_t occurrences(const std::string& word, const std::string& text) {
  if (word.empty()) return 0;
  std::uint32_t count = 0;
  for (std::size_t p = 0; p + word.size() <= text.size(); ++p)
    if (text.compare(p, word.size(), word) == 0) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vq::fuzz;
  Bytes in(data, size);
  std::uint8_t limit_byte = in.byte();
  std::size_t limit =
      limit_byte & 0x80 ? std::size_t{limit_byte & 0x7Fu} * 16 : vq::pipeline::WordCounter::default_table_limit_bytes;
  bool four_letters = in.byte() & 1;
  auto mapped = [&](std::string text) {
    if (four_letters)
      for (char& c : text) c = "ab \xE4"[static_cast<unsigned char>(c) % 4];
    return text;
  };
  std::size_t word_count = in.byte() % 48;
  std::vector<std::string> words;
  for (std::size_t k = 0; k < word_count; ++k) {
    std::size_t length = in.byte();
    if (four_letters) length %= 12;
    words.push_back(mapped(in.take(length)));
  }
  std::string title = mapped(in.rest());

  vq::pipeline::WordCounter counter(words, limit);
  FUZZ_EXPECT(counter.word_count() == words.size(), "word count");
  std::vector<std::uint32_t> counts(words.size(), 0);
  std::vector<std::uint32_t> touched;
  counter.count(title, counts, &touched);

  std::vector<std::uint32_t> wanted(words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    wanted[k] = occurrences(words[k], title);
    if (counts[k] != wanted[k])
      fail(std::string("word ") + std::to_string(k) + std::string(" ") + shown(words[k]) + std::string(" counted ") + std::to_string(counts[k]) +
           std::string(" times, occurs ") + std::to_string(wanted[k]) + std::string(" times in ") + shown(title) + " (limit " +
           std::to_string(limit) + std::string(", ") + std::to_string(counter.full_row_states()) + " of " +
           std::to_string(counter.state_count()) + " states with full rows)");
  }
  // Every word that was found is reported once as touched, and no other.
  std::vector<bool> seen(words.size(), false);
  for (std::uint32_t k : touched) {
    FUZZ_EXPECT(k < words.size() && wanted[k] > 0, std::string("word ") + std::to_string(k) + " touched but not found");
    FUZZ_EXPECT(!seen[k], std::string("word ") + std::to_string(k) + " touched twice");
    seen[k] = true;
  }
  for (std::size_t k = 0; k < words.size(); ++k)
    FUZZ_EXPECT(seen[k] == (wanted[k] > 0), std::string("word ") + std::to_string(k) + " found but not touched");

  // Counting the title again adds to the counts and touches nothing new.
  touched.clear();
  counter.count(title, counts, &touched);
  FUZZ_EXPECT(touched.empty(), "a second count touched words already counted");
  for (std::size_t k = 0; k < words.size(); ++k)
    FUZZ_EXPECT(counts[k] == 2 * wanted[k], std::string("word ") + std::to_string(k) + " not added to on a second count");
  return 0;
}
