#!/usr/bin/env bash
# The screen and the amplifier agree, in the real program under Xvfb against
# a simulated amplifier in another process, used as a user would (xdotool):
# connecting leaves the amplifier's state as it was; Store, an edit, Recall,
# then an edit of another field of the same band sends the recalled values;
# Stereo then Dual, then an edit on channel B sends channel B's own type and
# gain, and Stereo then Bi-Amp shows channel B's own crossover. Screenshots
# stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl"

# Settings made on the amplifier before the program connects: its own
# limiters, and a channel B unlike channel A.
"$tzvctl" defaults | sed \
  -e 's#^/channel/1/limiter .*#/channel/1/limiter fff 35.5 250.0 20.0#' \
  -e 's#^/channel/2/limiter .*#/channel/2/limiter fff 89.1 300.0 80.0#' \
  -e 's#^/channel/2/peq/2 .*#/channel/2/peq/2 sfff HS6 3k15 -4.5 2.20#' \
  -e 's#^/channel/2/delay .*#/channel/2/delay fi 3.50 180#' > "$work/own.tzv"
check "the amplifier takes its own settings" 'amp push "$work/own.tzv"'
amp pull "$work/before.tzv"

# Clicks (x, y) until the question box titled $3 shows, then answers it with
# key $4. Right after another window had the focus a click may only bring the
# program's window back, so it is repeated.
ask() {
  local x="$1" y="$2" title="$3" key="$4"
  for _ in 1 2 3; do
    click "$x" "$y"
    for _ in $(seq 1 30); do
      xdotool search --name "$title" > /dev/null && { answer "$title" "$key"; return; }
      sleep 0.1
    done
  done
  return 1
}
# Whether the Configuration page's mode button in window row y is lit (blue).
lit() {
  local rgb
  import -window "$main" "$work/lit.png" 2>/dev/null || return 1
  rgb=$(convert "$work/lit.png" -crop 1x1+36+"$1" txt:- | sed -n 's/^0,0: (\([0-9]*\),[0-9]*,\([0-9]*\).*/\1 \2/p')
  set -- $rgb
  [ "${1:-255}" -lt 100 ] && [ "${2:-0}" -gt 140 ]
}
# Chooses the amplifier mode whose button is in window row y, answering
# "Yes" to the question, until its button is lit.
choose_mode() {
  local y="$1"
  for _ in 1 2 3; do
    lit "$y" && return 0
    click 70 "$y"
    for _ in $(seq 1 30); do
      if xdotool search --name "Changing Amplifier Mode" > /dev/null; then
        answer "Changing Amplifier Mode" Return
        break
      fi
      lit "$y" && break
      sleep 0.1
    done
  done
  lit "$y"
}
shot() { import -window "$main" "$shots/screen-$1.png"; }
# Window coordinates: the page starts at (9, 64).
close_program() { check "closed" 'close_main'; }
line() { sed -n "s#^$1 ##p" "$2"; }

# 1. Connecting: the program shows the amplifier's limiters and changes nothing.
connect_program "$app"
sleep 2
xdotool windowfocus --sync "$main" 2>/dev/null
press 117 50
shot connected-config
close_program
amp pull "$work/connected.tzv"
check "connecting leaves the amplifier's state byte-identical" 'cmp -s "$work/before.tzv" "$work/connected.tzv"'
check "the limiters are the amplifier's own" '[ "$(line /channel/1/limiter "$work/connected.tzv")" = "fff 35.5 250.0  20.0" ] && [ "$(line /channel/2/limiter "$work/connected.tzv")" = "fff 89.1 300.0  80.0" ]'

# 2. Stereo, then Dual; then band 2 of channel B gets 2.5 kHz by typing.
connect_program "$app"
sleep 1
xdotool windowfocus --sync "$main" 2>/dev/null
press 117 50
check "Stereo chosen" 'choose_mode 141'
shot stereo
check "Dual chosen" 'choose_mode 115'
sleep 1
shot dual
press 330 50
press 105 257
shot peq-channel-b
typein 197 419 "2k5"
shot peq-channel-b-typed
# Stereo, then Bi-Amp 1: channel B's crossover shows its own 2 kHz / 15 kHz.
press 117 50
check "Stereo chosen again" 'choose_mode 141'
check "Bi-Amp 1 chosen" 'choose_mode 167'
sleep 1
press 222 50
shot xover-biamp

# 3. Preset 5 stores the amplifier's settings; band 3 of channel A then gets
# 500 Hz; Recall; then its Q gets 2.5 by typing.
press 40 50
press 392 372
typein 469 202 "LIVE"
check "Store asked and answered" 'ask 373 234 "Store settings to amplifier preset" Return'
check "preset 5 is not the read-only one" '! xdotool search --name "Save Preset to Amp" > /dev/null'
shot stored
press 330 50
press 50 257
typein 280 419 "500"
shot peq-edited
press 40 50
press 373 202
sleep 1
shot recalled
press 330 50
press 50 257
shot peq-recalled
typein 280 483 "2.5"
shot peq-q-typed
close_program
amp pull "$work/after.tzv"
cp "$work/before.tzv" "$work/after.tzv" "$shots/" 2>/dev/null
check "Stereo then Dual: channel B's band 2 keeps its own HS6 and -4.5 dB at 2.5 kHz" '[ "$(line /channel/2/peq/2 "$work/after.tzv")" = "sfff HS6 2k50  -4.5 2.20" ]'
check "Stereo then Dual: channel B's delay and limiter are its own" '[ "$(line /channel/2/delay "$work/after.tzv")" = "fi   3.50 180" ] && [ "$(line /channel/2/limiter "$work/after.tzv")" = "fff 89.1 300.0  80.0" ]'
check "after Recall, a Q edit sends band 3 at the recalled 200 Hz" '[ "$(line /channel/1/peq/3 "$work/after.tzv")" = "sfff PEQ 200.0  +0.0 2.50" ]'
check "mode BIAMP1" 'grep -qx "/ampmode s BIAMP1" "$work/after.tzv"'
check "channel B's crossover is its own" '[ "$(line /channel/2/xover/hp "$work/after.tzv")" = "sf OFF 2k00" ] && [ "$(line /channel/2/xover/lp "$work/after.tzv")" = "sf OFF 15k00" ]'

echo "screen gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
