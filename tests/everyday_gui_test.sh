#!/usr/bin/env bash
# Everyday use in the real program under Xvfb, against a simulated amplifier
# in another process that logs every setting it takes, driven as a user
# would (xdotool), clicking the controls where the program says they are:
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
shot() { import -window "$main" "$shots/everyday-$1.png"; }
# Whether the Setup page's Lock button is lit: on, and painted in the
# warning red (its grey when off has red, green and blue alike).
lock_red() { set -- $(mean_colour Lock); [ "${1:-0}" -gt 130 ] && [ $((${1:-0} * 10)) -gt $((${2:-255} * 16)) ]; }
locked() { [ "$(shown Lock)" = on ] && lock_red; }
unlocked() { [ "$(shown Lock)" = off ] && ! lock_red; }
# The screen point of the k-th of an open drop-down list's n items (all of
# one height), in the middle of its row.
menu_item() {
  control menu | awk -F'\t' -v k="$1" -v n="$2" '{ printf "%d %d\n", $2 + int($4 / 2), $3 + int($5 * (2 * k - 1) / (2 * n)) }'
}
# The mode buttons of the Configuration page, top down: Dual, Stereo, ...
dual="ConfigPage > mode Button[1]" stereo="ConfigPage > mode Button[2]"
# The amplifier's own limiter: 35.5 V on channel A.
"$tzvctl" defaults | sed -e 's#^/channel/1/limiter .*#/channel/1/limiter fff 35.5 250.0 20.0#' > "$work/own.tzv"
check "the amplifier takes its own settings" 'amp push "$work/own.tzv"'
# The file to open: the same limiter, band 3 of channel A at 250 Hz.
sed -e '1s/.*/Hall/' -e 's#^/channel/1/peq/3 .*#/channel/1/peq/3 sfff PEQ 250.0 -6.0 2.00#' "$work/own.tzv" > "$work/a.tzv"
cp "$work/a.tzv" "$work/a.bytes"
connect_program "$app"

# 1. Open a.tzv, Connect off, Refresh, Connect; a delay; Save asks where.
check "the Setup page" 'show_page Setup'
clickon Load
check "Load asks for a file" 'choose_file "Please select the preset" "$work/a.tzv" everyday-chooser-open'
check "the title names the opened file" 'waitfor "titles | grep -q \"TZV2000\] - a.tzv\""'
shot opened
clickon "sync to amp"
check "offline" 'waitfor "titles | grep -q \"not connected\""'
# Refresh is grey while online: it is clicked once the program has let it be.
check "Refresh can be clicked offline" 'waitfor "[ \"\$(shown \"search USB\")\" = off ]"'
clickon "search USB"
check "Refresh: the connection question" 'answer "amplifier connected" Return'
check "online again, the title names no file" 'waitfor "titles | grep -qx \" TZV Controller \[Device: TZV2000\]\""'
shot reconnected
check "the Configuration page" 'show_page Configuration'
check "channel A's delay shows the 12 ms typed" 'typeinto "delay A msec" 12 12.00'
check "the amplifier holds the 12 ms delay" 'holds /channel/1/delay "fi  12.00 0"'
shot delay
clickon close
check "closing asks; Save" 'answer "Unsaved changes" Return'
check "Save asks where" 'choose_file "Save as preset file" "$work/b.tzv" everyday-chooser-save'
check "the program ends once b.tzv is written" 'waitfor "! kill -0 $pid 2>/dev/null"'
check "b.tzv holds the 12 ms delay" 'grep -q "^/channel/1/delay fi  12.00 0" "$work/b.tzv"'
check "a.tzv keeps its bytes" 'cmp -s "$work/a.tzv" "$work/a.bytes"'

