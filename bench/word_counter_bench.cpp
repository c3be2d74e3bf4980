// How long counting 1024 words takes per title, and what the automaton costs
// to build and hold.  Words and titles are made up from a fixed seed: words of
// 3 to 15 letters, a quarter of them with a leading blank, and titles of
// English-like text (a mix of listed words and other words) filling the whole
// 1000 bytes, or a realistic 60 to 200 bytes padded with blanks.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline/word_counter.h"

namespace {

using vq::pipeline::WordCounter;

constexpr std::size_t word_total = 1024;
constexpr std::size_t title_total = 10'000;
constexpr std::size_t searched_bytes = 1000;

// Letters roughly in English proportions.
const std::string letter_pool =
    "eeeeeeeeeeeettttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrr"
    "dddddllllluuuccccmmmwwffggyyppbbvkjxqz";

std::string made_up_word(std::mt19937& random, std::size_t min_length, std::size_t max_length) {
  std::size_t length = std::uniform_int_distribution<std::size_t>(min_length, max_length)(random);
  std::string word;
  for (std::size_t i = 0; i < length; ++i)
    word += letter_pool[random() % letter_pool.size()];
  if (random() % 8 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::vector<std::string> realistic_words() {
  std::mt19937 random(1);
  std::vector<std::string> words;
  while (words.size() < word_total) {
    std::string word = made_up_word(random, 3, 15);
    if (random() % 4 == 0) word = " " + word;
    words.push_back(word);
  }
  return words;
}

// The largest list the job can be given: 1024 words of 300 bytes over every
// byte value, which shares almost no prefixes.
std::vector<std::string> worst_words() {
  std::mt19937 random(2);
  std::vector<std::string> words(word_total);
  for (std::string& word : words)
    for (int i = 0; i < 300; ++i) word += static_cast<char>(random() & 0xFF);
  return words;
}

// Titles as the counter sees them: a blank, the words separated by blanks,
// blanks up to 1000 bytes.  About one word in five is from the list.
std::vector<std::string> titles(const std::vector<std::string>& words, std::size_t text_bytes) {
  std::mt19937 random(3);
  std::vector<std::string> result;
  result.reserve(title_total);
  for (std::size_t t = 0; t < title_total; ++t) {
    std::size_t length = text_bytes != 0
                             ? text_bytes
                             : std::uniform_int_distribution<std::size_t>(60, 200)(random);
    std::string title = " ";
    while (title.size() < length) {
      if (random() % 5 == 0) {
        const std::string& word = words[random() % words.size()];
        title += word[0] == ' ' ? word.substr(1) : word;
      } else {
        title += made_up_word(random, 1, 10);
      }
      title += ' ';
    }
    title.resize(searched_bytes - 1, ' ');
    title += ' ';
    result.push_back(std::move(title));
  }
  return result;
}

void count_titles(benchmark::State& state, const WordCounter& counter,
                  const std::vector<std::string>& texts) {
  std::vector<std::uint32_t> counts(counter.word_count(), 0);
  std::vector<std::uint32_t> touched;
  std::uint64_t matched = 0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // Clear only what the title touched, as the occurrence matrix does.
      counter.count(text, counts, &touched);
      for (std::uint32_t k : touched) {
        matched += counts[k];
        counts[k] = 0;
      }
      touched.clear();
    }
  }
  benchmark::DoNotOptimize(matched);
  const double n = static_cast<double>(texts.size());
  using benchmark::Counter;
  state.counters["per_title"] =
      Counter(n, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["per_100k_titles"] =
      Counter(n / 100'000, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["matches_per_title"] =
      Counter(static_cast<double>(matched) / n, Counter::kAvgIterations);
}

void BM_CountFullTitles(benchmark::State& state) {
  static const std::vector<std::string> words = realistic_words();
  static const WordCounter counter(words);
  static const std::vector<std::string> texts = titles(words, searched_bytes);
  count_titles(state, counter, texts);
}
BENCHMARK(BM_CountFullTitles)->Unit(benchmark::kMillisecond);

void BM_CountPaddedTitles(benchmark::State& state) {
  static const std::vector<std::string> words = realistic_words();
  static const WordCounter counter(words);
  static const std::vector<std::string> texts = titles(words, 0);
  count_titles(state, counter, texts);
}
BENCHMARK(BM_CountPaddedTitles)->Unit(benchmark::kMillisecond);

void BM_CountWorstWordList(benchmark::State& state) {
  static const std::vector<std::string> words = worst_words();
  static const WordCounter counter(words);
  // Random bytes with whole words spliced in, so the deep states are walked.
  static const std::vector<std::string> texts = [] {
    std::mt19937 random(4);
    std::vector<std::string> result(title_total);
    for (std::string& text : result) {
      while (text.size() < searched_bytes) {
        if (random() % 4 == 0) text += words[random() % words.size()];
        text += static_cast<char>(random() & 0xFF);
      }
      text.resize(searched_bytes);
    }
    return result;
  }();
  count_titles(state, counter, texts);
}
BENCHMARK(BM_CountWorstWordList)->Unit(benchmark::kMillisecond);

void build(benchmark::State& state, const std::vector<std::string>& words) {
  std::size_t memory = 0, states = 0, full_rows = 0;
  for (auto _ : state) {
    WordCounter counter(words);
    memory = counter.memory_bytes();
    states = counter.state_count();
    full_rows = counter.full_row_states();
    benchmark::DoNotOptimize(memory);
  }
  state.counters["memory_MB"] = static_cast<double>(memory) / (1 << 20);
  state.counters["states"] = static_cast<double>(states);
  state.counters["full_rows"] = static_cast<double>(full_rows);
}

void BM_BuildRealistic(benchmark::State& state) { build(state, realistic_words()); }
BENCHMARK(BM_BuildRealistic)->Unit(benchmark::kMillisecond);

void BM_BuildWorst(benchmark::State& state) { build(state, worst_words()); }
BENCHMARK(BM_BuildWorst)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
