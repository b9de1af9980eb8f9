#!/usr/bin/env bash
# The Dynamic EQ page in the real program under Xvfb, online with a simulated
# amplifier in another process, used like a user with xdotool: both band
# graphs drawn, a handle drag and a typed threshold move band 1's level
# curves, and the amplifier ends up holding what was edited. Every control is
# found where the program says it is (the layout file).
# Screenshots stay in $TZV_SHOTS when it is set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_online "$app" "$tzvctl"

shot() { import -window "$main" "$shots/$1.png"; }
# Whether the pixel at (x, y) of a screenshot is curve blue (0x2dc8ff, anti-aliased).
blue() { convert "$shots/$1.png" -format "%[fx:int(255*p{$2,$3}.b)] %[fx:int(255*p{$2,$3}.r)]" info: | awk '{ exit !($1 > 180 && $2 < 120) }'; }
# Blue somewhere in the rows y0..y1 of column x.
bluein() { for y in $(seq "$3" "$4"); do blue "$1" "$2" "$y" && return 0; done; return 1; }
# Blue within a pixel of level $3 (dB) in column $2 of graph $4 (0 or 1).
# Window coordinates: the page's top left less the window's, then band 1's
# graph at (32, 10) of the page, band 2's at (390, 10), 320 x 150 each; a level
# v (dB) lies at y = 150 - (v/60 + 1) * 150 * 6/7 in a graph.
curve_at() {
  local y; y=$(awk -v v="$3" -v gy="$gy" 'BEGIN { printf "%d", gy + 150 - (v / 60 + 1) * 150 * 6 / 7 }')
  bluein "$1" "$2" $((y - 1)) $((y + 1))
}
# Types $4 into the value box of the knob whose path ends with $1, found at
# ($2, $3) from the knob's top left, and presses Return once the box shows
# it; then waits until the knob holds $5.
typeinto_box() {
  clickon "$1" "$2" "$3" || return 1
  waitfor "is_focused \"$1\"" || { echo "\"$1\" did not take the focus ($(focused))"; return 1; }
  xdotool key ctrl+a
  xdotool type --delay 20 -- "$4"
  xdotool key Return
  waitfor "[ \"\$(shown \"$1\")\" = \"$5\" ]" || { echo "\"$1\" holds \"$(shown "$1")\", not \"$5\""; return 1; }
}

check "the Dynamic EQ page by its tab" 'show_page "Dynamic EQ"'
read -r px py <<<"$(at DeqPage 0 0)"
eval "$(xdotool getwindowgeometry --shell "$main")"
gx=$((px - X + 32)) gy=$((py - Y + 10))
# Band 1 is the built-in BP 50 Hz with 0 dB: its handle at x = 320 ln(2.5)/ln(1000) = 42.
hx=$((gx + 42 + 3))
# The graphs once painted: the screenshot is taken again until they are.
start_drawn() { shot deq-start && curve_at deq-start $hx -50 && curve_at deq-start $((gx + 358 + 200)) 0; }
waitfor start_drawn
check "band 1 graph: flat -50 dB curve" 'curve_at deq-start $hx -50'
check "band 2 graph: flat 0 dB curve" 'curve_at deq-start $((gx + 358 + 200)) 0'
check "band 1: nothing at -44 dB yet" '! curve_at deq-start $hx -44'

# Drag band 1's handle 12 pixels up in 2-pixel moves: +0.5 dB a pixel, +6 dB.
check "band 1's handle dragged 12 px up" 'dragon "DeqPage > handle 1" 12'
check "the drag gave band 1 +6 dB" 'waitfor "[ \"\$(shown \"DEQ gain[1]\")\" = 6 ]"'
# Threshold -30, ratio 5: t = -37.5 dB, so -50 dB gets the whole +6 dB.
dragged_drawn() { shot deq-dragged && curve_at deq-dragged $hx -44; }
check "drag: the -50 dB curve rises to -44 dB at the band" 'waitfor dragged_drawn'
check "drag: far from the band it stays at -50 dB" 'curve_at deq-dragged $((gx + 300)) -50'

# Type -50 into band 1's threshold box (below its knob): t = -57.5 dB, -50 dB
# now lies 7.5 dB above it and keeps
# 20 log10(1 + (10^0.3 - 1) 10^(-0.65 * 7.5 / 20)) = +3.9 dB.
check "-50 typed into band 1's threshold" 'typeinto_box "DEQ theshold[1]" 24 50 -50 -50'
threshold_drawn() {
  local y44; y44=$(awk -v gy="$gy" 'BEGIN { printf "%d", gy + 150 - (-44 / 60 + 1) * 150 * 6 / 7 }')
  shot deq-threshold && curve_at deq-threshold $hx -46.1 && ! bluein deq-threshold $hx $((y44 - 1)) $y44
}
check "threshold: the -50 dB curve drops to -46.1 dB" 'waitfor threshold_drawn'
# The threshold is the last edit: once the amplifier holds it, every edit has
# been sent, and had one gone unanswered the link would be down.
band1_taken() { amp pull "$work/amp.tzv" && grep -Eq "^/channel/1/deq/1/comp fff +\+6\.0 -50\.0 5\.0$" "$work/amp.tzv"; }
check "the amplifier takes the gain and the threshold" 'waitfor band1_taken'
check "still online: every edit was echoed" 'titles | grep -Eqx " TZV Controller \[Device: TZV2000\]( \*)?"'

check "closed" 'close_main'
check "the amplifier holds band 1's new gain and threshold" 'band1_taken'

echo "deq gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
