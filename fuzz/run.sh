#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, ASan, UBSan) and fuzzes whole
# runs for a bounded time, starting from the seed corpus in fuzz/corpus/.
# Usage: fuzz/run.sh [seconds]   (60 by default)
# A case that crashes, hangs or leaves a malformed file stops the run with
# its problems on stderr; the input is kept in build-fuzz/ as crash-* or
# timeout-*: add it to fuzz/corpus/ (the regression tests replay every file
# there) once its cause is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVQ_FUZZ=ON -DVQ_BENCH=OFF >/dev/null
cmake --build "$dir" --target vq_fuzz

# New inputs go to a corpus of their own; the committed seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dir/fuzz/vq_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$PWD/$dir/" "$work" fuzz/corpus
