#!/usr/bin/env bash
# Undo and redo in the real program under Xvfb, online with a simulated
# amplifier in another process, used like a user with xdotool: a typed
# parametric-EQ frequency, a handle drag and a mode change, each undone with
# Ctrl+Z and redone with Ctrl+Shift+Z. After each the amplifier holds the
# values the screen shows, and the title's mark says whether the settings
# differ from what was pulled. Closing with unsaved changes asks Save /
# Discard / Cancel: Cancel keeps the window, Save writes the file.
# Screenshots stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_online "$app" "$tzvctl"
shot() { import -window "$main" "$shots/undo-$1.png"; }
# What the amplifier holds for an address, as a preset line's values.
held() { "$tzvctl" --device "$TZV_DEVICE" pull "$work/held.tzv" > /dev/null 2>&1 && sed -n "s#^$1 ##p" "$work/held.tzv"; }
# Waits until the amplifier holds values $2 for address $1.
holds() { waitfor "[ \"\$(held $1)\" = \"$2\" ]"; }
# Waits until the amplifier's values for address $1 match the pattern $2.
holdslike() { waitfor "held $1 | grep -Eqx \"$2\""; }
clean=" TZV Controller [Device: TZV2000]"
marked() { waitfor "titles | grep -qx \" TZV Controller \\[Device: TZV2000\\] \\*\""; }
unmarked() { waitfor "titles | grep -qx \" TZV Controller \\[Device: TZV2000\\]\""; }
key() { xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key "$1"; sleep 0.8; }
handleX() { awk -v f="$1" 'BEGIN { printf "%d", 9 + 50 + int(660 * log(f / 20) / log(1000)) }'; }
xdotool windowfocus --sync "$main" 2>/dev/null

# 1. Parametric EQ, channel A band 3: 1.5 kHz typed.
click 330 50
click 330 50
check "unmarked after connecting" 'unmarked'
typein 280 419 "1k5"
shot typed
check "typed: the amplifier holds 1k50" 'holds /channel/1/peq/3 "sfff PEQ 1k50  +0.0 1.00"'
check "typed: marked" 'marked'
key ctrl+z
shot typed-undone
check "Ctrl+Z: the amplifier holds 200 Hz again" 'holds /channel/1/peq/3 "sfff PEQ 200.0  +0.0 1.00"'
check "Ctrl+Z: the mark is gone" 'unmarked'
key ctrl+shift+z
shot typed-redone
check "Ctrl+Shift+Z: 1k50 again" 'holds /channel/1/peq/3 "sfff PEQ 1k50  +0.0 1.00"'
check "Ctrl+Shift+Z: marked again" 'marked'
key ctrl+z
check "Ctrl+Z once more: 200 Hz, unmarked" 'holds /channel/1/peq/3 "sfff PEQ 200.0  +0.0 1.00" && unmarked'

# 2. Band 4's handle dragged 12 px up: +3 dB in one step.
dragup "$(handleX 400)" 83 12
shot dragged
# The vertical drag may also move the pointer a pixel sideways, as a hand
# would: the frequency is 400 Hz within two steps.
check "drag: the amplifier holds +3 dB" 'holdslike /channel/1/peq/4 "sfff PEQ (39[5-9]\.[0-9]|40[0-4]\.[0-9])  \+3\.0 1\.00"'
check "drag: marked" 'marked'
key ctrl+z
shot dragged-undone
check "Ctrl+Z: the whole drag is undone" 'holds /channel/1/peq/4 "sfff PEQ 400.0  +0.0 1.00"'
check "Ctrl+Z: unmarked" 'unmarked'
key ctrl+shift+z
check "Ctrl+Shift+Z: +3 dB again, marked" 'holdslike /channel/1/peq/4 "sfff PEQ (39[5-9]\.[0-9]|40[0-4]\.[0-9])  \+3\.0 1\.00" && marked'
key ctrl+z
check "Ctrl+Z once more: 0 dB, unmarked" 'holds /channel/1/peq/4 "sfff PEQ 400.0  +0.0 1.00" && unmarked'

# 3. Configuration: Stereo, answered "Yes"; undoing and redoing ask again.
click 117 50
click 117 50
click 70 141
check "mode question" 'answer "Changing Amplifier Mode" Return'
shot stereo
check "Stereo: the amplifier is in STEREO" 'holds /ampmode "s STEREO"'
check "Stereo: marked" 'marked'
xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key ctrl+z
check "Ctrl+Z asks the mode question" 'answer "Changing Amplifier Mode" Return'
shot stereo-undone
check "Ctrl+Z: DUAL again" 'holds /ampmode "s DUAL"'
check "Ctrl+Z: unmarked" 'unmarked'
xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key ctrl+shift+z
check "Ctrl+Shift+Z asks the mode question" 'answer "Changing Amplifier Mode" Return'
shot stereo-redone
check "Ctrl+Shift+Z: STEREO again, marked" 'holds /ampmode "s STEREO" && marked'

# 4. Closing with unsaved changes: Cancel keeps the window.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH - 17)) 13 click 1
check "closing asks about unsaved changes" 'waitnudging "xdotool search --name \"Unsaved changes\" > /dev/null"'
import -window root "$shots/undo-close-question.png"
answer "Unsaved changes" Escape
sleep 0.5
check "Cancel: still running with its window" 'kill -0 $pid && titles | grep -q "TZV Controller \["'

# Save: with no file yet it asks for one; the program ends once it is written.
xdotool mousemove --window "$main" $((WIDTH - 17)) 13 click 1
check "closing asks again; Save" 'answer "Unsaved changes" Return'
check "a file is asked for and given" 'choose_file "Save as preset file" "$work/living.tzv" undo-save-chooser'
check "Save: the program ends" 'waitnudging "! kill -0 $pid 2>/dev/null"'
check "Save: the file holds the settings shown (STEREO, band 3 at 200 Hz)" 'grep -qx "/ampmode s STEREO" "$work/living.tzv" && grep -qx "/channel/1/peq/3 sfff PEQ 200.0  +0.0 1.00" "$work/living.tzv"'
cp "$work/living.tzv" "$shots/" 2>/dev/null

echo "undo gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
