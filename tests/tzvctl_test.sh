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

# diff: node by node, each file as it would load onto the built-in settings.
sed 's#^/channel/1/peq/3 .*#/channel/1/peq/3 sfff PEQ 1k00 +3.0 2.0#' "$work/d.tzv" > "$work/band.tzv"
"$tzvctl" diff "$work/d.tzv" "$work/d.tzv" > "$work/out" 2> "$work/err"; rc=$?
check "diff of the same settings: status 0, nothing printed" '[ $rc -eq 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ]'
"$tzvctl" diff "$work/d.tzv" "$work/band.tzv" > "$work/out"; rc=$?
check "diff of one band: status 1, its line with both values" '[ $rc -eq 1 ] && [ "$(cat "$work/out")" = "/channel/1/peq/3  PEQ 200.0  +0.0 1.00  |  PEQ 1k00  +3.0 2.00" ]'
printf 'only band 3\nBEGIN_OSC_DATA\n/channel/1/peq/3 sfff PEQ 1k +3 2\nEND_OSC_DATA' > "$work/partial.tzv"
"$tzvctl" diff "$work/partial.tzv" "$work/band.tzv" > "$work/out"; rc=$?
check "diff: a line the file lacks counts as built-in" '[ $rc -eq 0 ] && [ ! -s "$work/out" ]'
{ echo reordered; echo BEGIN_OSC_DATA; grep "^/" "$work/band.tzv" | tac; echo END_OSC_DATA; } > "$work/reordered.tzv"
"$tzvctl" diff "$work/band.tzv" "$work/reordered.tzv" > "$work/out"; rc=$?
check "diff: line order does not matter" '[ $rc -eq 0 ] && [ ! -s "$work/out" ]'
"$tzvctl" diff "$work/band.tzv" "$work/bad.tzv" > "$work/out" 2> "$work/err"; rc=$?
check "diff: a line that can't be read is status 2 and named, nothing compared" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && grep -q "$work/bad.tzv: line 6: unknown address" "$work/err"'
"$tzvctl" diff "$work/missing.tzv" "$work/d.tzv" > "$work/out" 2> "$work/err"; rc=$?
check "diff: a missing file is status 2 and named" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && grep -q "missing.tzv" "$work/err"'
for call in "diff $work/d.tzv" "diff" "diff $work/d.tzv $work/d.tzv $work/d.tzv" "diff $work/d.tzv device:bogus"; do
  "$tzvctl" $call > "$work/out" 2> "$work/err"; rc=$?
  check "'$call' is a wrong call" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && [ -s "$work/err" ]'
done
"$tzvctl" simulate 9 --log > /dev/null 2>&1; rc=$?
check "simulate --log without a file is a wrong call" '[ $rc -eq 2 ]'
check "help and manual page name diff" '"$tzvctl" --help | grep -q "^  diff A B "'

# Room correction: filter texts into presets and back.
cat > "$work/rew.txt" <<'EOF2'
Filter Settings file

Room EQ V5.20.13
Dated: 12-Mar-2024 21:03:11

