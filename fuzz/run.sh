#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and fuzzes each
# for a bounded time, starting from its seed corpus in fuzz/corpus/<target>/.
# Usage: fuzz/run.sh [seconds] [target ...]   (60 seconds by default)
# The whole-run target (whole_run) gets a sixth of the time, the unit targets
# share the rest; with targets named, they share it all.
# A case that crashes, hangs or gives a wrong result stops that target with
# its problems on stderr; the input is kept in build-fuzz/ as
# <target>-crash-* or <target>-timeout-*: add it to fuzz/corpus/<target>/
# (the unit tests replay every file there) once its cause is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=build-fuzz
units=(text_import title_normalisation word_counter number_text index_file table_open cosine labels)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(whole_run "${units[@]}")

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVQ_FUZZ=ON -DVQ_BENCH=OFF -DVQ_WERROR=ON >/dev/null
binary() { if [ "$1" = whole_run ]; then echo vq_fuzz; else echo "fuzz_$1"; fi; }
build=()
for target in "${targets[@]}"; do build+=("$(binary "$target")"); done
cmake --build "$dir" --target "${build[@]}"

# The whole run is slow per case: it gets its sixth whatever else runs.
share() {
  local count=${#targets[@]}
  if [ "$count" -gt 1 ] && [ "${targets[0]}" = whole_run ]; then
    if [ "$1" = whole_run ]; then echo $((seconds / 6)); else echo $(((seconds - seconds / 6) / (count - 1))); fi
  else
    echo $((seconds / count))
  fi
}

# New inputs go to a corpus of their own; the committed seeds stay as they are.
# The targets' scratch files go there too (in memory where there is room).
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
status=0
summary=""
for target in "${targets[@]}"; do
  time=$(share "$target")
  [ "$time" -ge 1 ] || time=1
  mkdir -p "$work/$target"
  echo "== $target: ${time} s"
  # The table layer keeps caches across calls (parsed headers, parked file
  # descriptors), which libFuzzer's leak check per input would take for
  # leaks and scan for at every run; the check at exit still runs.
  if [ "$target" = whole_run ]; then
    limits=(-timeout=60 -rss_limit_mb=2560)
  else
    limits=(-timeout=10 -rss_limit_mb=2048 -detect_leaks=0)
  fi
  set +e
  "$dir/fuzz/$(binary "$target")" -max_total_time="$time" "${limits[@]}" -print_final_stats=1 \
    -artifact_prefix="$PWD/$dir/$target-" "$work/$target" "$PWD/fuzz/corpus/$target" 2>"$work/$target.log"
  result=$?
  set -e
  tail -n 40 "$work/$target.log" | grep -v '^#' >&2 || true
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || echo 0)
  summary+=$(printf '%-22s %10s runs %8s a second%s' "$target" "$runs" "$rate" "$([ $result -ne 0 ] && echo '   FAILED')")$'\n'
  [ $result -eq 0 ] || status=1
done
printf '\n%s' "$summary"
exit $status
