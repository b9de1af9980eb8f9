#!/usr/bin/env bash
# Auto EQ in the real program under Xvfb, online with a simulated amplifier
# in another process, used like a user with xdotool: a room measurement
# loaded for channel A on the Parametric EQ page, Auto EQ from 20 to 300 Hz
# to a flat target, the preview looked at, Apply (the amplifier takes the
# fitted bands), Ctrl+Z (back to the bands before), Ctrl+Shift+Z (the fit
# again). Screenshots stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_online "$app" "$tzvctl"
shot() { import -window "$main" "$shots/autoeq-$1.png"; }
held() { "$tzvctl" --device "$TZV_DEVICE" pull "$work/held.tzv" > /dev/null 2>&1 && grep "^/channel/1/peq/" "$work/held.tzv"; }
key() { xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key "$1"; sleep 0.8; }
builtin="$("$tzvctl" defaults | grep "^/channel/1/peq/")"

# A small room's response at the listening place: two modes and a null
# (analog resonances), 96 points an octave.
awk 'BEGIN { pi = atan2 (0, -1); split ("45 8 6 120 -14 8 180 5 4", p, " ")
  for (f = 10; f <= 24000; f *= 2 ^ (1 / 96)) { re = 1; im = 0
    for (k = 0; k < 3; k++) { f0 = p[3 * k + 1]; a = 10 ^ (p[3 * k + 2] / 40); q = p[3 * k + 3]; x = f / f0
      nr = 1 - x * x; ni = x * a / q; di = x / (a * q); d = nr * nr + di * di
      hr = (nr * nr + ni * di) / d; hi = (ni * nr - nr * di) / d; t = re * hr - im * hi; im = re * hi + im * hr; re = t }
    printf "%.6f %.6f %.6f\n", f, 80 + 10 * log (re * re + im * im) / log (10), atan2 (im, re) * 180 / pi } }' > "$work/room.txt"

xdotool windowfocus --sync "$main" 2>/dev/null
click 330 50
click 330 50

# The Measurement menu (page 416, 179 at window 10, 62), its first entry,
# the room measurement, "Raw".
check "the room measurement loaded raw" 'load_measurement 474 253 1 "$work/room.txt" "Measurement for channel A" autoeq'
sleep 0.5
shot measured

# Auto EQ...: 20 to 300 Hz, flat, then Fit.
click 283 253
sleep 0.5
typein 140 360 "20"
typein 230 360 "300"
click 66 439
sleep 1
shot preview
# The preview's curve is drawn in its own green on the graph (60, 72, 660 x 150).
check "Fit: the preview on the graph" 'convert "$shots/autoeq-preview.png" -crop 660x150+60+72 +repage txt:- | grep -qi "#5EE06A"'
check "the preview stores nothing" '[ "$(held)" = "$builtin" ]'

click 154 439
sleep 1
shot applied
check "Apply: the amplifier holds the fitted bands" 'waitfor "held | grep -Ev \" \\+0\\.0 \" | grep -q ."'
fitted="$(held)"
key ctrl+z
shot undone
check "Ctrl+Z: the bands before" 'waitfor "[ \"\$(held)\" = \"\$builtin\" ]"'
key ctrl+shift+z
shot redone
check "Ctrl+Shift+Z: the fitted bands again" 'waitfor "[ \"\$(held)\" = \"\$fitted\" ]"'

check "closing ends the process" 'close_main'
echo "auto eq gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
