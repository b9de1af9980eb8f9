#!/usr/bin/env bash
# The screen and the amplifier agree, in the real program under Xvfb against
# a simulated amplifier in another process, used as a user would (xdotool),
# clicking the controls where the program says they are:
# connecting leaves the amplifier's state as it was; Store, an edit, Recall,
# then an edit of another field of the same band sends the recalled values;
# Stereo then Dual, then an edit on channel B sends channel B's own type and
# gain, and Stereo then Bi-Amp shows channel B's own crossover. Screenshots
# stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl" "$work/taken.log"

# Settings made on the amplifier before the program connects: its own
# limiters, and a channel B unlike channel A.
"$tzvctl" defaults | sed \
  -e 's#^/channel/1/limiter .*#/channel/1/limiter fff 35.5 250.0 20.0#' \
  -e 's#^/channel/2/limiter .*#/channel/2/limiter fff 89.1 300.0 80.0#' \
  -e 's#^/channel/2/peq/2 .*#/channel/2/peq/2 sfff HS6 3k15 -4.5 2.20#' \
  -e 's#^/channel/2/delay .*#/channel/2/delay fi 3.50 180#' > "$work/own.tzv"
check "the amplifier takes its own settings" 'amp push "$work/own.tzv"'
amp pull "$work/before.tzv"

# The Configuration page's mode buttons, top down.
dual="ConfigPage > mode Button[1]" stereo="ConfigPage > mode Button[2]" biamp1="ConfigPage > mode Button[3]"
# Whether the mode button $1 is lit: on, and painted blue (its grey when off
# has red, green and blue alike).
lit() {
  [ "$(shown "$1")" = on ] || return 1
  set -- $(mean_colour "$1")
  [ "${3:-0}" -gt 110 ] && [ "${3:-0}" -gt $((2 * ${1:-255})) ]
}
# Chooses the amplifier mode $2 with its button $1, answering "Yes" to the
# question, and waits until the button is lit and the amplifier in the mode.
choose_mode() {
  clickon "$1" || return 1
  answer "Changing Amplifier Mode" Return || return 1
  waitfor "lit \"$1\"" || { echo "\"$1\" is not lit"; return 1; }
  holds /ampmode "s $2" || { echo "the amplifier is not in $2"; return 1; }
}
# The Parametric EQ page's channel tab in front, and showing channel $1's by
# clicking its tab.
peq_channel() { awk -F'\t' '$1 == "page" && $2 ~ / > PeqPage$/ { print $3; exit }' "$TZV_LAYOUT_FILE" 2>/dev/null; }
show_channel() {
  clickon "PeqPage > Channel $1" || return 1
  waitfor "[ \"\$(peq_channel)\" = \"Channel $1\" ]" || { echo "channel $1's tab did not come to the front"; return 1; }
}
shot() { import -window "$main" "$shots/screen-$1.png"; }
close_program() { check "closed" 'close_main'; }
line() { sed -n "s#^$1 ##p" "$2"; }

# 1. Connecting: the program shows the amplifier's limiters and changes nothing.
pushed=$(wc -l < "$work/taken.log")
connect_program "$app"
check "the Configuration page" 'show_page Configuration'
check "channel A's limiter shows the amplifier's 35.5 V" 'waitfor "[ \"\$(shown \"limiter A thresh[1]\")\" = 35.5 ]"'
check "channel B's limiter shows the amplifier's 89.1 V" 'waitfor "[ \"\$(shown \"limiter B thresh[1]\")\" = 89.1 ]"'
shot connected-config
close_program
amp pull "$work/connected.tzv"
check "connecting sends the amplifier no setting" '[ "$(wc -l < "$work/taken.log")" = "$pushed" ]'
check "connecting leaves the amplifier's state byte-identical" 'cmp -s "$work/before.tzv" "$work/connected.tzv"'
check "the limiters are the amplifier's own" '[ "$(line /channel/1/limiter "$work/connected.tzv")" = "fff 35.5 250.0  20.0" ] && [ "$(line /channel/2/limiter "$work/connected.tzv")" = "fff 89.1 300.0  80.0" ]'

