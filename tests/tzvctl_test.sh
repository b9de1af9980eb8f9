#!/usr/bin/env bash
# The command-line tool end to end: preset commands, and push then pull
# through UDP to a virtual amplifier running in another process.
set -u
tzvctl="$1"
work="$(mktemp -d)"
trap 'kill $sim 2>/dev/null; rm -rf "$work"' EXIT
passed=0 failed=0
check() { if eval "$2"; then passed=$((passed+1)); else echo "FAILED: $1"; failed=$((failed+1)); fi; }

"$tzvctl" defaults > "$work/d.tzv"
check "defaults exits 0" '[ $? -eq 0 ]'
check "two BEGIN lines then DUAL" '[ "$(head -3 "$work/d.tzv")" = "$(printf "BEGIN_OSC_DATA\nBEGIN_OSC_DATA\n/ampmode s DUAL")" ]'
check "39 data lines" '[ "$(grep -c "^/" "$work/d.tzv")" -eq 39 ]'
check "ends in END_OSC_DATA without a line end" '[ "$(tail -c 13 "$work/d.tzv" | od -An -c | tr -d " \n")" = "\\nEND_OSC_DATA" ]'
"$tzvctl" format "$work/d.tzv" > "$work/f.tzv"
check "format reproduces defaults byte for byte" 'cmp -s "$work/d.tzv" "$work/f.tzv"'

sed 's#^/channel/1/peq/3 .*#/channel/9/peq/3 sfff PEQ 1k 0 1#' "$work/d.tzv" > "$work/bad.tzv"
out="$("$tzvctl" check "$work/d.tzv" "$work/bad.tzv")"; rc=$?
check "check exit 1 when one fails" '[ $rc -eq 1 ]'
check "check names the good file ok" 'grep -qx "$work/d.tzv: ok" <<<"$out"'
check "check names the bad line" 'grep -q "^$work/bad.tzv: line 6: unknown address" <<<"$out"'
"$tzvctl" format "$work/bad.tzv" > "$work/out" 2> "$work/err"; rc=$?
check "format fails with status 1" '[ $rc -eq 1 ]'
check "format writes nothing on failure" '[ ! -s "$work/out" ] && [ -s "$work/err" ]'
"$tzvctl" frobnicate > /dev/null 2>&1; rc=$?
check "unknown command is status 2" '[ $rc -eq 2 ]'
"$tzvctl" --device bogus info > /dev/null 2>&1; rc=$?
check "bad device is status 2" '[ $rc -eq 2 ]'
check "help" '"$tzvctl" --help | grep -q "usage: tzvctl"'

# Responses as the pages draw them.
sed -e 's#^/channel/1/xover/hp .*#/channel/1/xover/hp sf OFF 20.0#' \
    -e 's#^/channel/1/xover/lp .*#/channel/1/xover/lp sf BUT12 1k00#' \
    -e 's#^/channel/1/xover/gain .*#/channel/1/xover/gain f -2.0#' \
    -e 's#^/channel/2/peq/4 .*#/channel/2/peq/4 sfff PEQ 1k00 +6.0 2.00#' "$work/d.tzv" > "$work/x.tzv"
"$tzvctl" response "$work/x.tzv" > "$work/r.csv"; rc=$?
check "response exits 0" '[ $rc -eq 0 ]'
check "response header" '[ "$(head -1 "$work/r.csv" | cut -d, -f1-7)" = "hz,xover_a_db,xover_b_db,peq_a_db,peq_b_db,total_a_db,total_b_db" ]'
check "241 rows by default" '[ "$(tail -n +2 "$work/r.csv" | wc -l)" -eq 241 ]'
check "log-spaced from 20 Hz to 20 kHz" '[ "$(sed -n 2p "$work/r.csv" | cut -d, -f1)" = 20.000 ] && [ "$(tail -1 "$work/r.csv" | cut -d, -f1)" = 20000.000 ]'
"$tzvctl" response "$work/x.tzv" --hz 1000,20 > "$work/r2.csv"
# A Butterworth low-pass is 3.01 dB down at its cut-off; the gain adds -2 dB.
check "Butterworth -3.01 dB at the cut-off plus the gain" 'awk -F, "NR==2 { exit !(\$2 > -5.02 && \$2 < -5.00) }" "$work/r2.csv"'
check "flat far below the cut-off" 'awk -F, "NR==3 { exit !(\$2 > -2.01 && \$2 < -1.99) }" "$work/r2.csv"'
# A +6 dB peaking band reads +6 dB at its centre, alone and with channel B's crossover.
check "peaking band at its centre" 'awk -F, "NR==2 { exit !(\$5 > 5.99 && \$5 < 6.01 && \$4 > -0.01 && \$4 < 0.01) }" "$work/r2.csv"'
check "total adds the crossover" 'awk -F, "NR==2 { exit !(\$6 > -5.02 && \$6 < -5.0) }" "$work/r2.csv"'
check "--points" '[ "$("$tzvctl" response "$work/x.tzv" --points 5 | wc -l)" -eq 6 ]'
for bad in "--hz 100,abc" "--hz 0" "--hz 60000" "--points 1" "--points x"; do
  "$tzvctl" response "$work/x.tzv" $bad > "$work/out" 2> "$work/err"; rc=$?
  check "response $bad fails with a message and no output" '[ $rc -eq 1 ] && [ ! -s "$work/out" ] && [ -s "$work/err" ]'
