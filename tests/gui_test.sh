#!/usr/bin/env bash
# The real program in a real window under Xvfb, driven like a user with
# xdotool: one window with its title, its icon and the window class the menu
# entry names, a second start leaves one window, the
# connection question appears by itself and "Connect" (Return) takes the
# program online, Connect again goes offline, Save and Load open their file
# choosers (a typed name saves, Escape closes), closing ends the process; a
# wrong TZV_DEVICE shows its box and ends the program when it is closed.
set -u
app="$1" source="$2"
source "$(dirname "$0")/xvfb_common.sh"
export TZV_DEVICE=virtual

"$app" > "$work/app.log" 2>&1 & pid=$!
started="$pid"
check "window appears" 'waitfor "titles | grep -q \"TZV Controller\""'
check "question appears by itself" 'waitfor "xdotool search --name \"VIVirizav amplifier connected\" > /dev/null"'
check "title before connecting" 'titles | grep -qx " TZV Controller \[not connected!\]"'

# Docks group the window under the menu entry by its class (\s is a blank).
main=$(xdotool search --name "TZV Controller \[" | head -1)
class="$(sed -n "s/^StartupWMClass=//p" "$source/packaging/tzv-controller.desktop" | sed "s/\\\\s/ /g")"
check "WM_CLASS is the menu entry's StartupWMClass" '[ "$(xprop -id "$main" WM_CLASS)" = "WM_CLASS(STRING) = \"$class\", \"$class\"" ]'
# _NET_WM_ICON: width, height, then one ARGB value per pixel, row by row.
xprop -id "$main" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr -d ' ' | tr ',' '\n' > "$work/icon"
check "window icon is 128x128" '[ "$(head -2 "$work/icon" | tr "\n" " ")" = "128 128 " ] && [ $(grep -c "" "$work/icon") -eq $((2 + 128 * 128)) ]'
# The icon's pixels are those of the drawn 128 PNG (within rounding).
pixel_png() { convert "$source/resources/icons/tzv-controller-128.png" -crop "1x1+$1+$2" -depth 8 txt:- | sed -n "s/.*#\([0-9A-F]\{8\}\).*/\1/p"; }
pixel_x() { printf "%08X" "$(sed -n "$((3 + $2 * 128 + $1))p" "$work/icon")"; }
same_pixel() {
  local p="$(pixel_png "$1" "$2")" x="$(pixel_x "$1" "$2")"   # RRGGBBAA and AARRGGBB
  [ ${#p} -eq 8 ] && [ ${#x} -eq 8 ] || return 1
  [ "${p:6:2}${x:0:2}" = 0000 ] && return 0                    # clear: colour doesn't count
  for i in 0 2 4; do d=$(( 16#${p:$i:2} - 16#${x:$((i + 2)):2} )); [ ${d#-} -le 2 ] || return 1; done
  [ "${p:6:2}" = "${x:0:2}" ]
}
for xy in "64 64" "20 110" "95 100" "2 2"; do
  check "icon pixel at $xy as drawn" "same_pixel $xy"
done

"$app" > /dev/null 2>&1; rc=$?
check "second start ends at once" '[ $rc -eq 0 ]'
check "still one main window" '[ "$(titles | grep -c "^ TZV Controller \[")" -eq 1 ]'
# On another display (another desktop) it starts beside this one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display2" > /dev/null 2>&1 & started="$started $!"
waitfor '[ -s "$work/display2" ]'
other=":$(head -1 "$work/display2")"
DISPLAY="$other" TZV_LAYOUT_FILE= "$app" > "$work/other.log" 2>&1 & started="$started $!"
check "on another display a second instance shows its window" \
  'waitfor "DISPLAY=$other xdotool search --name \"TZV Controller\" > /dev/null"'

check "Connect (Return) answers the question" 'answer "VIVirizav amplifier connected" Return'
check "online with the model in the title" 'waitfor "titles | grep -qx \" TZV Controller \[Device: TZV2000\]\""'
green() { import -window root "$work/online.png" 2>/dev/null; convert "$work/online.png" -fill black +opaque "#00FF00" -fill white -opaque "#00FF00" -format "%[fx:int(mean*w*h)]" info:; }
check "lit meter segments on screen" 'waitfor "[ \$(green) -gt 200 ]"'

# Connect again goes offline.
main=$(xdotool search --name "TZV Controller \[" | head -1)
clickon "RQseries > sync to amp"
check "Connect again goes offline" 'waitfor "titles | grep -qx \" TZV Controller \[not connected!\]\""'

# Save, through the file chooser: a name typed and "Save" write the file;
# Load's chooser closed with Escape changes nothing.
clickon "RQseries > Save"
check "Save opens the file chooser" 'waitfor "box_title \"Save as preset file\" > /dev/null"'
check "a name typed and Save take it" 'choose_file "Save as preset file" "$work/saved.tzv" gui-save-chooser'
check "the chosen file is written" 'waitfor "[ -s \"$work/saved.tzv\" ]"'
check "the chooser closes" 'waitfor "! xdotool search --name \"Save as preset file\" > /dev/null"'
timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null
clickon "RQseries > Load"
check "Load opens the file chooser" 'waitfor "box_title \"Please select the preset\" > /dev/null"'
check "Escape closes it, nothing is shown" 'box_focused "Please select the preset" > /dev/null && xdotool key Escape &&
  waitfor "! box_title \"Please select the preset\" > /dev/null && ! xdotool search --name \"Please select the preset\" > /dev/null" &&
  ! xdotool search --name "Failed to open" > /dev/null'

# The close button at the right end of the title bar.
clickon "$(main_close)"
check "closing ends the process" 'waitfor "! kill -0 $pid 2>/dev/null"'

# A TZV_DEVICE that can't be used is named in a box before any window
# opens (and before the program reports its controls); the program ends
# once the box is closed.
TZV_DEVICE=bogus "$app" > "$work/wrong.log" 2>&1 & wrong=$!
started="$started $wrong"
check "a wrong TZV_DEVICE shows its box" 'waitfor "xdotool search --name \"^TZV Controller\$\" > /dev/null"'
box=$(xdotool search --name "^TZV Controller$" | head -1)
check "the box has the keyboard focus" 'waitfor "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = \"$box\" ]"'
# Half a second later it still runs: the box waits for its answer.
check "the program still runs while the box is open" 'sleep 0.5; kill -0 $wrong 2>/dev/null'
xdotool key Return
check "closing the box ends the program" 'waitfor "! kill -0 $wrong 2>/dev/null"'

echo "gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