Equaliser: Generic
Average 1
Filter  1: ON  PK       Fc   28.55 Hz  Gain  -4.30 dB  Q  4.914
Filter  2: ON  LSC      Fc   105.0 Hz  Gain  -6.60 dB  Q  0.700
Filter  3: ON  PK       Fc   1850 Hz   Gain   2.75 dB  Q  1.200
Filter  4: ON  None
EOF2
cp "$work/d.tzv" "$work/eq.tzv"
"$tzvctl" eq import "$work/rew.txt" --channel A --into "$work/eq.tzv" > "$work/report"; rc=$?
check "eq import exits 0" '[ $rc -eq 0 ]'
check "report: asked and stored per band" 'grep -q "^Band 1: PK 28.55 Hz -4.30 dB Q 4.914  ->  PEQ " "$work/report" && grep -q "^Band 2: LSC 105.0 Hz -6.60 dB Q 0.700  ->  LS12 " "$work/report" && grep -q "^Band 4: not in the file  ->  OFF" "$work/report"'
check "report: the largest deviation" 'grep -q "^Largest deviation from the file, 20 Hz to 20 kHz: [0-9.]* dB at [0-9.]* Hz" "$work/report"'
check "only channel A bands changed" 'diff <(grep -v "^/channel/1/peq/" "$work/d.tzv") <(grep -v "^/channel/1/peq/" "$work/eq.tzv")'
check "band 4 switched off" 'grep -q "^/channel/1/peq/4 sfff OFF " "$work/eq.tzv"'
"$tzvctl" eq export "$work/eq.tzv" --channel A > "$work/apo.txt"; rc=$?
check "eq export exits 0" '[ $rc -eq 0 ] && grep -q "^Filter 2: ON LS 12dB Fc " "$work/apo.txt" && grep -q "^Preamp: 0.0 dB" "$work/apo.txt"'
cp "$work/eq.tzv" "$work/eq2.tzv"
"$tzvctl" eq import "$work/apo.txt" --channel A --into "$work/eq2.tzv" > /dev/null; rc=$?
check "export then import gives the same preset bytes" '[ $rc -eq 0 ] && cmp -s "$work/eq.tzv" "$work/eq2.tzv"'
"$tzvctl" eq import "$work/apo.txt" --channel AB --into "$work/eq2.tzv" > /dev/null
check "channel AB writes both channels alike" 'diff <(grep "^/channel/1/peq/" "$work/eq2.tzv" | cut -d" " -f2-) <(grep "^/channel/2/peq/" "$work/eq2.tzv" | cut -d" " -f2-)'
printf 'Filter 1: ON PK Fc 28,55 Hz Gain -4,30 dB Q 4,914\n' > "$work/comma.txt"
cp "$work/eq.tzv" "$work/eq3.tzv"
"$tzvctl" eq import "$work/comma.txt" --channel B --into "$work/eq3.tzv" > /dev/null 2> "$work/err"; rc=$?
check "a decimal comma: status 1, the line named, nothing changed" '[ $rc -eq 1 ] && grep -q "line 1: \"28,55\" has a decimal comma" "$work/err" && cmp -s "$work/eq.tzv" "$work/eq3.tzv"'
printf 'Filter 1: ON LP Fc 80 Hz\n' > "$work/lp.txt"
"$tzvctl" eq import "$work/lp.txt" --channel A --into "$work/eq3.tzv" > /dev/null 2> "$work/err"; rc=$?
check "an unsupported type: status 1, nothing changed" '[ $rc -eq 1 ] && grep -q "no LP filter" "$work/err" && cmp -s "$work/eq.tzv" "$work/eq3.tzv"'
"$tzvctl" eq import "$work/rew.txt" --channel C --into "$work/eq3.tzv" > /dev/null 2>&1; rc=$?
check "a wrong channel is a wrong call" '[ $rc -eq 2 ] && cmp -s "$work/eq.tzv" "$work/eq3.tzv"'
"$tzvctl" eq import "$work/rew.txt" --channel A > /dev/null 2>&1; rc=$?
check "import needs --into or --device" '[ $rc -eq 2 ]'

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
"$tzvctl" simulate $port TZV3000 --log "$work/taken.log" 2> "$work/sim.log" & sim=$!
sleep 0.5
sed -e 's#^/ampmode s DUAL#/ampmode s BIAMP1#' \
    -e 's#^/channel/1/peq/3 .*#/channel/1/peq/3 sfff LS12 1k00  -3.0 0.70#' \
    -e 's#^/channel/2/delay .*#/channel/2/delay fi  12.35 180#' "$work/d.tzv" > "$work/mine.tzv"
