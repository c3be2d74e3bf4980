// The word index build over many 300-byte keys: the sort and the one pass
// that writes the pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "worktables/index_file.h"

namespace {

using vq::IgnoreErrors;

void BM_CreateWordIndex(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::mt19937 random(42);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<std::string> words(count);
  for (std::string& word : words) {
    // Each key is 300 bytes: four 'w's, eight random lowercase letters, then blanks.
    word.assign(300, ' ');
    // Shared prefixes make the comparisons look past the first bytes.
    for (std::size_t i = 0; i < 12; ++i) word[i] = i < 4 ? 'w' : static_cast<char>(letter(random));
  }
  // The words are made once, outside the timed loop; only building the key list and the index is
  // timed.
  char pattern[] = "/tmp/vq_index_bench_XXXXXX";
  // mkdtemp fills in the X's in place, so pattern names the directory from here on.
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = std::string(pattern) + "/word.idx";
  IgnoreErrors errors;
  for (auto _ : state) {
    // The list is rebuilt every pass because create() takes it by move; record numbers run from 1.
    std::vector<vq::worktables::IndexKey> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) entries.push_back({static_cast<std::uint32_t>(i + 1), words[i]});
    auto index = vq::worktables::IndexFile::create(path, "word", 300, "words.dbf", std::move(entries), 1, errors);
    benchmark::DoNotOptimize(index);
  }
  // Items are keys, so the reported rate is keys indexed per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_CreateWordIndex)->Arg(1024)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
