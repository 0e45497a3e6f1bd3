#!/usr/bin/env bash
# A longer kill -9 soak of the program on one data folder: KILLS kills (default 400) instead of
# the test's 40. Builds first. Usage: scripts/crash-soak.sh [KILLS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
make build BUILD="$BUILD" >/dev/null
FROTHWICK_CRASH_KILLS="${1:-400}" "$BUILD/tests/crash_tests" --gtest_filter='CrashTest.*'
