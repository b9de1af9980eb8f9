#!/usr/bin/env bash
# The Filter/Crossover, Parametric EQ and Configuration pages in the real
# program under Xvfb, online with a simulated amplifier in another process,
# used like a user with xdotool: typed values, handle drags and wheel turns,
# Bypass, Copy A to B and a mode change answered both ways. At the end the
# amplifier holds what was edited. Every control is found where the program
# says it is (the layout file); every step waits for the program to have
# taken the one before. Screenshots stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_online "$app" "$tzvctl"
shot() { import -window "$main" "$shots/$1.png"; }
# The amplifier's state now, in $work/amp.tzv.
pull() { amp pull "$work/amp.tzv"; }
# Whether the handle $1's centre lies within 3 pixels of $2 (screen x).
handle_at() { control "$1" | awk -F'\t' -v x="$2" '{ d = $2 + int($4 / 2) - x; exit !(d * d <= 9) }'; }
# The screen x of frequency $1 on the page $2's graph: it lies at (50, 10)
# of the page, 660 pixels wide from 20 Hz to 20 kHz.
graph_x() { control "$2" | awk -F'\t' -v f="$1" '{ printf "%d", $2 + 50 + 660 * log(f / 20) / log(1000) }'; }

# Filter/Crossover: channel A's low-pass at 1.2 kHz by typing, then two wheel
# steps up on its handle from "OFF": BUT6, then BUT12.
check "the Filter/Crossover page by its tab" 'show_page Filter/Crossover'
check "\"1k2\" typed: channel A's low-pass shows 1k20" 'typeinto "XoverPage > freq text editor[2]" "1k2" "1k20"'
shot xover-typed
# The low-pass's handle moves to 1.2 kHz on the graph.
check "the low-pass's handle at 1.2 kHz" 'waitfor "handle_at \"XoverPage > handle 2\" $(graph_x 1200 XoverPage)"'
xdotool mousemove $(at "XoverPage > handle 2")
xdotool click 4
check "a wheel step up from OFF: Butterworth 6 dB" 'waitfor "[ \"\$(shown \"XoverPage > FilterType[2]\")\" = Butterworth ] && shown \"XoverPage > FilterSlope[2]\" | grep -q \"^6 \""'
xdotool click 4
check "another one: 12 dB" 'waitfor "shown \"XoverPage > FilterSlope[2]\" | grep -q \"^12 \""'
shot xover-wheel

# Parametric EQ: band 3 +3 dB by dragging its handle 12 px up (2 px a 0.5 dB
# step), 250 Hz and Q 3.5 by typing, Bypass down and up, then Copy A to B.
check "the Parametric EQ page by its tab" 'show_page "Parametric EQ"'
check "band 3's handle dragged 12 px up" 'dragon "PeqPage > handle 3" 12'
check "the drag gave band 3 +3 dB" 'waitfor "[ \"\$(shown \"PeqTab > EQ gain[3]\")\" = 3 ]"'
check "band 3's frequency typed" 'typeinto "PeqTab > freq text editor[3]" "250" "250.0"'
check "band 3's Q typed" 'typeinto "PeqTab > qual text editor[3]" "3.5" "3.50"'
shot peq-edited
clickon "PeqTab > Bypass"
check "Bypass down" 'waitfor "[ \"\$(shown \"PeqTab > Bypass\")\" = on ]"'
shot peq-bypassed
clickon "PeqTab > Bypass"
check "Bypass up again" 'waitfor "[ \"\$(shown \"PeqTab > Bypass\")\" = off ]"'
clickon "PeqPage > Copy A to B"
check "Copy A to B asks, and Return answers Yes" 'answer "Copy Channel A to Channel B" Return'
band3() { sed -n "s#^/channel/$1/peq/3 ##p" "$work/amp.tzv"; }
check "the copy reached the amplifier" 'waitfor "pull && [ -n \"\$(band3 1)\" ] && [ \"\$(band3 1)\" = \"\$(band3 2)\" ]"'
shot peq-copied

# Configuration: 10 ft of delay typed; "Stereo" answered "Cancel", then "Yes".
check "the Configuration page by its tab" 'show_page Configuration'
typeinto "delay A feet" "10"
# 10 ft = 3.048 m; at 343 m/s that is 8.89 ms.
check "10 ft of delay typed: 8.89 ms" 'waitfor "[ \"\$(shown \"delay A msec\")\" = 8.89 ]"'
shot config-typed
clickon "mode Button[2]"
check "Stereo asks first, and Escape cancels" 'answer "Changing Amplifier Mode" Escape'
check "the mode stays Dual after Cancel" '[ "$(shown "mode Button[1]")" = on ] && [ "$(shown "mode Button[2]")" = off ]'
shot config-cancelled
clickon "mode Button[2]"
check "Stereo asks again, and Return answers Yes" 'answer "Changing Amplifier Mode" Return'
check "the mode is Stereo then" 'waitfor "[ \"\$(shown \"mode Button[2]\")\" = on ]"'
shot config-stereo
# The mode is the last edit: once the amplifier holds it, every edit has
# been sent, and had one gone unanswered the link would be down.
check "the amplifier takes the mode" 'waitfor "pull && grep -qx \"/ampmode s STEREO\" \"$work/amp.tzv\""'
check "still online: every edit was echoed" 'titles | grep -Eqx " TZV Controller \[Device: TZV2000\]( \*)?"'

check "closed" 'close_main'
pull
cp "$work/amp.tzv" "$shots/amp.tzv" 2>/dev/null
check "crossover: low-pass BUT12 at 1.2 kHz" 'grep -Eq "^/channel/1/xover/lp sf BUT12 1k20$" "$work/amp.tzv"'
check "PEQ band 3: 250 Hz, +3 dB, Q 3.5, on again after Bypass" 'grep -Eq "^/channel/1/peq/3 sfff PEQ 250\.0 +\+3\.0 3\.50$" "$work/amp.tzv"'
check "Copy A to B reached the amplifier" '[ -n "$(band3 1)" ] && [ "$(band3 1)" = "$(band3 2)" ]'
check "mode STEREO after Cancel then Yes" 'grep -qx "/ampmode s STEREO" "$work/amp.tzv"'
check "10 ft of delay: 8.89 ms" 'grep -Eq "^/channel/1/delay fi +8\.89 0$" "$work/amp.tzv"'

echo "pages gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