printf 'Preamp: -3.0 dB\nFilter 1: ON PK Fc 50 Hz Gain -6 dB Q 4\n' > "$work/dev.txt"
"$tzvctl" --device "udp:127.0.0.1:$port" eq import "$work/dev.txt" --channel B > "$work/devreport"; rc=$?
check "eq import to the amplifier, every band confirmed" '[ $rc -eq 0 ] && grep -q "^Band 1: PK 50.00 Hz -6.00 dB Q 4.000  ->  PEQ 50.0 Hz -6.0 dB Q 4.00" "$work/devreport"'
"$tzvctl" --device "udp:127.0.0.1:$port" pull "$work/devback.tzv"
check "the amplifier holds the imported band and gain" 'grep -qx "/channel/2/peq/1 sfff PEQ 50.0  -6.0 4.00" "$work/devback.tzv" && grep -qx "/channel/2/xover/gain f  -3.0" "$work/devback.tzv" && grep -q "^/channel/2/peq/2 sfff OFF " "$work/devback.tzv"'
"$tzvctl" --device "udp:127.0.0.1:$port" push "$work/mine.tzv"; rc=$?
check "push through UDP" '[ $rc -eq 0 ]'
check "the simulator logs each setting it took: the pushed lines" 'diff <(tail -39 "$work/taken.log") <(grep "^/" "$work/mine.tzv")'
"$tzvctl" --device "udp:localhost:$port" pull "$work/back.tzv"; rc=$?
check "pull through UDP" '[ $rc -eq 0 ]'
check "pulled lines equal pushed lines" 'diff <(tail -n +2 "$work/mine.tzv") <(tail -n +2 "$work/back.tzv")'
check "pulled title is the amplifier name" '[ "$(head -1 "$work/back.tzv")" = VIRTUAL ]'
"$tzvctl" diff "$work/mine.tzv" "device:udp:127.0.0.1:$port" > "$work/out"; rc=$?
check "diff of a file and the amplifier holding it: status 0" '[ $rc -eq 0 ] && [ ! -s "$work/out" ]'
"$tzvctl" diff "device:udp:127.0.0.1:$port" "$work/d.tzv" > "$work/out"; rc=$?
check "diff of the amplifier and the built-ins: the three pushed nodes, in tree order" '[ $rc -eq 1 ] && [ "$(cat "$work/out")" = "$(printf "%s\n" \
  "/ampmode  BIAMP1  |  DUAL" \
  "/channel/1/peq/3  LS12 1k00  -3.0 0.70  |  PEQ 200.0  +0.0 1.00" \
  "/channel/2/delay   12.35 180  |    0.00 0")" ]'
kill $sim; wait $sim 2>/dev/null
start=$(date +%s)
"$tzvctl" diff "device:udp:127.0.0.1:$port" "$work/bad.tzv" > "$work/out" 2> "$work/err"; rc=$?
check "diff of a device and a file with a bad line: status 2 at once, the line named, no device asked" '[ $rc -eq 2 ] && [ $(( $(date +%s) - start )) -le 2 ] && [ ! -s "$work/out" ] && grep -q "$work/bad.tzv: line 6: unknown address" "$work/err" && ! grep -q "no amplifier answered" "$work/err"'
start=$(date +%s)
"$tzvctl" diff "$work/d.tzv" "device:udp:127.0.0.1:$port" > "$work/out" 2> "$work/err"; rc=$?
check "diff with an amplifier that does not answer: status 2 within about 5 s, said so" '[ $rc -eq 2 ] && [ $(( $(date +%s) - start )) -le 8 ] && [ ! -s "$work/out" ] && grep -q "device:udp:127.0.0.1:$port: no amplifier answered within 5 seconds" "$work/err"'
start=$(date +%s)
"$tzvctl" --device "udp:127.0.0.1:$port" info > /dev/null 2> "$work/err"; rc=$?
check "no answer: status 1 after about 5 s" '[ $rc -eq 1 ] && [ $(( $(date +%s) - start )) -le 8 ] && grep -q "within 5 seconds" "$work/err"'

# predict: a flat measurement through the built-in (flat) settings, two of
# them adding up, and one measured through a band that the prediction takes out.
awk 'BEGIN { for (i = 0; i <= 60; i++) printf "%.4f 80.0 0.0\n", 20 * 2 ^ (i / 6) }' > "$work/flat.txt"
"$tzvctl" predict "$work/d.tzv" --measure "A=$work/flat.txt" > "$work/p.csv"; rc=$?
check "predict exits 0, header of channel A only" '[ $rc -eq 0 ] && [ "$(head -1 "$work/p.csv")" = "hz,a_db,a_deg,a_gd_ms" ]'
check "predict: the measurement's own points from 20 Hz to 20 kHz" '[ "$(tail -n +2 "$work/p.csv" | wc -l)" -eq 60 ] && [ "$(sed -n 2p "$work/p.csv" | cut -d, -f1)" = "20.000" ]'
check "predict: flat settings keep 80 dB" '[ -z "$(tail -n +2 "$work/p.csv" | awk -F, "\$2 < 79.999 || \$2 > 80.001")" ]'

