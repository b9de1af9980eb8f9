#!/usr/bin/env bash
# A speaker measured, in the real program under Xvfb, online with a
# simulated amplifier in another process, used like a user with xdotool: a
# two-way speaker on a Bi-Amp crossover (LR24 at 2 kHz), a woofer and a
# tweeter measurement loaded through the "Measurement" menu, the graph
# switched to phase and group delay, a handle dragged, "Align" applied and
# sent, Ctrl+Z taking it back, and the graph exported as PNG and SVG.
# Screenshots and the exported pictures stay in $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl"
shot() { settled_part_shot "$main" "$shots/measure-$1.png" XoverPage; }
# A key to the program's window, which has the X server's focus (as a
# desktop gives the window clicked last).
key() { timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key "$1"; }

# The speaker's two drivers as a measurement program would export them
# (levels in dB, phase in degrees, 48 points an octave): the woofer a
# second-order high-pass at 40 Hz and low-pass at 3 kHz, the tweeter a
# second-order high-pass at 1.2 kHz whose sound arrives 0.25 ms later.
drivers() {
  awk -v which="$1" 'function hp(f, f0, q) { x = f / f0; dr = 1 - x * x; di = x / q; d = dr * dr + di * di;
                                          # s^2 / (s^2 + s/q + 1), s = jx: -x^2 / (dr + j di)
                                          re = -x * x * dr / d; im = x * x * di / d }
    function lp(f, f0, q) { x = f / f0; dr = 1 - x * x; di = x / q; d = dr * dr + di * di; re = dr / d; im = -di / d }
    BEGIN {
      pi = atan2(0, -1)
      print "* Measurement data measured by a test"; print "* Freq(Hz) SPL(dB) Phase(degrees)"
      for (f = 10; f <= 24000; f *= 2 ^ (1 / 48)) {
        if (which == "woofer") { hp(f, 40, 0.7); ar = re; ai = im; lp(f, 3000, 0.7); t = 0 }
        else { hp(f, 1200, 0.7); ar = 1; ai = 0; t = 0.00025 }
        r = ar * re - ai * im; i = ar * im + ai * re
        w = -2 * pi * f * t; pr = r * cos(w) - i * sin(w); pim = r * sin(w) + i * cos(w)
        printf "%.6f %.6f %.6f\n", f, 85 + 10 * log(pr * pr + pim * pim) / log(10), atan2(pim, pr) * 180 / pi
      }
    }'
}
drivers woofer > "$work/woofer.txt"
drivers tweeter > "$work/tweeter.txt"

# The amplifier holds the Bi-Amp crossover before the program connects.
"$tzvctl" defaults | sed -e 's#^/ampmode s .*#/ampmode s BIAMP1#' \
  -e 's#^/channel/1/xover/lp sf .*#/channel/1/xover/lp sf LR24 2k00#' \
  -e 's#^/channel/2/xover/hp sf .*#/channel/2/xover/hp sf LR24 2k00#' > "$work/two-way.tzv"
"$tzvctl" --device "$TZV_DEVICE" push "$work/two-way.tzv" > /dev/null 2>&1 || { echo "the simulator took no settings"; exit 1; }
connect_program "$app"
check "the crossover page by its tab" 'show_page Filter/Crossover'

# The menu's first entry loads for channel A, its fourth for channel B (its
# second and third, channel A's recent files and Forget, take the keys once
# channel A holds one).
check "the woofer loads for channel A" 'load_measurement "XoverPage > Measurement" 1 "$work/woofer.txt" "Measurement for channel A" measure-a'
shot woofer
check "the tweeter loads for channel B" 'load_measurement "XoverPage > Measurement" 4 "$work/tweeter.txt" "Measurement for channel B" measure-b'
# Align takes a click once both channels hold a measurement.
check "Align is there to click with both measured" 'waitfor "[ \"\$(shown \"XoverPage > Align\")\" = off ]"'
shot level

# The view: phase, then group delay (the view box's list, by keys).
view() {
  clickon "XoverPage > view" || return 1
  waitfor 'control menu > /dev/null' || { echo "the view list did not open"; return 1; }
  xdotool key "$1" Return
  waitfor "[ \"\$(shown \"XoverPage > view\")\" = \"$2\" ]" || { echo "the view shows \"$(shown "XoverPage > view")\", not \"$2\""; return 1; }
}
check "the view: phase" 'view Down Phase'
shot phase
check "the view: group delay" 'view Down "Group delay"'
shot group-delay

# A handle dragged from 2 kHz towards 1 kHz: channel B's high-pass (handle
# 3, in front of channel A's low-pass at the same frequency). It is pressed
# where the program says it is and has taken the press (a pressed handle has
# the focus) before the pointer moves; the moves follow in order.
drag_left() {
  local x y s
  waitfor "control \"$1\" > /dev/null" || { echo "no control \"$1\" on the screen"; return 1; }
  read -r x y <<<"$(at "$1")"
  xdotool mousemove "$x" "$y" mousedown 1
  waitfor "is_focused \"$1\"" || { xdotool mouseup 1; echo "\"$1\" did not take the press ($(focused))"; return 1; }
  for s in $(seq 4 4 "$2"); do xdotool mousemove $((x - s)) "$y"; done
  shot dragging
  xdotool mouseup 1
}
check "handle 3 takes the drag" 'drag_left "XoverPage > handle 3" 60'
check "the dragged high-pass reached the amplifier" 'waitfor "held /channel/2/xover/hp | grep -Eq \"^sf LR24 (1k[0-9]{2}|[0-9]{3}\\.[0-9])$\""'
key ctrl+z
check "Ctrl+Z: the high-pass is back at 2 kHz" 'holds /channel/2/xover/hp "sf LR24 2k00"'

# Align: the woofer waits for the tweeter.
check "the view: phase again" 'view Up Phase'
clickon "XoverPage > Align"
check "Align asks" 'waitfor "box_title \"^Align\$\" > /dev/null"'
import -window root "$shots/measure-align-question.png"
check "Align applied" 'answer "^Align$" Return'
check "the woofer's delay reached the amplifier" 'waitfor "held /channel/1/delay | grep -Eq \"^fi +0\\.([1-9][0-9]|0[1-9]) 0$\""'
shot aligned
key ctrl+z
check "Ctrl+Z: the delay is 0 again" 'holds /channel/1/delay "fi   0.00 0"'
shot undone

# Export: PNG and SVG, into the test's own folder (then kept with the screenshots).
export_as() {
  clickon "XoverPage > Export graph..." || return 1
  choose_file "Export graph" "$1" "measure-export-chooser"
}
check "exported as PNG" 'export_as "$work/graph.png" && waitfor "[ -s \"$work/graph.png\" ]"'
check "exported as SVG" 'export_as "$work/graph.svg" && waitfor "[ -s \"$work/graph.svg\" ]"'
check "the PNG is 1200 x 700" 'identify "$work/graph.png" | grep -q " 1200x700 "'
check "the SVG is a picture of 1200 x 700" 'grep -q "viewBox=\"0 0 1200 700\"" "$work/graph.svg"'
cp "$work/graph.png" "$shots/measure-graph.png" 2>/dev/null
cp "$work/graph.svg" "$shots/measure-graph.svg" 2>/dev/null

check "closing ends the process" 'close_main'
echo "measure gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
