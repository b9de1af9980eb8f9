#!/usr/bin/env bash
# Runs every window test (CTest label "window") N times, two at a time as
# CTest runs them, while busy loops keep every core of the machine busy, and
# prints one line: "window tests under load: P passed, F failed". The logs
# of failed runs stay in BUILD_DIR/window-tests-under-load/.
#
#   scripts/window-tests-under-load.sh [N] [BUILD_DIR]      (default: 5, build)
set -uo pipefail
runs="${1:-5}"
build="$(cd "${2:-build}" && pwd)"
logs="$build/window-tests-under-load"
rm -rf "$logs"
mkdir -p "$logs"

busy=()
stop_busy() { kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null; }
trap stop_busy EXIT
for _ in $(seq 1 "$(nproc)"); do
  ( while :; do :; done ) & busy+=($!)
done

total=$(ctest --test-dir "$build" -N -L window | sed -n 's/^Total Tests: //p')
[ "${total:-0}" -gt 0 ] || { echo "no window tests in $build"; exit 1; }
passed=0 failed=0
for run in $(seq 1 "$runs"); do
  ctest --test-dir "$build" -L window -j2 --timeout 300 --output-on-failure > "$logs/run-$run.log" 2>&1
  # Every test of the label counts: one that did not pass (failed, timed
  # out, skipped, not run) is a failure.
  p=$(grep -Ec 'Test +#[0-9]+: .* Passed' "$logs/run-$run.log")
  f=$((total - p))
  echo "run $run: $p passed, $f failed$( ((f)) && grep -E 'Test +#[0-9]+: ' "$logs/run-$run.log" | grep -v ' Passed' | sed 's/.*: \([^ ]*\) .*/ \1/' | tr -d '\n')"
  ((f)) || rm -f "$logs/run-$run.log"
  passed=$((passed + p)) failed=$((failed + f))
done
echo "window tests under load: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