# measure average: two positions, the second 6 dB louder with a 6 dB bump at
# 160 Hz: matched to the first, then powers averaged (0 and 6 dB: 10 log10 ((1 + 10^0.6) / 2) = 3.96 dB).
awk 'BEGIN { for (i = 0; i <= 60; i++) { f = 20 * 2 ^ (i / 6); printf "%.4f %.1f 0.0\n", f, (i == 18 ? 92 : 86) } }' > "$work/loud.txt"
"$tzvctl" measure average "$work/avg.txt" "$work/flat.txt" "$work/loud.txt" > "$work/out"; rc=$?
check "measure average: status 0, the offsets, the spread and the file named" '[ $rc -eq 0 ] && grep -qx "level offsets: 0.00 dB, -6.00 dB" "$work/out" && grep -qx "spread: .* at most 3.00 dB at 160 Hz" "$work/out" && grep -qx "wrote $work/avg.txt" "$work/out"'
check "measure average: 80 dB where they agree, 83.96 dB at the bump, level only" '[ "$(awk "!/^\\*/ && NF == 2 && (\$1 == 20.0 || \$1 == 160.0) { print \$2 }" "$work/avg.txt" | tr "\n" " ")" = "80.0000 83.9629 " ]'
"$tzvctl" predict "$work/d.tzv" --measure "A=$work/avg.txt" > /dev/null; rc=$?
check "measure average: the file reads as a measurement" '[ $rc -eq 0 ]'
printf '20 80\n40 x\n' > "$work/broken.txt"
"$tzvctl" measure average "$work/avg2.txt" "$work/flat.txt" "$work/broken.txt" > /dev/null 2> "$work/err"; rc=$?
check "measure average of a broken file: status 1, its line named, nothing written" '[ $rc -eq 1 ] && grep -q "broken.txt: line 2" "$work/err" && [ ! -e "$work/avg2.txt" ]'
"$tzvctl" predict "$work/d.tzv" --measure "A=$work/flat.txt" --measure "B=$work/flat.txt" --hz 1000 > "$work/p.csv"
check "predict: both channels and their sum, 6 dB up" '[ "$(head -1 "$work/p.csv")" = "hz,a_db,a_deg,a_gd_ms,b_db,b_deg,b_gd_ms,sum_db,sum_deg,sum_gd_ms" ] && [ "$(sed -n 2p "$work/p.csv" | cut -d, -f8)" = "86.021" ]'
"$tzvctl" predict "$work/d.tzv" --measure "A=$work/flat.txt@$work/band.tzv" --hz 1000 > "$work/p.csv"
check "predict: measured through a +3 dB band, the flat settings take it out" '[ "$(sed -n 2p "$work/p.csv" | cut -d, -f2)" = "77.000" ]'
{ head -5 "$work/flat.txt"; echo "1000 80 dB"; } > "$work/word.txt"
"$tzvctl" predict "$work/d.tzv" --measure "A=$work/word.txt" > "$work/out" 2> "$work/err"; rc=$?
check "predict: a stray word is status 1 with its line" '[ $rc -eq 1 ] && [ ! -s "$work/out" ] && grep -q "word.txt: line 6: .dB. is not a finite number" "$work/err"'
"$tzvctl" predict "$work/d.tzv" --measure "C=$work/flat.txt" > /dev/null 2>&1; rc=$?
check "predict: channel C is a wrong call" '[ $rc -eq 2 ]'
"$tzvctl" predict "$work/d.tzv" > /dev/null 2>&1; rc=$?
check "predict without a measurement is a wrong call" '[ $rc -eq 2 ]'

# align: a two-way on a Bi-Amp crossover (LR24 at 2 kHz), flat drivers, the
# tweeter's sound 0.4 ms late and wired inverted: channel A waits 0.40 ms and
# channel B is turned over.
sed -e 's#^/ampmode .*#/ampmode s BIAMP1#' -e 's#^/channel/1/xover/lp .*#/channel/1/xover/lp sf LR24 2k00#' \
    -e 's#^/channel/2/xover/hp .*#/channel/2/xover/hp sf LR24 2k00#' "$work/d.tzv" > "$work/biamp.tzv"