# 2. Stereo, then Dual; then band 2 of channel B gets 2.5 kHz by typing.
connect_program "$app"
check "the Configuration page again" 'show_page Configuration'
check "Stereo chosen" 'choose_mode "$stereo" STEREO'
shot stereo
check "Dual chosen" 'choose_mode "$dual" DUAL'
shot dual
check "the Parametric EQ page" 'show_page "Parametric EQ"'
check "channel B's tab" 'show_channel B'
shot peq-channel-b
check "channel B's band 2 shows the 2k5 typed as 2k50" 'typeinto "PeqTab > freq text editor[2]" 2k5 2k50'
check "the amplifier takes it with channel B's own type and gain" 'holds /channel/2/peq/2 "sfff HS6 2k50  -4.5 2.20"'
shot peq-channel-b-typed
# Stereo, then Bi-Amp 1: channel B's crossover shows its own 2 kHz / 15 kHz.
check "the Configuration page once more" 'show_page Configuration'
check "Stereo chosen again" 'choose_mode "$stereo" STEREO'
check "Bi-Amp 1 chosen" 'choose_mode "$biamp1" BIAMP1'
check "the Filter/Crossover page" 'show_page Filter/Crossover'
check "channel B's high-pass shows its own 2 kHz" 'waitfor "[ \"\$(shown \"XoverPage > freq text editor[3]\")\" = 2k00 ]"'
check "channel B's low-pass shows its own 15 kHz" 'waitfor "[ \"\$(shown \"XoverPage > freq text editor[4]\")\" = 15k00 ]"'
shot xover-biamp

# 3. Preset 5 stores the amplifier's settings; band 3 of channel A then gets
# 500 Hz; Recall; then its Q gets 2.5 by typing.
check "the Setup page" 'show_page Setup'
# Preset 5's row, clicked on its round button left of the name.
clickon 5 10 10
check "preset 5 chosen" 'waitfor "[ \"\$(shown 5)\" = on ]"'
check "the preset name field takes LIVE" 'typeinto "new preset name" LIVE LIVE'
clickon Store
check "Store asked and answered" 'answer "Store settings to amplifier preset" Return'
check "preset 5 is not the read-only one" '! xdotool search --name "Save Preset to Amp" > /dev/null'
check "preset 5 is listed as LIVE" 'waitfor "[ \"\$(shown \"preset name[5]\")\" = LIVE ]"'
shot stored
check "the Parametric EQ page again" 'show_page "Parametric EQ"'
check "channel A's tab" 'show_channel A'
check "band 3 of channel A shows the 500 typed" 'typeinto "PeqTab > freq text editor[3]" 500 500.0'
check "the amplifier holds band 3 at 500 Hz" 'holds /channel/1/peq/3 "sfff PEQ 500.0  +0.0 1.00"'
shot peq-edited
check "the Setup page again" 'show_page Setup'
check "the undo arrow is lit after the edit" '! shown undo | grep -q disabled'
clickon Recall
# A recalled preset starts the history afresh: the undo arrow goes grey.
check "Recall taken" 'waitfor "shown undo | grep -q disabled"'
shot recalled
check "the Parametric EQ page after Recall" 'show_page "Parametric EQ"'
check "channel A's tab after Recall" 'show_channel A'
check "band 3 of channel A shows the recalled 200 Hz" 'waitfor "[ \"\$(shown \"PeqTab > freq text editor[3]\")\" = 200.0 ]"'
shot peq-recalled
check "band 3's Q shows the 2.5 typed" 'typeinto "PeqTab > qual text editor[3]" 2.5 2.50'
check "the amplifier takes the Q" 'holds /channel/1/peq/3 "sfff PEQ 200.0  +0.0 2.50"'
shot peq-q-typed
close_program
amp pull "$work/after.tzv"
cp "$work/before.tzv" "$work/after.tzv" "$shots/" 2>/dev/null
check "Stereo then Dual: channel B's band 2 keeps its own HS6 and -4.5 dB at 2.5 kHz" '[ "$(line /channel/2/peq/2 "$work/after.tzv")" = "sfff HS6 2k50  -4.5 2.20" ]'
check "Stereo then Dual: channel B's delay and limiter are its own" '[ "$(line /channel/2/delay "$work/after.tzv")" = "fi   3.50 180" ] && [ "$(line /channel/2/limiter "$work/after.tzv")" = "fff 89.1 300.0  80.0" ]'
check "after Recall, a Q edit sends band 3 at the recalled 200 Hz" '[ "$(line /channel/1/peq/3 "$work/after.tzv")" = "sfff PEQ 200.0  +0.0 2.50" ]'
# The log of what the simulator took has the program's edits: its silence
# while the program connected was no log missing.
check "the simulator logged the edits typed" 'grep -q "^/channel/2/peq/2 " "$work/taken.log" && grep -q "^/channel/1/peq/3 " "$work/taken.log"'
check "mode BIAMP1" 'grep -qx "/ampmode s BIAMP1" "$work/after.tzv"'
check "channel B's crossover is its own" '[ "$(line /channel/2/xover/hp "$work/after.tzv")" = "sf OFF 2k00" ] && [ "$(line /channel/2/xover/lp "$work/after.tzv")" = "sf OFF 15k00" ]'

echo "screen gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
