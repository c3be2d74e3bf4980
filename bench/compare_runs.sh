#!/usr/bin/env bash
# Compares, byte for byte, the files two kept benchmark runs left (run_scale.py
# --keep): every file of every run-* directory of the first scratch directory
# against the same file of the second.  Exit 0 when all agree.
set -uo pipefail
a=${1:?first scratch directory}
b=${2:?second scratch directory}
status=0
for run in "$a"/run-*; do
  name=$(basename "$run")
  [ -d "$b/$name" ] || continue
  diff <(cd "$run" && ls) <(cd "$b/$name" && ls) >/dev/null || { echo "$name: different files"; status=1; }
  for f in "$run"/*; do
    cmp -s "$f" "$b/$name/$(basename "$f")" || { echo "$name/$(basename "$f") differs"; status=1; }
  done
  echo "$name: $(ls "$run" | wc -l) files compared"
done
exit $status
