// The whole co-occurrence product for 1024 words and 100,000 titles, each
// title holding 5 to 30 words.  Words are drawn Zipf-like (word k with weight
// 1/(k+1)), as in real titles where a few words are everywhere; a uniform draw
// shows the cost when the touched cells spread over the whole matrix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pipeline/cooccurrence_product.h"

namespace {

using vq::pipeline::CooccurrenceProduct;
using Title = std::vector<CooccurrenceProduct::WordCount>;

constexpr std::size_t word_total = 1024;
constexpr std::size_t title_total = 100'000;

std::vector<Title> make_titles(bool zipf, std::size_t min_words, std::size_t max_words,
                               std::size_t count) {
  std::mt19937 random(5);
  std::vector<double> weights(word_total, 1.0);
  if (zipf)
    for (std::size_t k = 0; k < word_total; ++k) weights[k] = 1.0 / static_cast<double>(k + 1);
  std::discrete_distribution<std::uint32_t> pick_word(weights.begin(), weights.end());
  std::vector<Title> titles(count);
  std::vector<std::uint32_t> seen(word_total, 0);
  for (std::size_t t = 0; t < count; ++t) {
    std::size_t wanted = std::uniform_int_distribution<std::size_t>(min_words, max_words)(random);
    Title& title = titles[t];
    while (title.size() < wanted) {
      std::uint32_t word = pick_word(random);
      if (seen[word] == t + 1) continue;
      seen[word] = static_cast<std::uint32_t>(t + 1);
      // Mostly once, now and then twice or three times.
      std::uint32_t n = random() % 10 == 0 ? 2 + random() % 2 : 1;
      title.emplace_back(word, n);
    }
  }
  return titles;
}

void run(benchmark::State& state, const std::vector<Title>& titles) {
  std::size_t pairs = 0;
  for (const Title& title : titles) pairs += title.size() * (title.size() + 1) / 2;
  for (auto _ : state) {
    CooccurrenceProduct product(word_total);
    for (const Title& title : titles) product.add_title(title);
    benchmark::DoNotOptimize(product.co(0, 1));
  }
  state.counters["titles"] = static_cast<double>(titles.size());
  state.counters["pairs_per_title"] = static_cast<double>(pairs) / static_cast<double>(titles.size());
  state.counters["per_pair"] = benchmark::Counter(
      static_cast<double>(pairs),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ZipfTitles(benchmark::State& state) {
  static const std::vector<Title> titles = make_titles(true, 5, 30, title_total);
  run(state, titles);
}
BENCHMARK(BM_ZipfTitles)->Unit(benchmark::kMillisecond);

void BM_UniformTitles(benchmark::State& state) {
  static const std::vector<Title> titles = make_titles(false, 5, 30, title_total);
  run(state, titles);
}
BENCHMARK(BM_UniformTitles)->Unit(benchmark::kMillisecond);

// Few titles that each hold most of the words: the dense end.
void BM_DenseTitles(benchmark::State& state) {
  static const std::vector<Title> titles = make_titles(false, 500, 1000, 1000);
  run(state, titles);
}
BENCHMARK(BM_DenseTitles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