done
# The dynamic EQ's level curves: a band-pass at 1 kHz cutting 6 dB above a
# threshold of -30 dB at ratio 2 cuts 0 dB in full; -50 dB lies 32 dB below
# the knee point t = -18 dB and keeps 1 - (1 - 10^(-6/20)) * 10^(-4/20) of it.
sed -e 's#^/channel/1/deq/1/filt .*#/channel/1/deq/1/filt sff BP 1k00 1.00#' \
    -e 's#^/channel/1/deq/1/comp .*#/channel/1/deq/1/comp fff -6.0 -30.0 2.0#' "$work/d.tzv" > "$work/q.tzv"
"$tzvctl" response "$work/q.tzv" --hz 1000 > "$work/q.csv"
col() { awk -F, -v name="$1" 'NR==1 { for (i = 1; i <= NF; i++) if ($i == name) c = i } NR==2 { print $c }' "$work/q.csv"; }
check "24 dynamic-EQ columns at the end" '[ "$(head -1 "$work/q.csv" | cut -d, -f8-14)" = "deq_a1_m50,deq_a1_m40,deq_a1_m30,deq_a1_m20,deq_a1_m10,deq_a1_0,deq_a2_m50" ] && [ "$(head -1 "$work/q.csv" | awk -F, "{ print NF, \$NF }")" = "31 deq_b2_0" ]'
check "worked example: 0 dB curve at -6.0" 'awk -v v="$(col deq_a1_0)" "BEGIN { exit !(v > -6.02 && v < -5.98) }"'
check "worked example: -50 dB curve at -53.3" 'awk -v v="$(col deq_a1_m50)" "BEGIN { e = -50 + 20 * log(1 - (1 - 10^(-0.3)) * 10^(-0.2)) / log(10); exit !(v > e - 0.02 && v < e + 0.02 && v > -53.35 && v < -53.25) }"'
check "band 2 of channel B (0 dB gain) flat at its level" 'awk -v v="$(col deq_b2_m20)" "BEGIN { exit !(v > -20.001 && v < -19.999) }"'
"$tzvctl" response "$work/bad.tzv" > "$work/out" 2> "$work/err"; rc=$?
check "response of a bad file fails" '[ $rc -eq 1 ] && [ ! -s "$work/out" ] && grep -q "line 6" "$work/err"'

# Push and pull on the in-process virtual amplifier.
"$tzvctl" --device virtual:TZV1000 info > "$work/info"
check "virtual info" 'grep -qx "model: TZV1000" "$work/info" && grep -qx "name: VIRTUAL" "$work/info"'

# Push and pull through UDP to a simulator in another process.
port=$(( 40000 + RANDOM % 20000 ))
"$tzvctl" simulate $port TZV3000 2> "$work/sim.log" & sim=$!
sleep 0.5
sed -e 's#^/ampmode s DUAL#/ampmode s BIAMP1#' \
    -e 's#^/channel/1/peq/3 .*#/channel/1/peq/3 sfff LS12 1k00  -3.0 0.70#' \
    -e 's#^/channel/2/delay .*#/channel/2/delay fi  12.35 180#' "$work/d.tzv" > "$work/mine.tzv"
"$tzvctl" --device "udp:127.0.0.1:$port" push "$work/mine.tzv"; rc=$?
check "push through UDP" '[ $rc -eq 0 ]'
"$tzvctl" --device "udp:localhost:$port" pull "$work/back.tzv"; rc=$?
check "pull through UDP" '[ $rc -eq 0 ]'
check "pulled lines equal pushed lines" 'diff <(tail -n +2 "$work/mine.tzv") <(tail -n +2 "$work/back.tzv")'
check "pulled title is the amplifier name" '[ "$(head -1 "$work/back.tzv")" = VIRTUAL ]'
kill $sim; wait $sim 2>/dev/null
start=$(date +%s)
"$tzvctl" --device "udp:127.0.0.1:$port" info > /dev/null 2> "$work/err"; rc=$?
check "no answer: status 1 after about 5 s" '[ $rc -eq 1 ] && [ $(( $(date +%s) - start )) -le 8 ] && grep -q "within 5 seconds" "$work/err"'

echo "tzvctl: $passed passed, $failed failed"
[ $failed -eq 0 ]
