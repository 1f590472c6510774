#!/usr/bin/env bash
# Builds and runs the benchmarks (figures, not tests), each in network namespaces of its own: the reply
# benchmark (first answer, CPU under a trickle, bursts from one socket and from 256, big replies: about
# 10 minutes; then the watch soaks, vantrel-discover --watch's resident memory over 10 minutes each of
# 5,000 devices coming and going, the same ones or each coming back as a new one), window idle cost, big
# lists, floods (among them the flood window row: one host answering as 1,000,000 devices, then a real
# device after Refresh) and memory per listed device (build/bin/window_bench memory runs that row alone),
# then the Windows window's views under Wine (three runs of the window driver's 10,000-line test; Wine's
# timings are not Windows timings).
#
#   scripts/bench.sh [--runs R] [--minutes M] [N ...]
#                                              everything; R, M (each soak's length) and N go to the reply
#                                              benchmark
#   scripts/bench.sh --only ROW [--only ROW]... [--runs R] [--minutes M] [N ...]
#                                              only those rows, after building only what they run; rows:
#                                              first-answer, trickle, burst, burst-senders, big-replies,
#                                              watch-soak, watch-soak-new (bench/burst_bench.cpp) and
#                                              flood-window (bench/flood_window_row.cpp)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [[ " $* " == *" --only "* ]]; then
  "$root/scripts/setup.sh" >/dev/null
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON >/dev/null
  # The flood window row is the window benchmark's; every other row is the reply benchmark's.
  reply_args=()
  flood_window=false
  while (($#)); do
    if [[ $1 == --only && ${2:-} == flood-window ]]; then
      flood_window=true
      shift 2
    else
      reply_args+=("$1")
      shift
    fi
  done
  "$root/scripts/netbed.sh" reap || true
  if [[ $flood_window == true ]]; then
    cmake --build "$root/build" --target window_bench >/dev/null
    "$root/build/bin/window_bench" flood-window
  fi
  if [[ " ${reply_args[*]-} " == *" --only "* ]]; then
    cmake --build "$root/build" --target burst_bench >/dev/null
    "$root/build/bin/burst_bench" "${reply_args[@]}"
  fi
  exit 0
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
