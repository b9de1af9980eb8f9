#!/usr/bin/env bash
# Undo and redo in the real program under Xvfb, online with a simulated
# amplifier in another process, used like a user with xdotool, clicking the
# controls where the program says they are: a typed parametric-EQ
# frequency, a handle drag and a mode change, each undone with Ctrl+Z and
# redone with Ctrl+Shift+Z. After each the amplifier holds the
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
# Waits until the amplifier holds values $2 for address $1.
# Waits until the amplifier's values for address $1 match the pattern $2.
holdslike() { waitfor "held $1 | grep -Eqx \"$2\""; }
marked() { waitfor "titles | grep -qx \" TZV Controller \\[Device: TZV2000\\] \\*\""; }
unmarked() { waitfor "titles | grep -qx \" TZV Controller \\[Device: TZV2000\\]\""; }
# A key to the program's window, as a keyboard would (XTEST, to the focused
# window); what it does is waited for by the checks after it.
key() { timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key "$1"; }
# The mode button Stereo, the second from the top on the Configuration page.
stereo="ConfigPage > mode Button[2]"

# 1. Parametric EQ, channel A band 3: 1.5 kHz typed.
check "the Parametric EQ page" 'show_page "Parametric EQ"'
check "unmarked after connecting" 'unmarked'
check "band 3's frequency field shows the 1k5 typed as 1k50" 'typeinto "PeqTab > freq text editor[3]" 1k5 1k50'
shot typed
check "typed: the amplifier holds 1k50" 'holds /channel/1/peq/3 "sfff PEQ 1k50  +0.0 1.00"'
check "typed: marked" 'marked'
key ctrl+z
check "Ctrl+Z: the amplifier holds 200 Hz again" 'holds /channel/1/peq/3 "sfff PEQ 200.0  +0.0 1.00"'
check "Ctrl+Z: the field shows 200 Hz again" 'waitfor "[ \"\$(shown \"PeqTab > freq text editor[3]\")\" = 200.0 ]"'
shot typed-undone
check "Ctrl+Z: the mark is gone" 'unmarked'
key ctrl+shift+z
check "Ctrl+Shift+Z: 1k50 again" 'holds /channel/1/peq/3 "sfff PEQ 1k50  +0.0 1.00"'
check "Ctrl+Shift+Z: the field shows 1k50 again" 'waitfor "[ \"\$(shown \"PeqTab > freq text editor[3]\")\" = 1k50 ]"'
shot typed-redone
check "Ctrl+Shift+Z: marked again" 'marked'
key ctrl+z
check "Ctrl+Z once more: 200 Hz, unmarked" 'holds /channel/1/peq/3 "sfff PEQ 200.0  +0.0 1.00" && unmarked'

# 2. Band 4's handle dragged 12 px up: +3 dB in one step.
check "band 4's handle is dragged" 'dragon "PeqPage > handle 4" 12'
# The vertical drag may also move the pointer a pixel sideways, as a hand
# would: the frequency is 400 Hz within two steps.
check "drag: the amplifier holds +3 dB" 'holdslike /channel/1/peq/4 "sfff PEQ (39[5-9]\.[0-9]|40[0-4]\.[0-9])  \+3\.0 1\.00"'
check "drag: band 4's gain knob shows +3 dB" 'waitfor "[ \"\$(shown \"PeqTab > EQ gain[4]\")\" = 3 ]"'
shot dragged
check "drag: marked" 'marked'
key ctrl+z
check "Ctrl+Z: the whole drag is undone" 'holds /channel/1/peq/4 "sfff PEQ 400.0  +0.0 1.00"'
check "Ctrl+Z: the gain knob shows 0 dB" 'waitfor "[ \"\$(shown \"PeqTab > EQ gain[4]\")\" = 0 ]"'
shot dragged-undone
check "Ctrl+Z: unmarked" 'unmarked'
key ctrl+shift+z
check "Ctrl+Shift+Z: +3 dB again, marked" 'holdslike /channel/1/peq/4 "sfff PEQ (39[5-9]\.[0-9]|40[0-4]\.[0-9])  \+3\.0 1\.00" && marked'
key ctrl+z
check "Ctrl+Z once more: 0 dB, unmarked" 'holds /channel/1/peq/4 "sfff PEQ 400.0  +0.0 1.00" && unmarked'

# 3. Configuration: Stereo, answered "Yes"; undoing and redoing ask again.
check "the Configuration page" 'show_page Configuration'
clickon "$stereo"
check "mode question" 'answer "Changing Amplifier Mode" Return'
check "Stereo: the amplifier is in STEREO" 'holds /ampmode "s STEREO"'
check "Stereo: lit" 'waitfor "[ \"\$(shown \"$stereo\")\" = on ]"'
shot stereo
check "Stereo: marked" 'marked'
key ctrl+z
check "Ctrl+Z asks the mode question" 'answer "Changing Amplifier Mode" Return'
check "Ctrl+Z: DUAL again" 'holds /ampmode "s DUAL"'
check "Ctrl+Z: Stereo no longer lit" 'waitfor "[ \"\$(shown \"$stereo\")\" = off ]"'
shot stereo-undone
check "Ctrl+Z: unmarked" 'unmarked'
key ctrl+shift+z
check "Ctrl+Shift+Z asks the mode question" 'answer "Changing Amplifier Mode" Return'
check "Ctrl+Shift+Z: STEREO again, marked" 'holds /ampmode "s STEREO" && marked'
check "Ctrl+Shift+Z: Stereo lit again" 'waitfor "[ \"\$(shown \"$stereo\")\" = on ]"'
shot stereo-redone

# 4. Closing with unsaved changes: Cancel keeps the window.
clickon close
check "closing asks about unsaved changes" 'waitfor "xdotool search --name \"Unsaved changes\" > /dev/null"'
import -window root "$shots/undo-close-question.png"
check "Cancel closes the question" 'answer "Unsaved changes" Escape'
# The program takes clicks in turn: once a page tab clicked after the
# answer has brought its page to the front, the answer has been handled.
check "a click after Cancel is taken" 'show_page Setup'
check "Cancel: still running with its window" 'kill -0 $pid && titles | grep -q "TZV Controller \["'

# Save: with no file yet it asks for one; the program ends once it is written.
clickon close
check "closing asks again; Save" 'answer "Unsaved changes" Return'
check "a file is asked for and given" 'choose_file "Save as preset file" "$work/living.tzv" undo-save-chooser'
check "Save: the program ends" 'waitfor "! kill -0 $pid 2>/dev/null"'
check "Save: the file holds the settings shown (STEREO, band 3 at 200 Hz)" 'grep -qx "/ampmode s STEREO" "$work/living.tzv" && grep -qx "/channel/1/peq/3 sfff PEQ 200.0  +0.0 1.00" "$work/living.tzv"'
cp "$work/living.tzv" "$shots/" 2>/dev/null

echo "undo gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
