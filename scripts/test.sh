#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Usage: scripts/test.sh [--sanitize]   (build folder: build, or build-sanitize with --sanitize)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize"
  extra=(-DOB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S "$root" -B "$build" -G Ninja -DOB_WERROR=ON "${extra[@]}"
cmake --build "$build"
# Benchmarks are measured on purpose, not in every test run.
ctest --test-dir "$build" --output-on-failure -LE bench -j "$(nproc)"
