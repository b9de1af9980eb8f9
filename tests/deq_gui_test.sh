#!/usr/bin/env bash
# The Dynamic EQ page in the real program under Xvfb, online with a simulated
# amplifier in another process, used like a user with xdotool: both band
# graphs drawn, a handle drag and a typed threshold move band 1's level
# curves, and the amplifier ends up holding what was edited.
# Screenshots stay in $TZV_SHOTS when it is set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_online "$app" "$tzvctl"

# Window coordinates: the page starts at (8, 64) below the title bar, the
# margin and the page tabs; band 1's graph at (32, 10) of the page, 320 x 150.
# A level v (dB) lies at y = 150 - (v/60 + 1) * 150 * 6/7 in the graph.
gx=40 gy=74
shot() { import -window "$main" "$shots/$1.png"; }
# Whether the pixel at (x, y) of a screenshot is curve blue (0x2dc8ff, anti-aliased).
blue() { convert "$shots/$1.png" -format "%[fx:int(255*p{$2,$3}.b)] %[fx:int(255*p{$2,$3}.r)]" info: | awk '{ exit !($1 > 180 && $2 < 120) }'; }
# Blue somewhere in the rows y0..y1 of column x.
bluein() { for y in $(seq "$3" "$4"); do blue "$1" "$2" "$y" && return 0; done; return 1; }
levelY() { awk -v v="$1" -v gy=$gy 'BEGIN { printf "%d", gy + 150 - (v / 60 + 1) * 150 * 6 / 7 }'; }

xdotool windowfocus --sync "$main" 2>/dev/null
# The fifth tab, "Dynamic EQ" (twice: right after the connection question the
# first click may only bring the window back).
click 427 50
click 427 50
sleep 1
shot deq-start
# Band 1 is the built-in BP 50 Hz with 0 dB: its handle at x = 320 ln(2.5)/ln(1000) = 42.
hx=$((gx + 42 + 3))
check "band 1 graph: flat -50 dB curve" 'bluein deq-start $hx $(( $(levelY -50) - 1 )) $(( $(levelY -50) + 1 ))'
check "band 2 graph: flat 0 dB curve" 'bluein deq-start $((gx + 358 + 200)) $(( $(levelY 0) - 1 )) $(( $(levelY 0) + 1 ))'
check "band 1: nothing at -44 dB yet" '! bluein deq-start $hx $(( $(levelY -44) - 1 )) $(( $(levelY -44) + 1 ))'

# Drag band 1's handle 12 pixels up in 2-pixel moves: +0.5 dB a pixel, +6 dB.
xdotool mousemove --window "$main" $((gx + 42)) $((gy + 9)) mousedown 1
for up in 2 4 6 8 10 12; do xdotool mousemove --window "$main" $((gx + 42)) $((gy + 9 - up)); sleep 0.05; done
xdotool mouseup 1
sleep 1
shot deq-dragged
# Threshold -30, ratio 5: t = -37.5 dB, so -50 dB gets the whole +6 dB.
check "drag: the -50 dB curve rises to -44 dB at the band" 'bluein deq-dragged $hx $(( $(levelY -44) - 1 )) $(( $(levelY -44) + 1 ))'
check "drag: far from the band it stays at -50 dB" 'bluein deq-dragged $((gx + 300)) $(( $(levelY -50) - 1 )) $(( $(levelY -50) + 1 ))'

# Type -50 into band 1's threshold box: t = -57.5 dB, -50 dB now lies 7.5 dB
# above it and keeps 20 log10(1 + (10^0.3 - 1) 10^(-0.65 * 7.5 / 20)) = +3.9 dB.
typein 278 361 "-50"
sleep 0.6
shot deq-threshold
check "threshold: the -50 dB curve drops to -46.1 dB" 'bluein deq-threshold $hx $(( $(levelY -46.1) - 1 )) $(( $(levelY -46.1) + 1 )) && ! bluein deq-threshold $hx $(( $(levelY -44) - 1 )) $(( $(levelY -44) )) '
check "still online: every edit was echoed" 'sleep 1; titles | grep -Eqx " TZV Controller \[Device: TZV2000\]( \*)?"'

check "closed" 'close_main'
"$tzvctl" --device "udp:127.0.0.1:$port" pull "$work/amp.tzv" > /dev/null 2>&1
check "the amplifier holds band 1's new gain and threshold" 'grep -Eq "^/channel/1/deq/1/comp fff +\+6\.0 -50\.0 5\.0$" "$work/amp.tzv"'

echo "deq gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
