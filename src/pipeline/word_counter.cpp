#include "pipeline/word_counter.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "common/text.h"

namespace vq::pipeline {

namespace {

// The trie as the words are inserted, before the breadth-first renumbering:
// each node's children form a singly linked list in insertion order.
struct TrieNode {
  std::uint32_t first_child = UINT32_MAX;
  std::uint32_t next_sibling = UINT32_MAX;
  unsigned char byte = 0;
};

template <typename T>
std::size_t held_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

WordCounter::WordCounter(const std::vector<std::string>& words, std::size_t table_limit_bytes)
    : word_count_(words.size()) {
  // Input classes: the bytes that occur in some word, in byte order, and one
  // class shared by all the others, which lead back to the root from anywhere.
  bool present[256] = {};
  std::size_t total_bytes = 0;
  for (const std::string& word : words) {
    for (char c : word) present[static_cast<unsigned char>(c)] = true;
    if (!word.empty()) ends_word_[static_cast<unsigned char>(word.back())] = true;
    total_bytes += word.size();
  }
  assert(total_bytes < (std::size_t{1} << 31) && words.size() < (std::size_t{1} << 31));
  std::size_t present_count = 0;
  for (int b = 0; b < 256; ++b)
    if (present[b]) class_of_[b] = static_cast<std::uint8_t>(present_count++);
  for (int b = 0; b < 256; ++b)
    if (!present[b]) class_of_[b] = static_cast<std::uint8_t>(present_count);
  classes_ = present_count < 256 ? present_count + 1 : 256;

  // The trie.
  std::vector<TrieNode> trie(1);
  trie.reserve(total_bytes + 1);
  std::vector<std::uint32_t> word_node(words.size(), none);
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k].empty()) continue;
    std::uint32_t node = 0;
    for (char c : words[k]) {
      auto byte = static_cast<unsigned char>(c);
      std::uint32_t child = trie[node].first_child;
      while (child != none && trie[child].byte != byte) child = trie[child].next_sibling;
      if (child == none) {
        child = static_cast<std::uint32_t>(trie.size());
        TrieNode added;
        added.next_sibling = trie[node].first_child;
        added.byte = byte;
        trie.push_back(added);
        trie[node].first_child = child;
      }
      node = child;
    }
    word_node[k] = node;
  }

  // Breadth-first renumbering, children in byte order, so that the children
  // of a state are consecutive and shallow states come first.
  const std::size_t states = trie.size();
  std::vector<std::uint32_t> order;
  order.reserve(states);
  order.push_back(0);
  std::vector<std::uint32_t> state_of(states, 0);
  child_begin_.assign(states + 1, 0);
  in_byte_.assign(states, 0);
  std::vector<std::pair<unsigned char, std::uint32_t>> children;
  for (std::size_t s = 0; s < states; ++s) {
    child_begin_[s] = static_cast<std::uint32_t>(order.size());
    children.clear();
    for (std::uint32_t c = trie[order[s]].first_child; c != none; c = trie[c].next_sibling)
      children.emplace_back(trie[c].byte, c);
    std::sort(children.begin(), children.end());
    for (const auto& [byte, node] : children) {
      state_of[node] = static_cast<std::uint32_t>(order.size());
      in_byte_[order.size()] = byte;
      order.push_back(node);
    }
  }
  child_begin_[states] = static_cast<std::uint32_t>(states);
  assert(order.size() == states);

  // The words each state spells.
  word_begin_.assign(states + 1, 0);
  for (std::uint32_t node : word_node)
    if (node != none) ++word_begin_[state_of[node] + 1];
  for (std::size_t s = 0; s < states; ++s) word_begin_[s + 1] += word_begin_[s];
  word_ids_.assign(word_begin_[states], 0);
  {
    std::vector<std::uint32_t> fill(word_begin_.begin(), word_begin_.end() - 1);
    for (std::size_t k = 0; k < words.size(); ++k)
      if (word_node[k] != none) word_ids_[fill[state_of[word_node[k]]]++] = static_cast<std::uint32_t>(k);
  }
  trie = {};
  state_of = {};
  order = {};

  // Failure links, in breadth-first order: the failure state of a child of s
  // is found from the failure state of s, which is already known.
  fail_.assign(states, 0);
  next_word_state_.assign(states, none);
  // The root's children fail to the root, as assigned.
  for (std::size_t s = 1; s < states; ++s) {
    std::uint32_t f = fail_[s];
    next_word_state_[s] = word_begin_[f + 1] > word_begin_[f] ? f : next_word_state_[f];
    for (std::uint32_t t = child_begin_[s]; t < child_begin_[s + 1]; ++t) {
      std::uint32_t x = f;
      std::uint32_t target = none;
      for (;;) {
        target = child(x, in_byte_[t]);
        if (target != none || x == 0) break;
        x = fail_[x];
      }
      fail_[t] = target == none ? 0 : target;
    }
  }

  // Full rows for as many of the shallowest states as the limit allows; the
  // root always has one, so every step ends on a full row at the latest.
  const std::size_t row_bytes = classes_ * sizeof(std::uint32_t);
  // Keys must stay below 2^31 to leave room for the flag.
  const std::size_t key_room = ((std::size_t{1} << 31) - states) / classes_;
  full_rows_ = std::min({states, key_room, std::max<std::size_t>(1, table_limit_bytes / row_bytes)});
  table_keys_ = static_cast<std::uint32_t>(full_rows_ * classes_);
  table_.assign(full_rows_ * classes_, entry_of(0));
  for (std::size_t s = 0; s < full_rows_; ++s) {
    std::uint32_t* row = &table_[s * classes_];
    // A byte with no child goes where the failure state would go with it;
    // that state is shallower, so its row is finished.
    if (s > 0) std::copy_n(&table_[fail_[s] * classes_], classes_, row);
    for (std::uint32_t t = child_begin_[s]; t < child_begin_[s + 1]; ++t)
      row[class_of_[in_byte_[t]]] = entry_of(t);
  }
}

