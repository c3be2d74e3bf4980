#!/usr/bin/env bash
# Installs the Debian packages vq's build, tests and fuzzing need, when they
# are missing.  Usage: scripts/install-deps.sh [package ...]  (all by default)
set -euo pipefail
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  packages=(cmake g++ ninja-build libgtest-dev libncurses-dev libbenchmark-dev python3 python3-pyte
            clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
