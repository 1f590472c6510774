#!/usr/bin/env bash
# Builds and runs the benchmarks (figures, not tests), each in network namespaces of its own: the reply
# benchmark (first answer, CPU under a trickle, bursts from one socket and from 256, big replies: about
# 10 minutes; then the watch soaks, vantrel-discover --watch's resident memory over 10 minutes each of
# 5,000 devices coming and going, the same ones or each coming back as a new one), window idle cost, big
# lists, floods (among them the flood window row: one host answering as 1,000,000 devices, then a real
# device after Refresh) and memory per listed device (build/bin/window_bench memory runs that row alone),
# then the window's watch soaks (the Qt window keeping watch over the same devices for as long, its
# resident memory sampled the same way), then the Windows window's views under Wine (three runs of the
# window driver's 10,000-line test; Wine's timings are not Windows timings), then the plan rows of both
# windows: plan-open (a 10,000-device plan opened over 10,000 lines, goal < 200 ms) and plan-find (the
# slowest find keystroke with it open, goal < 30 ms), fewest and median of 7 runs in-process for Qt and of
# 5 driver runs for Win32 under Wine, and for Win32 every keystroke of those runs too (goal: median <= 15 ms).
#
#   scripts/bench.sh [--runs R] [--minutes M] [N ...]
#                                              everything; R, M (each soak's length, the window's too) and
#                                              N go to the reply benchmark
#   scripts/bench.sh --only ROW [--only ROW]... [--runs R] [--minutes M] [N ...]
#                                              only those rows, after building only what they run; rows:
#                                              first-answer, trickle, burst, burst-senders, big-replies,
#                                              watch-soak, watch-soak-new, via (bench/burst_bench.cpp),
#                                              flood-window (bench/flood_window_row.cpp),
#                                              window-watch-soak and window-watch-soak-new (the window's
#                                              soaks, M minutes each: bench/window_watch_soak_row.cpp),
#                                              and plan-open and plan-find (both run together: window_bench
#                                              plan, then the Wine driver's plan test)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The Windows window's plan rows: the window's own figure for each open ("Open inventory: ... in N ms")
# and the driver's slowest find keystroke, over 5 runs of the Wine test.
wine_plan_rows() {
  local opens=() finds=() keystrokes=() out
  for run in 1 2 3 4 5; do
    out="$("$root/build/bin/wine_window_tests" --gtest_filter=WineWindow.TenThousandPlannedOpenAndAreFound)"
    opens+=("$(sed -n 's/^Open inventory: .* in \([0-9.]*\) ms.*/\1/p' <<<"$out" | head -1)")
    mapfile -t run_keystrokes < <(sed -n 's/.*plan find keystroke .*: \([0-9.]*\) ms.*/\1/p' <<<"$out")
    keystrokes+=("${run_keystrokes[@]}")
    finds+=("$(printf '%s\n' "${run_keystrokes[@]}" | sort -g | tail -1)")
  done
  summary() { printf '%s\n' "$@" | grep . | sort -g | awk '{v[NR]=$1} END {if (NR) printf "fewest %.1f ms, median %.1f ms (%d runs)", v[1], v[int((NR+1)/2)], NR; else printf "no figures"}'; }
  echo "plan-open (Win32 under Wine): a 10,000-device plan over 10,000 lines: $(summary "${opens[@]}") (goal < 200)"
  echo "plan-find (Win32 under Wine): slowest find keystroke over 11,000 lines: $(summary "${finds[@]}") (goal < 30)"
  echo "plan-find (Win32 under Wine): every find keystroke over 11,000 lines: $(summary "${keystrokes[@]}" | sed 's/ runs)/ keystrokes)/') (goal: median <= 15)"
}

# The soaks' length in minutes: --minutes M among the arguments, or 10.
soak_minutes() {
  local minutes=10
  while (($#)); do
    if [[ $1 == --minutes && -n ${2:-} ]]; then
      minutes=$2
      shift
    fi
    shift
  done
  echo "$minutes"
}

if [[ " $* " == *" --only "* ]]; then
  "$root/scripts/setup.sh" >/dev/null
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON >/dev/null
  # The flood window row is the window benchmark's; every other row is the reply benchmark's.
  reply_args=()
  flood_window=false
  plan=false
  window_soaks=()
  while (($#)); do
    if [[ $1 == --only && ${2:-} == flood-window ]]; then
      flood_window=true
      shift 2
    elif [[ $1 == --only && (${2:-} == window-watch-soak || ${2:-} == window-watch-soak-new) ]]; then
      window_soaks+=("$2")
      shift 2
    elif [[ $1 == --only && (${2:-} == plan-open || ${2:-} == plan-find) ]]; then
      plan=true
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
  for row in "${window_soaks[@]}"; do
    cmake --build "$root/build" --target window_bench >/dev/null
    "$root/build/bin/window_bench" "$row" --minutes "$(soak_minutes "${reply_args[@]}")"
  done
  if [[ $plan == true ]]; then
    cmake --build "$root/build" --target window_bench >/dev/null
    "$root/build/bin/window_bench" plan
    (cd "$root" && cmake --preset windows -DVANTREL_BUILD_TESTS=ON >/dev/null && cmake --build build-windows >/dev/null)
    cmake -S "$root" -B "$root/build" -DVANTREL_WINDOWS_BIN_DIR="$root/build-windows/bin" >/dev/null
    cmake --build "$root/build" --target wine_window_tests >/dev/null
    wine_plan_rows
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
"$root/build/bin/window_bench" window-watch-soak --minutes "$(soak_minutes "$@")"
"$root/build/bin/window_bench" window-watch-soak-new --minutes "$(soak_minutes "$@")"

(cd "$root" && cmake --preset windows -DVANTREL_BUILD_TESTS=ON >/dev/null && cmake --build build-windows >/dev/null)
cmake -S "$root" -B "$root/build" -DVANTREL_WINDOWS_BIN_DIR="$root/build-windows/bin" >/dev/null
cmake --build "$root/build" >/dev/null
for run in 1 2 3; do
  "$root/build/bin/wine_window_tests" --gtest_filter=WineWindow.TenThousandAreFoundAndSorted |
    sed -n 's/^window_driver: \(sort by .*\|re-filter .*\)$/views of the Windows window under Wine, run '"$run"': \1/p'
done
wine_plan_rows