# 2. Lock with 1234; a wrong code and Unlock; Unlock once more.
connect_program "$app"
check "the Setup page again" 'show_page Setup'
check "the lock code field takes 1234" 'typeinto password 1234 1234'
clickon Lock
check "Lock: lit" 'waitfor locked'
check "the lock code field takes 0000" 'typeinto password 0000 0000'
clickon Unlock
check "a wrong code is refused in words" 'waitfor "xdotool search --name \"Unlock Amplifier\" > /dev/null"'
import -window root "$shots/everyday-unlock-refused-box.png"
answer "Unlock Amplifier" Return
shot unlock-refused
check "still locked" 'locked'
check "the refused code is gone from the field" '[ -z "$(shown password)" ]'
# Unlock with the field as the refusal left it. The program takes clicks in
# turn: once a click into the preset name field after it has given that field
# the focus, Unlock's has been handled. Then nothing comes: no word within a
# second (this waits for nothing to happen), many times the amplifier's
# answer on the loopback.
clickon Unlock
check "a click after Unlock is taken" 'focus_on "new preset name"'
sleep 1
check "Unlock with the field as left: still locked, no word" 'locked && ! xdotool search --name "Unlock Amplifier" > /dev/null'
check "the lock code field takes 1234 again" 'typeinto password 1234 1234'
clickon Unlock
check "the right code unlocks" 'waitfor unlocked'

# 3. Stereo, then Dual: the amplifier takes the mode and nothing else.
check "the Configuration page again" 'show_page Configuration'
lines=$(wc -l < "$work/taken.log")
clickon "$stereo"
check "Stereo asks" 'answer "Changing Amplifier Mode" Return'
check "Stereo reaches the amplifier" 'holds /ampmode "s STEREO"'
check "Stereo is lit" 'waitfor "[ \"\$(shown \"$stereo\")\" = on ]"'
clickon "$dual"
check "Dual asks" 'answer "Changing Amplifier Mode" Return'
check "Stereo then Dual reach the amplifier" 'holds /ampmode "s DUAL"'
check "Dual is lit" 'waitfor "[ \"\$(shown \"$dual\")\" = on ]"'
waitfor '[ "$(tail -n +$((lines + 1)) "$work/taken.log" | grep -c .)" -ge 2 ]'
tail -n +$((lines + 1)) "$work/taken.log" > "$work/taken-modes.log"
check "the mode changes sent the mode alone" '[ "$(grep -c . "$work/taken-modes.log")" = 2 ] && ! grep -q limiter "$work/taken-modes.log"'
check "the limiter stays 35.5 V" '[ "$(held /channel/1/limiter)" = "fff 35.5 250.0  20.0" ]'

# 4. Tooltips: the delay knob of channel A, then the undo arrow (after the
# mode changes it names the last one). Between them the pointer rests on the
# page's signal-flow picture, which has none: the first tooltip goes.
tooltip_shown() { xdotool search --onlyvisible --name "^tooltip$" > /dev/null 2>&1; }
xdotool mousemove $(at "delay A")
check "the delay knob's tooltip shows" 'waitfor tooltip_shown'
import -window root "$shots/everyday-tooltip-knob.png"
xdotool mousemove $(at ConfigPage 290 75)
check "away from the knob its tooltip goes" 'waitfor "! tooltip_shown"'
xdotool mousemove $(at undo)
check "the undo arrow's tooltip shows" 'waitfor tooltip_shown'
import -window root "$shots/everyday-tooltip-undo.png"
xdotool mousemove $(at ConfigPage 290 75)

# 5. A type chosen from a list with the pointer (LS12, the third of the
# list's five items, opens below the box), then one click into the
# frequency field.
check "the Parametric EQ page" 'show_page "Parametric EQ"'
clickon "PeqTab > FilterType[3]"
check "the type list opens" 'waitfor "control menu > /dev/null"'
import -window root "$shots/everyday-list-open.png"
xdotool mousemove $(menu_item 3 5) click 1
check "the list closes with LS12 chosen" 'waitfor "! control menu > /dev/null && [ \"\$(shown \"PeqTab > FilterType[3]\")\" = LS12 ]"'
check "one click into the frequency field takes the typed 2.5 kHz" 'typeinto "PeqTab > freq text editor[3]" 2.5k 2k50'
check "one click after a list: the typed 2.5 kHz reaches the amplifier" 'waitfor "[ \"\$(held /channel/1/peq/3 | cut -d\" \" -f2,3)\" = \"LS12 2k50\" ]"'
shot list-then-field
close_main

echo "everyday gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
