#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time.
# Usage: scripts/fuzz.sh [SECONDS per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/install-deps.sh"
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DOB_FUZZ=ON -DOB_TESTS=ON >/dev/null
for dir in "$root"/tests/fuzz/*/; do
  name=$(basename "$dir")
  target="${name}_fuzz"
  cmake --build "$build" --target "$target"
  corpus="$build/corpus-$name"
  mkdir -p "$corpus"
  dict=()
  [ -f "$dir/$name.dict" ] && dict=(-dict="$dir/$name.dict")
  echo "fuzz: $target for ${seconds}s"
  "$build/tests/fuzz/$name/$target" -max_total_time="$seconds" "${dict[@]}" "$corpus" "$dir/corpus"
done
