#!/usr/bin/env bash
# The Filter/Crossover, Parametric EQ and Configuration pages in the real
# program under Xvfb, online with a simulated amplifier in another process,
# used like a user with xdotool: typed values, handle drags and wheel turns,
# Bypass, Copy A to B and a mode change answered both ways. At the end the
# amplifier holds what was edited. Screenshots stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_online "$app" "$tzvctl"
xdotool windowfocus --sync "$main" 2>/dev/null
shot() { import -window "$main" "$shots/$1.png"; }
# Window coordinates: the page starts at (9, 64); its graph at (50, 10), 660 wide.
# Drags from (x, y) by dy pixels in steps of 2 (the handles take 2 px for 0.5 dB on the EQ graph).
handleX() { awk -v f="$1" 'BEGIN { printf "%d", 9 + 50 + int(660 * log(f / 20) / log(1000)) }'; }

# Filter/Crossover: channel A's low-pass at 1.2 kHz by typing, then two wheel
# steps up on its handle from "OFF": BUT6, then BUT12.
click 222 50
typein 290 427 "1k2"
shot xover-typed
xdotool mousemove --window "$main" "$(handleX 1200)" 83; sleep 0.2
xdotool click 4; sleep 0.3; xdotool click 4; sleep 0.5
shot xover-wheel

# Parametric EQ: band 3 at 250 Hz and Q 3.5 by typing, +3 dB by dragging its
# handle 12 px up, Bypass down and up, then Copy A to B.
click 330 50
typein 280 419 "250"
typein 280 483 "3.5"
dragup "$(handleX 250)" 83 12
shot peq-edited
click 52 288
shot peq-bypassed
click 52 288
click 677 255
answer "Copy Channel A to Channel B" Return
shot peq-copied

# Configuration: 10 ft of delay typed; "Stereo" answered "Cancel", then "Yes".
click 117 50
typein 95 398 "10"
shot config-typed
click 70 141
answer "Changing Amplifier Mode" Escape
shot config-cancelled
click 70 141
answer "Changing Amplifier Mode" Return
shot config-stereo
check "still online: every edit was echoed" 'sleep 1; titles | grep -Eqx " TZV Controller \[Device: TZV2000\]( \*)?"'

check "closed" 'close_main'
"$tzvctl" --device "udp:127.0.0.1:$port" pull "$work/amp.tzv" > /dev/null 2>&1
cp "$work/amp.tzv" "$shots/amp.tzv" 2>/dev/null
check "crossover: low-pass BUT12 at 1.2 kHz" 'grep -Eq "^/channel/1/xover/lp sf BUT12 1k20$" "$work/amp.tzv"'
# The vertical drag may also move the pointer a pixel sideways, as a hand
# would: the frequency is 250 Hz within two steps.
check "PEQ band 3: about 250 Hz, +3 dB, Q 3.5, on again after Bypass" 'grep -Eq "^/channel/1/peq/3 sfff PEQ 2[45][0-9]\.[0-9] +\+3\.0 3\.50$" "$work/amp.tzv"'
band3() { sed -n "s#^/channel/$1/peq/3 ##p" "$work/amp.tzv"; }
check "Copy A to B reached the amplifier" '[ -n "$(band3 1)" ] && [ "$(band3 1)" = "$(band3 2)" ]'
check "mode STEREO after Cancel then Yes" 'grep -qx "/ampmode s STEREO" "$work/amp.tzv"'
check "10 ft of delay: 8.89 ms" 'grep -Eq "^/channel/1/delay fi +8\.89 0$" "$work/amp.tzv"'

echo "pages gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
