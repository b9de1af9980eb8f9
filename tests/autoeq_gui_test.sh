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
shot() { settled_part_shot "$main" "$shots/autoeq-$1.png" PeqPage; }
# Channel A's parametric EQ bands as the amplifier holds them.
peq_held() { amp pull "$work/held.tzv" && grep "^/channel/1/peq/" "$work/held.tzv"; }
# A key to the program's window, which has the X server's focus (as a
# desktop gives the window clicked last).
key() { timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key "$1"; }
builtin="$("$tzvctl" defaults | grep "^/channel/1/peq/")"

# A small room's response at the listening place: two modes and a null
# (analog resonances), 96 points an octave.
awk 'BEGIN { pi = atan2 (0, -1); split ("45 8 6 120 -14 8 180 5 4", p, " ")
  for (f = 10; f <= 24000; f *= 2 ^ (1 / 96)) { re = 1; im = 0
    for (k = 0; k < 3; k++) { f0 = p[3 * k + 1]; a = 10 ^ (p[3 * k + 2] / 40); q = p[3 * k + 3]; x = f / f0
      nr = 1 - x * x; ni = x * a / q; di = x / (a * q); d = nr * nr + di * di
      hr = (nr * nr + ni * di) / d; hi = (ni * nr - nr * di) / d; t = re * hr - im * hi; im = re * hi + im * hr; re = t }
    printf "%.6f %.6f %.6f\n", f, 80 + 10 * log (re * re + im * im) / log (10), atan2 (im, re) * 180 / pi } }' > "$work/room.txt"

check "the Parametric EQ page by its tab" 'show_page "Parametric EQ"'

# The Measurement menu, its first entry, the room measurement, "Raw".
check "the room measurement loaded raw" 'load_measurement "PeqPage > Measurement" 1 "$work/room.txt" "Measurement for channel A" autoeq'
check "Auto EQ names the measurement" 'clickon "PeqPage > Auto EQ..." && waitfor "shown autoEqTitle | grep -q room.txt"'
shot measured

# Auto EQ...: 20 to 300 Hz, flat, then Fit; Apply takes a click once there
# is a fit.
check "the range starts at 20 Hz" 'typeinto autoEqLow 20 20'
check "the range ends at 300 Hz" 'typeinto autoEqHigh 300 300'
check "the target is flat" '[ "$(shown autoEqTarget)" = Flat ]'
clickon autoEqFit
check "Fit: Apply takes a click" 'waitfor "[ \"\$(shown autoEqApply)\" = off ]"'
shot preview
# The preview's curve is drawn in its own green on the graph (60, 72, 660 x 150
# of the window).
check "Fit: the preview on the graph" 'convert "$shots/autoeq-preview.png" -crop 660x150+60+72 +repage txt:- | grep -qi "#5EE06A"'
check "the preview stores nothing" '[ "$(peq_held)" = "$builtin" ]'

clickon autoEqApply
check "Apply: the amplifier holds the fitted bands" 'waitfor "peq_held | grep -Ev \" \\+0\\.0 \" | grep -q ."'
shot applied
# What the amplifier holds once all the fitted bands have come: two pulls in
# a row agree.
waitfor 'fitted="$(peq_held)" && [ "$fitted" = "$(peq_held)" ]'
key ctrl+z
check "Ctrl+Z: the bands before" 'waitfor "[ \"\$(peq_held)\" = \"\$builtin\" ]"'
shot undone
key ctrl+shift+z
check "Ctrl+Shift+Z: the fitted bands again" 'waitfor "[ \"\$(peq_held)\" = \"\$fitted\" ]"'
shot redone

check "closing ends the process" 'close_main'
echo "auto eq gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
