#!/usr/bin/env bash
# The real program in a real window under Xvfb, driven like a user with
# xdotool: one window with its title, a second start leaves one window, the
# connection question appears by itself and "Connect" (Return) takes the
# program online, Connect again goes offline, closing ends the process.
set -u
app="$1"
source "$(dirname "$0")/xvfb_common.sh"
export TZV_DEVICE=virtual

"$app" > "$work/app.log" 2>&1 & pid=$!
started="$pid"
check "window appears" 'waitfor "titles | grep -q \"TZV Controller\""'
check "question appears by itself" 'waitfor "xdotool search --name \"VIVirizav amplifier connected\" > /dev/null"'
check "title before connecting" 'titles | grep -qx " TZV Controller \[not connected!\]"'

"$app" > /dev/null 2>&1; rc=$?
check "second start ends at once" '[ $rc -eq 0 ]'
check "still one main window" '[ "$(titles | grep -c "^ TZV Controller \[")" -eq 1 ]'

question=$(xdotool search --name "VIVirizav amplifier connected" | head -1)
xdotool windowactivate --sync "$question" 2>/dev/null || xdotool windowfocus --sync "$question"
xdotool key --window "$question" Return
check "online with the model in the title" 'waitfor "titles | grep -qx \" TZV Controller \[Device: TZV2000\]\""'
green() { import -window root "$work/online.png" 2>/dev/null; convert "$work/online.png" -fill black +opaque "#00FF00" -fill white -opaque "#00FF00" -format "%[fx:int(mean*w*h)]" info:; }
check "lit meter segments on screen" 'waitfor "[ \$(green) -gt 200 ]"'

# Connect again goes offline: the button sits at (24, 30) of the Setup page,
# below the window's 26-pixel title bar, the 8-pixel margin and the tabs.
main=$(xdotool search --name "TZV Controller \[" | head -1)
xdotool mousemove --window "$main" $((8 + 24 + 60)) $((26 + 8 + 30 + 30 + 12)) click 1
check "Connect again goes offline" 'waitfor "titles | grep -qx \" TZV Controller \[not connected!\]\""'

# The close button at the right end of the title bar.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH - 17)) 13 click 1
check "closing ends the process" 'waitfor "! kill -0 $pid 2>/dev/null"'

echo "gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