awk 'BEGIN { for (i = 0; i <= 480; i++) printf "%.5f 0.0 0.0\n", 20 * 2 ^ (i / 48) }' > "$work/woofer.txt"
awk 'BEGIN { pi = atan2 (0, -1); for (i = 0; i <= 480; i++) { f = 20 * 2 ^ (i / 48); p = 180 - 360 * f * 0.0004; p -= 360 * int ((p + 180) / 360); if (p < -180) p += 360; printf "%.5f 0.0 %.6f\n", f, p } }' > "$work/tweeter.txt"
"$tzvctl" align "$work/biamp.tzv" --measure "A=$work/woofer.txt" --measure "B=$work/tweeter.txt" --into "$work/aligned.tzv" > "$work/out"; rc=$?
check "align exits 0 and proposes A +0.40 ms and B turned over" '[ $rc -eq 0 ] && [ "$(head -1 "$work/out")" = "delay A +0.40 ms (0.00 -> 0.40 ms), polarity B 0 -> 180 deg" ]'
check "align: the coherence loss line" 'grep -Eq "^coherence loss: [0-9.]+ dB -> 0\.0[0-9] dB \(1000-4000 Hz\)$" "$work/out"'
check "align --into: the delays changed, nothing else" '[ "$("$tzvctl" diff "$work/biamp.tzv" "$work/aligned.tzv")" = "$(printf "%s\n%s" "/channel/1/delay    0.00 0  |    0.40 0" "/channel/2/delay    0.00 0  |    0.00 180")" ]'
"$tzvctl" align "$work/d.tzv" --measure "A=$work/woofer.txt" --measure "B=$work/tweeter.txt" > /dev/null 2> "$work/err"; rc=$?
check "align without a crossover: status 1, said why" '[ $rc -eq 1 ] && grep -q "no crossover frequency" "$work/err"'
"$tzvctl" align "$work/biamp.tzv" --measure "A=$work/woofer.txt" > /dev/null 2>&1; rc=$?
check "align with one measurement is a wrong call" '[ $rc -eq 2 ]'

# plot: the crossover graph of the two-way, without a display, as PNG (its
# size in the header) and SVG; wrong calls and an unreadable file write nothing.
pngsize() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
env -u DISPLAY "$tzvctl" plot "$work/biamp.tzv" --measure "A=$work/woofer.txt" --measure "B=$work/tweeter.txt" --out "$work/plot.png"; rc=$?
check "plot: a PNG of 1200 x 700 without a display" '[ $rc -eq 0 ] && [ "$(head -c 4 "$work/plot.png" | tail -c 3)" = "PNG" ] && [ "$(pngsize "$work/plot.png")" = "1200x700" ]'
env -u DISPLAY "$tzvctl" plot "$work/biamp.tzv" --measure "B=$work/tweeter.txt" --view delay --page peq --channel B --size 800x500 --out "$work/plot.svg"; rc=$?
check "plot: an SVG of 800 x 500" '[ $rc -eq 0 ] && grep -q "viewBox=\"0 0 800 500\"" "$work/plot.svg" && grep -q "</svg>" "$work/plot.svg"'
for wrong in "--view loud" "--page deq" "--channel C" "--size 5x5" "--size 1200" "--out $work/plot.gif"; do
  "$tzvctl" plot "$work/biamp.tzv" $wrong --out "$work/wrong.png" > /dev/null 2>&1; rc=$?
  check "plot $wrong is a wrong call" '[ $rc -eq 2 ] && [ ! -e "$work/wrong.png" ]'
done
# eq fit: a speaker with a +6 dB resonance at 1 kHz (Q 2) gets a cut there;
# only channel A's bands change; wrong calls and unreadable files change nothing.
awk 'BEGIN { pi = atan2 (0, -1); for (i = 0; i <= 960; i++) { f = 10 * 2 ^ (i / 96); x = f / 1000; a = 10 ^ (6 / 40);
  nr = 1 - x * x; ni = x * a / 2; di = x / (a * 2); d = nr * nr + di * di; hr = (nr * nr + ni * di) / d; hi = (ni * nr - nr * di) / d;
  printf "%.5f %.6f %.6f\n", f, 80 + 10 * log (hr * hr + hi * hi) / log (10), atan2 (hi, hr) * 180 / pi } }' > "$work/peak.txt"
