// Counting every word of the list in a title, all words in one pass.
//
// The occurrence matrix needs, for each title and each word, the number of
// positions at which the title's text begins with the word's bytes.  Searching
// the title once per word would be 1024 scans of 1000 bytes per title; instead
// the words become one Aho–Corasick automaton, built once, and every title is
// read once, byte by byte.
//
// The automaton's states are numbered breadth-first, so shallow states come
// first.  Bytes that occur in no word share one input class, every other byte
// has a class of its own.  The first states get a full transition row over the
// classes (a DFA step is one table load); when the word list is so large and so
// varied that full rows for every state would not fit the table limit, the
// deeper states keep only their trie children and a failure link, and a step
// from them follows failure links until it finds a child or reaches a state
// with a full row.  Ordinary word lists fit entirely in full rows.
//
// A state "reports" when the text read so far ends with some word: either the
// state itself spells a word, or its chain of failure links reaches one that
// does.  Each reporting state links straight to the next word-spelling state
// down its failure chain, so the matches at a position cost one step each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq::pipeline {

class WordCounter {
 public:
  // The default limit on the full transition rows: far above what a real word
  // list needs, while the worst list (1024 words of 300 bytes over all 256 byte
  // values) stays at a few tens of MB in all.
  static constexpr std::size_t default_table_limit_bytes = std::size_t{32} << 20;

  // Word k is words[k], matched byte for byte: leading blanks, high bytes and
  // control bytes all count.  An empty word never matches.  Two equal words
  // each get their own count.
  explicit WordCounter(const std::vector<std::string>& words,
                       std::size_t table_limit_bytes = default_table_limit_bytes);

  // Adds to counts[k] the number of positions at which text begins with word k,
  // overlapping occurrences included.  counts must hold at least word_count()
  // entries.  When touched is given, every k whose count goes from 0 to above 0
  // here is appended to it, once, so a caller that clears only those entries
  // can keep counts sparse across titles.
  void count(std::string_view text, std::vector<std::uint32_t>& counts,
             std::vector<std::uint32_t>* touched) const;

  std::size_t word_count() const { return word_count_; }
  // The number of automaton states (the root and one per distinct non-empty
  // prefix of the words), and how many of them have a full transition row.
  std::size_t state_count() const { return fail_.size(); }
  std::size_t full_row_states() const { return full_rows_; }
  // Bytes held by the automaton's tables.
  std::size_t memory_bytes() const;

 private:
  static constexpr std::uint32_t none = UINT32_MAX;

  // A step's result is an entry: the state's key shifted left by one, with
  // bit 0 set when the state reports.  The key of a state with a full row is
  // where that row starts in table_, so a step is one load and one add; the
  // keys of the other states follow on from the end of table_.  Keeping the
  // flag in the entry spares the hot loop a second load per byte.
  std::uint32_t entry_of(std::uint32_t state) const;
  // The child of state reached by byte, or none.
  std::uint32_t child(std::uint32_t state, unsigned char byte) const;
  std::uint32_t state_of_key(std::uint32_t key) const;
  std::uint32_t step_from_sparse(std::uint32_t state, unsigned char byte) const;
  void report(std::uint32_t state, std::vector<std::uint32_t>& counts,
              std::vector<std::uint32_t>* touched) const;

  std::size_t word_count_ = 0;
  std::size_t classes_ = 1;
  std::size_t full_rows_ = 0;
  std::uint32_t table_keys_ = 0;  // full_rows_ × classes_
  std::uint8_t class_of_[256] = {};
  // The bytes some word ends with.
  bool ends_word_[256] = {};
  // Full rows: full_rows_ × classes_ step results.
  std::vector<std::uint32_t> table_;
  // Per state, breadth-first numbering.  The children of state s are the
  // states child_begin_[s] to child_begin_[s + 1] - 1, in byte order, and the
  // byte that leads into state t is in_byte_[t].
  std::vector<std::uint32_t> child_begin_;
  std::vector<std::uint8_t> in_byte_;
  std::vector<std::uint32_t> fail_;
  // The nearest state down the failure chain (the state itself excluded) that
  // spells a word, or none.
  std::vector<std::uint32_t> next_word_state_;
  // The words that state s spells: word_ids_[word_begin_[s]] up to
  // word_ids_[word_begin_[s + 1]]; more than one only for equal words.
  std::vector<std::uint32_t> word_begin_;
  std::vector<std::uint32_t> word_ids_;
};

}  // namespace vq::pipeline
