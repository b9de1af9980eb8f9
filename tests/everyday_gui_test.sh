#!/usr/bin/env bash
# Everyday use in the real program under Xvfb, against a simulated amplifier
# in another process that logs every setting it takes, driven as a user
# would (xdotool):
# 1. a preset file opened, then Connect off, Refresh and Connect: the title
#    names no file, and Save after a delay change asks where (the opened
#    file keeps its bytes);
# 2. Lock with 1234, then a wrong code and Unlock: still locked, said so,
#    the field empty (a second Unlock does nothing);
# 3. Stereo then Dual with a 35.5 V limiter: the amplifier takes the mode alone;
# 4. the tooltip of a knob and of the undo arrow show on the screen;
# 5. after choosing from a drop-down list with the pointer, one click into a
#    field takes the typing.
# Screenshots stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl" "$work/taken.log"
held() { amp pull "$work/held.tzv" && sed -n "s#^$1 ##p" "$work/held.tzv"; }
shot() { import -window "$main" "$shots/everyday-$1.png"; }
# The colour of one pixel of the window, as "R G B".
pixel() {
  import -window "$main" "$work/pixel.png" 2>/dev/null || return 1
  convert "$work/pixel.png" -crop 1x1+"$1"+"$2" txt:- | sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
# Whether the Setup page's Lock button is lit (the warning red).
locked() { set -- $(pixel 110 248); [ "${1:-0}" -gt 200 ] && [ "${2:-255}" -lt 120 ]; }
# The amplifier's own limiter: 35.5 V on channel A.
"$tzvctl" defaults | sed -e 's#^/channel/1/limiter .*#/channel/1/limiter fff 35.5 250.0 20.0#' > "$work/own.tzv"
check "the amplifier takes its own settings" 'amp push "$work/own.tzv"'
# The file to open: the same limiter, band 3 of channel A at 250 Hz.
sed -e '1s/.*/Hall/' -e 's#^/channel/1/peq/3 .*#/channel/1/peq/3 sfff PEQ 250.0 -6.0 2.00#' "$work/own.tzv" > "$work/a.tzv"
cp "$work/a.tzv" "$work/a.bytes"
connect_program "$app"
xdotool windowfocus --sync "$main" 2>/dev/null

# 1. Open a.tzv, Connect off, Refresh, Connect; a delay; Save asks where.
press 40 50
click 373 106
check "Load asks for a file" 'choose_file "Please select the preset" "$work/a.tzv" everyday-chooser-open'
check "the title names the opened file" 'waitnudging "titles | grep -q \"TZV2000\] - a.tzv\""'
shot opened
click 95 106
check "offline" 'waitnudging "titles | grep -q \"not connected\""'
click 95 138
check "Refresh: the connection question" 'answer "amplifier connected" Return'
check "online again, the title names no file" 'waitnudging "titles | grep -qx \" TZV Controller \[Device: TZV2000\]\""'
shot reconnected
press 117 50
typein 95 342 "12"
check "the amplifier holds the 12 ms delay" '[ "$(held /channel/1/delay)" = "fi  12.00 0" ]'
shot delay
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH - 17)) 13 click 1
check "closing asks; Save" 'answer "Unsaved changes" Return'
check "Save asks where" 'choose_file "Save as preset file" "$work/b.tzv" everyday-chooser-save'
check "the program ends once b.tzv is written" 'waitnudging "! kill -0 $pid 2>/dev/null"'
check "b.tzv holds the 12 ms delay" 'grep -q "^/channel/1/delay fi  12.00 0" "$work/b.tzv"'
check "a.tzv keeps its bytes" 'cmp -s "$work/a.tzv" "$work/a.bytes"'

# 2. Lock with 1234; a wrong code and Unlock; Unlock once more.
connect_program "$app"
xdotool windowfocus --sync "$main" 2>/dev/null
press 40 50
typein 275 256 "1234"
click 127 256
check "Lock: lit" 'waitfor locked'
typein 275 256 "0000"
click 61 256
check "a wrong code is refused in words" 'waitnudging "xdotool search --name \"Unlock Amplifier\" > /dev/null"'
import -window root "$shots/everyday-unlock-refused-box.png"
answer "Unlock Amplifier" Return
shot unlock-refused
check "still locked" 'locked'
click 61 256
sleep 1
check "Unlock with the field as left: still locked, no word" 'locked && ! xdotool search --name "Unlock Amplifier" > /dev/null'
typein 275 256 "1234"
click 61 256
check "the right code unlocks" 'waitfor "! locked"'

# 3. Stereo, then Dual: the amplifier takes the mode and nothing else.
press 117 50
lines=$(wc -l < "$work/taken.log")
for y in 141 115; do
  click 70 $y
  answer "Changing Amplifier Mode" Return
  sleep 1
done
check "Stereo then Dual reach the amplifier" '[ "$(held /ampmode)" = "s DUAL" ]'
tail -n +$((lines + 1)) "$work/taken.log" > "$work/taken-modes.log"
check "the mode changes sent the mode alone" '[ "$(grep -c . "$work/taken-modes.log")" = 2 ] && ! grep -q limiter "$work/taken-modes.log"'
check "the limiter stays 35.5 V" '[ "$(held /channel/1/limiter)" = "fff 35.5 250.0  20.0" ]'

# 4. Tooltips: the delay knob of channel A, then the undo arrow (after the
# mode changes it names the last one).
tooltip_shown() { xdotool search --onlyvisible --name "^tooltip$" > /dev/null 2>&1; }
xdotool mousemove --window "$main" 95 312
check "the delay knob's tooltip shows" 'waitfor tooltip_shown'
import -window root "$shots/everyday-tooltip-knob.png"
xdotool mousemove --window "$main" 300 140
sleep 0.5
xdotool mousemove --window "$main" 678 49
check "the undo arrow's tooltip shows" 'waitfor tooltip_shown'
import -window root "$shots/everyday-tooltip-undo.png"
xdotool mousemove --window "$main" 300 140

# 5. A type chosen from a list with the pointer (LS12, the list's third item,
# opens below the box), then one click into the frequency field.
press 330 50
click 286 511
sleep 0.5
import -window root "$shots/everyday-list-open.png"
click 290 567
sleep 0.5
click 280 419
xdotool type --delay 40 -- "2.5k"
xdotool key Return
sleep 1
check "one click after a list: the typed 2.5 kHz reaches the amplifier" '[ "$(held /channel/1/peq/3 | cut -d" " -f2,3)" = "LS12 2k50" ]'
shot list-then-field
close_main

echo "everyday gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
