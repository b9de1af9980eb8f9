#!/usr/bin/env bash
# What an open question box costs: two copies of the program side by side
# under Xvfb, over the same seconds. One talks to a UDP port where nobody
# answers (idle); the other talks to a simulated TZV2000, which answers its
# announcement, so the connection question opens and stays open. Prints the
# CPU each used (utime + stime from /proc/PID/stat) and the difference.
#
# Usage: bench/question_cpu.sh PROGRAM TZVCTL [SECONDS]   (default 30 s)
# Runs as root: each copy gets its own /var/tmp (where the program's
# one-instance lock lives), so the two do not hand over to each other.
set -u
app="$1" tzvctl="$2" seconds="${3:-30}"
source "$(dirname "$0")/../tests/xvfb_common.sh"

idle_port=$(( 40000 + RANDOM % 10000 ))
peer_port=$(( 50000 + RANDOM % 10000 ))
"$tzvctl" simulate $peer_port TZV2000 2> "$work/sim.log" & started="$!"

alone() { # runs the program with its own /var/tmp
  exec unshare -m bash -c 'mount -t tmpfs tmpfs /var/tmp && exec "$0"' "$app"
}
TZV_DEVICE="udp:127.0.0.1:$idle_port" alone > "$work/idle.log" 2>&1 & idle=$!
TZV_DEVICE="udp:127.0.0.1:$peer_port" alone > "$work/asking.log" 2>&1 & asking=$!
started="$started $idle $asking"

waitfor 'xdotool search --name "amplifier connected" > /dev/null' \
  || { echo "no connection question"; cat "$work/asking.log"; exit 1; }
waitfor '[ $(xdotool search --name "TZV Controller \[" | wc -l) -ge 2 ]' || { echo "the two windows did not open"; exit 1; }
for p in $idle $asking; do
  [ "$(cat /proc/$p/comm)" = "$(basename "$app" | cut -c1-15)" ] || { echo "process $p is not the program"; exit 1; }
done
sleep 3 # both settled: windows drawn, the question box shown

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
i0=$(ticks $idle); a0=$(ticks $asking)
sleep "$seconds"
i1=$(ticks $idle); a1=$(ticks $asking)
xdotool search --name "amplifier connected" > /dev/null || { echo "the question closed meanwhile"; exit 1; }

hz=$(getconf CLK_TCK)
percent() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
idle_pct=$(percent $((i1 - i0))) asking_pct=$(percent $((a1 - a0)))
echo "over $seconds s, in % of one core:"
echo "  idle (no peer):          $idle_pct"
echo "  connection question open: $asking_pct"
awk -v a="$asking_pct" -v i="$idle_pct" 'BEGIN { printf "  difference:               %+.2f points\n", a - i }'
