#!/usr/bin/env bash
# The URL module of another revision against the working tree, measured side by side: both are
# built the same way with this tree's benchmark, then run in turn, round after round, so that the
# machine's load falls on both alike. Prints each benchmark's median CPU time and the ratio.
# Usage: tests/bench/url/compare.sh [REVISION (main)] [ROUNDS (10)] [FILTER (BM_TypicalHttps)]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
revision=${1:-main}
rounds=${2:-10}
filter=${3:-BM_TypicalHttps}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/old"
git -C "$root" archive "$revision" src/base | tar -x -C "$scratch/old"

build() {  # source root, output
  c++ -std=c++20 -O2 -DNDEBUG -I"$1/src" -I"$root/tests/support" \
    "$root/tests/bench/url/url_bench.cpp" "$1"/src/base/url*.cpp "$1"/src/base/unicode.cpp \
    -lbenchmark -licuuc -lpthread -o "$2"
}
build "$scratch/old" "$scratch/old.bench"
build "$root" "$scratch/new.bench"

export OB_SHARED_TESTDATA=${OB_SHARED_TESTDATA:-$root/../shared/testdata}
for ((round = 0; round < rounds; ++round)); do
  for side in old new; do
    "$scratch/$side.bench" --benchmark_filter="$filter" --benchmark_min_time=0.2 \
      --benchmark_format=json >"$scratch/$side.$round.json"
  done
done

python3 - "$scratch" "$rounds" "$revision" <<'EOF'
import json, statistics, sys
scratch, rounds, revision = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = {}
for side in ("old", "new"):
    for r in range(rounds):
        with open(f"{scratch}/{side}.{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                times.setdefault(b["name"], {}).setdefault(side, []).append(
                    (b["cpu_time"], b["time_unit"]))
print(f"{'benchmark':48} {revision + ' (median)':>18} {'tree (median)':>16} {'ratio':>7}")
for name, sides in times.items():
    unit = sides["old"][0][1]
    old = statistics.median(t for t, _ in sides["old"])
    new = statistics.median(t for t, _ in sides["new"])
    print(f"{name:48} {old:15.1f} {unit} {new:13.1f} {unit} {old / new:7.2f}")
EOF
