#!/usr/bin/env bash
# The long campaign of the output attacks, not part of ./test.sh: the race
# table (a file of the user's written into the target while import --force,
# fur and snapshot --frames-png --force run, on an ordinary file system, on
# one without atomic exchange (tests/support/no_exchange.cpp preloaded) and
# on a real FUSE mount (bindfs), which has none either)
# and the signal table (every ending signal at every point of a long job of
# each command that writes, over an older output and into new folders),
# each for ROUNDS rounds (default 50), on the
# sanitizer test build in build-test/. Any lost file, leftover temporary or
# sanitizer report fails the run. Each race case prints how often the job
# was refused, replaced the old output, or kept it beside the new one.
set -euo pipefail
cd "$(dirname "$0")"
rounds=${1:-50}
case $rounds in '' | *[!0-9]* | 0) echo "stress.sh: ROUNDS is a whole number above 0, not '$rounds'" >&2; exit 2 ;; esac

scripts/deps.sh test
scripts/configure.sh test
cmake --build --preset test -j "$(nproc)" --target tools_output_race_tests no_exchange
source scripts/sanitizer-env.sh
VELUNDA_STRESS_ROUNDS=$rounds build-test/tools_output_race_tests
