#!/usr/bin/env bash
# Runs clang-tidy after .clang-tidy over the program's sources in src/, with the compile commands of a
# build folder that scripts/test.sh has built (generated sources included). Any finding fails it.
# Usage: scripts/tidy.sh [build folder]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$(cd "${1:-$root/build}" && pwd)
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$root/src/" > "$build/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$build/clang-tidy.log" || tail -n 50 "$build/clang-tidy.log"
  exit 1
}
echo "tidy: no findings"
