#!/usr/bin/env bash
# The window at the desktop's scale and the graph handles by keyboard, in the
# real program under Xvfb, as a user would (xdotool):
# 1. with Xft.dpi 96, 120, 144 and 192 on the X server the window is 1, 1.25,
#    1.5 and 2 times its size; Ctrl+1..5 show the five pages, each kept as
#    $shots/scale-DPI-PAGE.png; the 2x pictures scaled down agree with the 1x
#    ones, and they are drawn anew, not the 1x pictures stretched;
# 2. --scale 1.25 wins over the desktop's 192 dpi for its run;
# 3. against a simulated amplifier in another process: a click on the handle
#    of band 2 of the Parametric EQ, then Up, Up, Right and Page Up: the
#    amplifier takes each value; Ctrl+Z takes the run of keys back as one step.
set -u
app="$1"
tzvctl="$2"
XVFB_SCREEN=2000x1200x24
source "$(dirname "$0")/xvfb_common.sh"
shots="${TZV_SHOTS:-$work}"
mkdir -p "$shots"
# The window's size at 100 % (the content and JUCE's title bar and frame).
base_w=914 base_h=544
geometry() { xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p'; }
# Whether the window is the scale times its size, give or take a pixel of rounding.
sized() {
  geometry | awk -F x -v w=$base_w -v h=$base_h -v s="$1" \
    '{ dw = $1 - w * s; dh = $2 - h * s; exit !(dw * dw <= 1 && dh * dh <= 1) }'
}
# The root mean square difference of two pictures of one size (0 to 1).
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\))/\1/p'; }
# The program with no amplifier to find (nothing answers on that port),
# once it shows its pages.
start_offline() {
  TZV_DEVICE="udp:127.0.0.1:9" launch "TZV Controller" "$app" "$@" || exit 1
  main=$(xdotool search --name "TZV Controller" | head -1)
  waitfor '[ "$(shown_page)" = Setup ]' || echo "no page shown"
  timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null
}
page_names=(Setup Configuration Filter/Crossover "Parametric EQ" "Dynamic EQ")
stop_program() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

# 1. The desktop's dpi, each page.
for dpi_scale in 96:1 120:1.25 144:1.5 192:2; do
  dpi=${dpi_scale%:*} scale=${dpi_scale#*:}
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  start_offline
  check "$dpi dpi: the window is $scale times its size ($(geometry))" 'sized $scale'
  for page in 1 2 3 4 5; do
    xdotool key "ctrl+$page"
    waitfor '[ "$(shown_page)" = "${page_names[page - 1]}" ]' || echo "Ctrl+$page did not show ${page_names[page - 1]}"
    settled_shot "$main" "$shots/scale-$dpi-$page.png"
  done
  check "$dpi dpi: Ctrl+1..5 show five different pages" \
    '[ "$(md5sum "$shots"/scale-$dpi-[1-5].png | cut -d" " -f1 | sort -u | wc -l)" -eq 5 ]'
  stop_program
done

# The 2x pictures against the 1x ones, page by page: scaled down they agree
# (the same layout, nothing clipped or moved), while the 1x picture stretched
# to 2x differs from them clearly (they are drawn at 2x, not stretched).
for page in 1 2 3 4 5; do
  convert "$shots/scale-192-$page.png" -resize 50% "$work/down.png"
  convert "$shots/scale-96-$page.png" -resize 200% "$work/up.png"
  down=$(rmse "$work/down.png" "$shots/scale-96-$page.png")
  stretched=$(rmse "$work/up.png" "$shots/scale-192-$page.png")
  echo "page $page: 2x scaled down vs 1x $down; 1x stretched vs 2x $stretched"
  check "page $page: the 2x window scaled down agrees with the 1x one" 'awk -v d="$down" "BEGIN { exit !(d < 0.08) }"'
  check "page $page: the 2x window is drawn anew, not stretched" 'awk -v d="$down" -v s="$stretched" "BEGIN { exit !(s > d * 1.15) }"'
done

# 2. The command line wins over the desktop's 192 dpi.
start_offline --scale 1.25
check "--scale 1.25 at 192 dpi: the window is 1.25 times its size ($(geometry))" 'sized 1.25'
stop_program

# 3. A handle by keyboard, at 100 %.
echo "Xft.dpi: 96" | xrdb -nocpp -merge
start_simulator "$tzvctl" "$work/taken.log"
squeezed() { held "$1" | tr -s " "; }
connect_program "$app"
before="$(squeezed /channel/1/peq/2)"
check "band 2 starts as the built-in settings have it ($before)" '[ "$before" = "sfff PEQ 100.0 +0.0 1.00" ]'
# The Parametric EQ page by its tab, right after the connection question
# closed (Ctrl+4 was tested above), then band 2's handle, clicked where the
# program says it is: it takes the focus.
check "the Parametric EQ page by its tab" 'show_page "Parametric EQ"'
lines=$(wc -l < "$work/taken.log")
check "a click gives band 2's handle the focus" 'focus_on "PeqPage > handle 2"'
# Keys 0.1 s apart: one run (a step ends after half a second without an edit).
xdotool key --delay 100 Up Up Right Page_Up
# What the amplifier took since the click; a loaded machine may take a while.
taken_since() { tail -n +$((lines + 1)) "$work/taken.log" | grep '^/channel/1/peq/2 ' | tr -s " "; }
waitfor 'taken_since | grep -qx "/channel/1/peq/2 sfff PEQ 102.6 +1.0 1.05"'
import -window "$main" "$shots/scale-keys.png"
taken_since > "$work/keys.log"
cat "$work/keys.log"
# 100 Hz * 2^(1/24) = 102.93 Hz; the frequency grid's step nearest it is
# 142 (600 log10(102.93 / 20) / 3 = 142.3), 20 * 1000^(142/600) = 102.6 Hz.
# The Q one step up from 1.00 is 1.05.
expected="/channel/1/peq/2 sfff PEQ 100.0 +0.5 1.00
/channel/1/peq/2 sfff PEQ 100.0 +1.0 1.00
/channel/1/peq/2 sfff PEQ 102.6 +1.0 1.00
/channel/1/peq/2 sfff PEQ 102.6 +1.0 1.05"
# A value still queued when the next one comes is replaced by it (the link
# sends the newest): on a loaded machine some may be skipped, never reordered.
in_order() {
  awk -v want="$expected" 'BEGIN { n = split(want, w, "\n") }
    { for (i = at + 1; i <= n && w[i] != $0; ++i); if (i > n) { bad = 1; exit } at = i }
    END { exit bad || at != n }' "$work/keys.log"
}
check "the amplifier took the keys' values in turn, the last one last" 'in_order'
after="$(squeezed /channel/1/peq/2)"
check "the amplifier holds the last of them" '[ "$after" = "sfff PEQ 102.6 +1.0 1.05" ]'
xdotool key ctrl+z
check "one Ctrl+Z takes the whole run back on the amplifier" 'waitfor "[ \"\$(squeezed /channel/1/peq/2)\" = \"$before\" ]"'
check "the undo button is grey then" 'waitfor "shown undo | grep -q disabled"'
# A second Ctrl+Z has nothing to undo: once the program has taken it (and
# Ctrl+1 after it) the amplifier still holds the value.
xdotool key ctrl+z ctrl+1
waitfor '[ "$(shown_page)" = Setup ]'
check "and there was no step before it" '[ "$(squeezed /channel/1/peq/2)" = "$before" ]'

echo "scaling and keys: $passed passed, $failed failed"
[ $failed -eq 0 ]
