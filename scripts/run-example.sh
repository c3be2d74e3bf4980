#!/usr/bin/env bash
# Builds vq and runs it on the bundled example in a fresh scratch directory.
# vq is interactive: answer its prompts in this terminal (Enter takes words.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null || ! dpkg -s libncurses-dev >/dev/null 2>&1; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq cmake g++ ninja-build libgtest-dev libncurses-dev libbenchmark-dev
fi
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
