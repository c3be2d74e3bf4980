// The table layer under the job's heaviest write patterns, against the time
// to write the same final bytes once in large blocks.
//
//   appends:     100,000 records, each an append and three replacements, one close
//   cell writes: 1,024 × 1,024 N 10 6 cells, each followed by a go-to of the
//                record that is already current (the co-occurrence pattern)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/run_error.h"
#include "testing/scratch_dir.h"
#include "worktables/create.h"
#include "worktables/workspace.h"

namespace {

// Answers every table error with abort rather than letting the run go on.
struct AbortOnError : vq::ErrorHandler {
  vq::ErrorAnswer on_error(const vq::RunError&) override { return vq::ErrorAnswer::abort; }
};

// Writes the given count of blanks in 1 MiB blocks, the last one shortened: 101,500,129 bytes are
// 96 full blocks and one of 836,833.
void write_once(const std::string& name, std::size_t bytes) {
  std::string block(1 << 20, ' ');
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t done = 0; done < bytes; done += block.size())
    if (::write(fd, block.data(), std::min(block.size(), bytes - done)) < 0) break;
  ::close(fd);
}

void BM_Appends(benchmark::State& state) {
  vq::testing::ScratchDir dir;
  AbortOnError errors;
  for (auto _ : state) {
    vq::worktables::Workspace ws(errors);
    // Deletes the previous pass's file so that each pass starts from a new table.
    std::filesystem::remove("t.dbf");
    vq::worktables::create_table(ws, "t", {{"vq", "C", 999, 0}, {"varname", "C", 10, 0}, {"nd", "N", 5, 0}});
    ws.use("t");
    auto& t = *ws.current();
    for (int i = 0; i < 100000; ++i) {
      t.append_blank();
      t.replace_text(0, "a title of some length, as titles go in a corpus of this kind");
      t.replace_text(1, "var1");
      t.replace_number(2, i % 1000);
    }
    // Closing inside the loop puts the final write-out in the timed cost.
    ws.close_all();
  }
  // Read after the last pass, which has closed the file.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("t.dbf"));
}
BENCHMARK(BM_Appends)->Unit(benchmark::kMillisecond);

void BM_AppendsFloor(benchmark::State& state) {
  vq::testing::ScratchDir dir;
  // The same size as t.dbf: a 129-byte header (32 × 3 fields + 33) and 100,000 records of 1015
  // bytes (flag + 999 + 10 + 5).
  for (auto _ : state) write_once("floor.bin", 129 + 100000 * 1015);
}
BENCHMARK(BM_AppendsFloor)->Unit(benchmark::kMillisecond);

void BM_CellWrites(benchmark::State& state) {
  vq::testing::ScratchDir dir;
  AbortOnError errors;
  const std::size_t n = 1024;
  std::vector<vq::worktables::FieldEntry> fields;
  for (std::size_t i = 1; i <= n; ++i) fields.push_back({"VAR" + std::to_string(i), "N", 10, 6});
  for (auto _ : state) {
    vq::worktables::Workspace ws(errors);
    std::filesystem::remove("cosine.dbf");
    vq::worktables::create_table(ws, "cosine", fields);
    ws.use("cosine");
    auto& t = *ws.current();
    // All 1,024 rows are appended first, so every cell write below lands on an existing record.
    for (std::size_t r = 0; r < n; ++r) t.append_blank();
    t.go_top();
    for (std::uint32_t r = 1; r <= n; ++r)
      for (std::size_t c = 0; c < n; ++c) {
        t.go_to(r);
        // Values lie in 0 to about 0.606 (6/7 × 0.70710678), so each fits N 10 6; r = 1, c = 0
        // gives 0.101015.
        t.replace_number(c, 0.70710678 * static_cast<double>((r + c) % 7) / 7.0);
      }
    ws.close_all();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("cosine.dbf"));
}
BENCHMARK(BM_CellWrites)->Unit(benchmark::kMillisecond);

void BM_CellWritesFloor(benchmark::State& state) {
  vq::testing::ScratchDir dir;
  // 32,801 = 32 × 1024 + 33 header bytes, plus 1024 records of 10,241 bytes (flag + 1024 × 10),
  // the same size as cosine.dbf.
  for (auto _ : state) write_once("floor.bin", 32801 + 1024 * 10241);
}
BENCHMARK(BM_CellWritesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