"$tzvctl" eq fit "$work/peak.txt" --channel A --settings "$work/d.tzv" --into "$work/fitted.tzv" > "$work/out"; rc=$?
check "eq fit exits 0 and reports the residual, lower after" '[ $rc -eq 0 ] && awk "/^residual: / { exit !(\$2 > 1.0 && \$5 < 0.2) }" "$work/out"'
check "eq fit: a cut near 1 kHz" 'grep -Eq "^band [1-8]: PEQ (9[0-9][0-9]\.[0-9]|10[0-9][0-9]\.[0-9]) Hz -[0-9.]+ dB Q " "$work/out"'
check "eq fit --into: only channel A's bands changed" '! "$tzvctl" diff "$work/d.tzv" "$work/fitted.tzv" | grep -v "^/channel/1/peq/" | grep -q . && "$tzvctl" diff "$work/d.tzv" "$work/fitted.tzv" | grep -q "^/channel/1/peq/"'
printf "500 0\n600 0\n700 0\n800 0\n900 0\n1000 0\n1100 0\n1200 0\n1300 0\n1400 0\n" > "$work/house.txt"
"$tzvctl" eq fit "$work/peak.txt" --channel A --target "$work/house.txt" --into "$work/wrong.tzv" > /dev/null 2> "$work/err"; rc=$?
check "eq fit: a house curve the range cannot hold is status 1, nothing written" '[ $rc -eq 1 ] && grep -q "the target curve covers" "$work/err" && [ ! -e "$work/wrong.tzv" ]'
"$tzvctl" eq fit "$work/word.txt" --channel A --into "$work/wrong.tzv" > /dev/null 2> "$work/err"; rc=$?
check "eq fit: an unreadable measurement is status 1 with its line" '[ $rc -eq 1 ] && grep -q "word.txt: line 6: " "$work/err" && [ ! -e "$work/wrong.tzv" ]'
cp "$work/peak.txt" "$work/peak@1m.txt"
"$tzvctl" eq fit "$work/peak@1m.txt" --channel B > /dev/null 2>&1; rc=$?
check "eq fit: a measurement named with an @ is just a file" '[ $rc -eq 0 ]'
for wrong in "--channel C" "--range 300" "--range 10-300" "--range 300-200" "--bands 9" "--max-boost -1" "--max-boost -" "--target tilt:x" "--volume 3"; do
  "$tzvctl" eq fit "$work/peak.txt" --channel A $wrong --into "$work/wrong.tzv" > /dev/null 2>&1; rc=$?
  check "eq fit $wrong is a wrong call" '[ $rc -eq 2 ] && [ ! -e "$work/wrong.tzv" ]'
done

"$tzvctl" plot "$work/biamp.tzv" > /dev/null 2>&1; rc=$?
check "plot without --out is a wrong call" '[ $rc -eq 2 ]'
"$tzvctl" plot "$work/biamp.tzv" --measure "A=$work/word.txt" --out "$work/wrong.png" > /dev/null 2> "$work/err"; rc=$?
check "plot: an unreadable measurement is status 1 with its line, no picture" '[ $rc -eq 1 ] && grep -q "word.txt: line 6: " "$work/err" && [ ! -e "$work/wrong.png" ]'
port=$(( 40000 + RANDOM % 20000 ))
"$tzvctl" simulate $port TZV2000 2> "$work/sim2.log" & sim=$!
sleep 0.5
"$tzvctl" --device "udp:127.0.0.1:$port" align "$work/biamp.tzv" --measure "A=$work/woofer.txt" --measure "B=$work/tweeter.txt" > /dev/null; rc=$?
"$tzvctl" --device "udp:127.0.0.1:$port" pull "$work/aligned-device.tzv"
check "align --device: the amplifier holds the changed delays" '[ $rc -eq 0 ] && grep -qx "/channel/1/delay fi   0.40 0" "$work/aligned-device.tzv" && grep -qx "/channel/2/delay fi   0.00 180" "$work/aligned-device.tzv"'
"$tzvctl" --device "udp:127.0.0.1:$port" eq fit "$work/peak.txt" --channel B --bands 2 > "$work/out"; rc=$?
"$tzvctl" --device "udp:127.0.0.1:$port" pull "$work/fitted-device.tzv"
check "eq fit --device: the amplifier holds the bands the report names" '[ $rc -eq 0 ] && n=$(sed -n "s/^band \([1-8]\): PEQ .*/\1/p" "$work/out" | head -1) && [ -n "$n" ] && grep -Eq "^/channel/2/peq/$n sfff PEQ [0-9.k]+ +-[0-9.]+ " "$work/fitted-device.tzv"'
"$tzvctl" --device "udp:127.0.0.1:$port" eq fit "$work/peak.txt" --channel B --settings "$work/d.tzv" > /dev/null 2>&1; rc=$?
check "eq fit with --settings and --device is a wrong call" '[ $rc -eq 2 ]'
kill $sim; wait $sim 2>/dev/null

echo "tzvctl: $passed passed, $failed failed"
[ $failed -eq 0 ]
