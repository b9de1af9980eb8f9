#!/usr/bin/env bash
# Number entry and the window's look in the real program under Xvfb, online
# with a simulated amplifier in another process, used like a user with
# xdotool: frequencies typed in the forms people use reach the amplifier as
# the numbers they mean, a decimal comma changes nothing, a drop-down list is
# dark, and the window manager is told the window's size is fixed (also after
# the window was moved). Screenshots stay in $TZV_SHOTS when it is set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
shots="${TZV_SHOTS:-$work}"
mkdir -p "$shots"

# A simulated amplifier's state before any program talks to it: another one
# of the same model, asked once and ended.
port=$(( 40000 + RANDOM % 20000 ))
"$tzvctl" simulate $((port + 1)) TZV2000 2> /dev/null & fresh=$!
started="$fresh"
waitfor '"$tzvctl" --device "udp:127.0.0.1:$((port + 1))" pull "$work/before.tzv" > /dev/null 2>&1' || { echo "no simulator"; exit 1; }
kill $fresh
# The amplifier the program talks to, and the program.
"$tzvctl" simulate $port TZV2000 2> "$work/sim.log" & started="$!"
device="udp:127.0.0.1:$port"
export TZV_DEVICE="$device"
connect_program "$app"
xdotool windowfocus --sync "$main" 2>/dev/null

shot() { import -window "$main" "$shots/$1.png"; }
# The size hints the window manager reads: minimum and maximum both the window's size.
fixedsize() {
  local hints
  eval "$(xdotool getwindowgeometry --shell "$main")"
  hints="$(xprop -id "$main" WM_NORMAL_HINTS)"
  echo "$hints" | grep -q "minimum size: $WIDTH by $HEIGHT" && echo "$hints" | grep -q "maximum size: $WIDTH by $HEIGHT"
}
# Red, green and blue (0..255) of the screenshot's pixel at (x, y).
rgb() { convert "$shots/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }

check "window: fixed size for the window manager" 'waitfor fixedsize'
# Moving the window by its title bar (JUCE writes its hints anew on a move).
xdotool mousemove --window "$main" 300 12 mousedown 1
for s in 10 20 30 40; do xdotool mousemove --window "$main" $((300 + s)) $((12 + s)); sleep 0.05; done
xdotool mouseup 1
sleep 0.5
check "window: still fixed after a move" 'waitfor fixedsize'

# Filter/Crossover (window coordinates: the page starts at (9, 64)); the
# frequency fields of channel A's high-pass and low-pass, channel B's
# high-pass and low-pass.
click 222 50
typein 101 426 "2.5k"
typein 290 427 "1.2 kHz"
typein 457 426 "1e3"
typein 649 426 "3,5k"
shot entry-typed

# Configuration: the load list of channel A, opened.
click 117 50
click 267 418
sleep 0.5
# The list is a window of its own: the screen is taken.
import -window root "$shots/entry-load-list.png"
eval "$(xdotool getwindowgeometry --shell "$main")"
check "drop-down list: dark grey, not white" '[ "$(rgb entry-load-list $((X + 308)) $((Y + 440)))" = "51 51 51" ]'
xdotool key Escape
sleep 0.3

check "closed" 'close_main'
"$tzvctl" --device "$device" pull "$work/amp.tzv" > /dev/null 2>&1
cp "$work/before.tzv" "$work/amp.tzv" "$shots/" 2>/dev/null
line() { grep "^/channel/$2/xover/$3 " "$work/$1.tzv"; }
check "\"2.5k\": channel A high-pass at 2k50" 'line amp 1 hp | grep -Eq " 2k50$"'
check "\"1.2 kHz\": channel A low-pass at 1k20" 'line amp 1 lp | grep -Eq " 1k20$"'
check "\"1e3\": channel B high-pass at 1k00" 'line amp 2 hp | grep -Eq " 1k00$"'
check "\"3,5k\": channel B low-pass unchanged" '[ -n "$(line before 2 lp)" ] && [ "$(line amp 2 lp)" = "$(line before 2 lp)" ]'

echo "entry gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
