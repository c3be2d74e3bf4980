#!/usr/bin/env bash
# Builds vq and runs all tests, installing the Debian packages they need first.  Usage: scripts/test.sh [build-dir]
# VQ_SANITIZE=ON builds with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
./scripts/install-deps.sh cmake g++ ninja-build libgtest-dev libncurses-dev libbenchmark-dev python3 python3-pyte
cmake -S . -B "$dir" -G Ninja -DVQ_SANITIZE="${VQ_SANITIZE:-OFF}" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
