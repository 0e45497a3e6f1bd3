#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) in build-fuzz/, replays each seed corpus and
# fuzzes each target for SECONDS_PER_TARGET seconds (default 20), printing the executions.
# A longer run is the same command with a larger figure:  SECONDS_PER_TARGET=3600 scripts/fuzz.sh
# One target only:  scripts/fuzz.sh record_reader
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/ (the seeds in the repository stay
# as they are); a crash leaves its input in build-fuzz/ as crash-<hash>.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build-fuzz}"
SECONDS_PER_TARGET="${SECONDS_PER_TARGET:-20}"
JOBS="${JOBS:-6}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DFROTHWICK_SANITIZE=ON -DFROTHWICK_FUZZ=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/corpus/*/; do targets+=("$(basename "$f")"); done
fi

export FROTHWICK_FUZZ_SCRATCH="$PWD/$BUILD/scratch"
trap 'rm -rf "$FROTHWICK_FUZZ_SCRATCH"' EXIT
total=0
for t in "${targets[@]}"; do
  seeds="tests/fuzz/corpus/$t"
  found="$BUILD/corpus/$t"
  mkdir -p "$found"
  log="$BUILD/fuzz-$t.log"
  # Replay the seeds, then fuzz from them (the seeds folder is only read: new inputs go to $found).
  "$BUILD/tests/fuzz/fuzz_$t" -runs=0 "$seeds" >"$log.replay" 2>&1 || { cat "$log.replay"; exit 1; }
  "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix="$BUILD/" "$found" "$seeds" >"$log" 2>&1 || { tail -50 "$log"; exit 1; }
  runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
  total=$((total + runs))
  echo "fuzz $t: ${SECONDS_PER_TARGET}s, executions: $runs"
done
echo "fuzz executions in total: $total"