std::uint32_t WordCounter::child(std::uint32_t state, unsigned char byte) const {
  const std::uint8_t* first = in_byte_.data() + child_begin_[state];
  const std::uint8_t* last = in_byte_.data() + child_begin_[state + 1];
  const std::uint8_t* found = std::lower_bound(first, last, byte);
  if (found == last || *found != byte) return none;
  return static_cast<std::uint32_t>(found - in_byte_.data());
}

std::uint32_t WordCounter::entry_of(std::uint32_t state) const {
  bool reports = word_begin_[state + 1] > word_begin_[state] || next_word_state_[state] != none;
  std::uint32_t key = state < full_rows_
                          ? static_cast<std::uint32_t>(state * classes_)
                          : static_cast<std::uint32_t>(table_keys_ + (state - full_rows_));
  return key << 1 | (reports ? 1u : 0u);
}

std::uint32_t WordCounter::state_of_key(std::uint32_t key) const {
  return key < table_keys_ ? static_cast<std::uint32_t>(key / classes_)
                           : static_cast<std::uint32_t>(key - table_keys_ + full_rows_);
}

std::uint32_t WordCounter::step_from_sparse(std::uint32_t state, unsigned char byte) const {
  for (;;) {
    std::uint32_t target = child(state, byte);
    if (target != none) return entry_of(target);
    state = fail_[state];
    if (state < full_rows_) return table_[state * classes_ + class_of_[byte]];
  }
}

void WordCounter::report(std::uint32_t state, std::vector<std::uint32_t>& counts,
                         std::vector<std::uint32_t>* touched) const {
  std::uint32_t w = word_begin_[state + 1] > word_begin_[state] ? state : next_word_state_[state];
  for (; w != none; w = next_word_state_[w]) {
    for (std::uint32_t i = word_begin_[w]; i < word_begin_[w + 1]; ++i) {
      std::uint32_t k = word_ids_[i];
      if (counts[k]++ == 0 && touched != nullptr) touched->push_back(k);
    }
  }
}

void WordCounter::count(std::string_view text, std::vector<std::uint32_t>& counts,
                        std::vector<std::uint32_t>* touched) const {
  assert(counts.size() >= word_count_);
  // No match ends in the text's tail of bytes that end no word (a title's
  // padding blanks, mostly), so the tail is not read: blanks are passed over
  // eight at a time first.
  if (!ends_word_[static_cast<unsigned char>(' ')]) text = trim(text);
  std::size_t end = text.size();
  while (end > 0 && !ends_word_[static_cast<unsigned char>(text[end - 1])]) --end;
  text = text.substr(0, end);
  const std::uint32_t* table = table_.data();
  const std::uint32_t table_keys = table_keys_;
  std::uint32_t entry = 0;  // the root, which reports nothing
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    std::uint32_t key = entry >> 1;
    entry = key < table_keys ? table[key + class_of_[byte]]
                             : step_from_sparse(state_of_key(key), byte);
    if (entry & 1u) report(state_of_key(entry >> 1), counts, touched);
  }
}

std::size_t WordCounter::memory_bytes() const {
  return sizeof(*this) + held_bytes(table_) + held_bytes(child_begin_) + held_bytes(in_byte_) +
         held_bytes(fail_) + held_bytes(next_word_state_) + held_bytes(word_begin_) +
         held_bytes(word_ids_);
}

}  // namespace vq::pipeline
