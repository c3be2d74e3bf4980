#!/usr/bin/env bash
# Builds vq and runs it on the bundled example in a fresh scratch directory.
# vq is interactive: answer its prompts in this terminal (Enter takes words.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" cmake g++ ninja-build libgtest-dev libncurses-dev libbenchmark-dev
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target vq
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vq-example.XXXXXX")"
cp "$root/example/text.txt" "$root/example/words.txt" "$scratch/"
cd "$scratch"
status=0
"$root/build/vq" || status=$?
echo "vq ended with exit code $status; its files are in $scratch"
ls -l "$scratch"
exit "$status"
