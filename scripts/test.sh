#!/usr/bin/env bash
# Builds vq and runs all tests, installing the Debian packages they need first.  Usage: scripts/test.sh [build-dir]
# Warnings are errors in this build.  VQ_SANITIZE=ON builds with AddressSanitizer and
# UndefinedBehaviorSanitizer; VQ_BUILD_TYPE picks the configuration (Release, say; RelWithDebInfo
# by default); CXX=clang++ builds with clang (in a build directory of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
./scripts/install-deps.sh cmake g++ ninja-build libgtest-dev libncurses-dev libbenchmark-dev python3 python3-pyte
options=(-DVQ_WERROR=ON -DVQ_SANITIZE="${VQ_SANITIZE:-OFF}")
[ -n "${VQ_BUILD_TYPE:-}" ] && options+=(-DCMAKE_BUILD_TYPE="$VQ_BUILD_TYPE")
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
