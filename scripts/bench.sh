#!/usr/bin/env bash
# Builds and runs the benchmarks (figures, not tests), each in network namespaces of its own: the reply
# benchmark (first answer, CPU under a trickle, bursts from one socket and from 256, big replies: about
# 10 minutes), window idle cost, big lists, floods and memory per listed device (build/bin/window_bench
# memory runs that row alone), then the Windows window's views under Wine (three runs of the window
# driver's 10,000-line test; Wine's timings are not Windows timings).
#
#   scripts/bench.sh [--runs R] [N ...]        everything; R and N go to the reply benchmark
#   scripts/bench.sh --only ROW [--only ROW]... [--runs R] [N ...]
#                                              only those rows of the reply benchmark, after building only
#                                              what they run; rows: first-answer, trickle, burst,
#                                              burst-senders, big-replies (bench/burst_bench.cpp)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [[ " $* " == *" --only "* ]]; then
  "$root/scripts/setup.sh" >/dev/null
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON >/dev/null
  cmake --build "$root/build" --target burst_bench >/dev/null
  "$root/scripts/netbed.sh" reap || true
  exec "$root/build/bin/burst_bench" "$@"
fi

"$root/scripts/build.sh" >/dev/null
"$root/scripts/netbed.sh" reap || true
"$root/build/bin/burst_bench" "$@"
"$root/build/bin/window_bench"

(cd "$root" && cmake --preset windows -DVANTREL_BUILD_TESTS=ON >/dev/null && cmake --build build-windows >/dev/null)
cmake -S "$root" -B "$root/build" -DVANTREL_WINDOWS_BIN_DIR="$root/build-windows/bin" >/dev/null
cmake --build "$root/build" >/dev/null
for run in 1 2 3; do
  "$root/build/bin/wine_window_tests" --gtest_filter=WineWindow.TenThousandAreFoundAndSorted |
    sed -n 's/^window_driver: \(sort by .*\|re-filter .*\)$/views of the Windows window under Wine, run '"$run"': \1/p'
done
