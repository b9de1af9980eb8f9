#!/usr/bin/env bash
# Number entry and the window's look in the real program under Xvfb, online
# with a simulated amplifier in another process, used like a user with
# xdotool: frequencies typed in the forms people use reach the amplifier as
# the numbers they mean, a decimal comma changes nothing, a drop-down list is
# dark, and the window manager is told the window's size is fixed (also after
# the window was moved). Every control is found where the program says it is
# (the layout file). Screenshots stay in $TZV_SHOTS when it is set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"

# The amplifier, and its state before any program talks to it.
start_simulator "$tzvctl"
waitfor 'amp pull "$work/before.tzv"' || { echo "no simulator"; cat "$work/tzvctl.log"; exit 1; }
connect_program "$app"

shot() { import -window "$main" "$shots/$1.png"; }
# The size hints the window manager reads: minimum and maximum both the window's size.
fixedsize() {
  local hints
  eval "$(xdotool getwindowgeometry --shell "$main")"
  hints="$(xprop -id "$main" WM_NORMAL_HINTS)"
  echo "$hints" | grep -q "minimum size: $WIDTH by $HEIGHT" && echo "$hints" | grep -q "maximum size: $WIDTH by $HEIGHT"
}
# The window's top left on the screen.
window_at() { xdotool getwindowgeometry --shell "$main" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }'; }
# Red, green and blue (0..255) of the screenshot's pixel at (x, y).
rgb() { convert "$shots/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
# Types $2 into the field whose path ends with $1 and presses Return once the
# field shows what was typed; then waits until it shows $3. Also right for a
# text the field refuses, where $3 is what it showed before.
typeinto_shown() {
  focus_on "$1" || return 1
  xdotool key ctrl+a
  xdotool type --delay 20 -- "$2"
  waitfor "[ \"\$(shown \"$1\")\" = \"$2\" ]" || { echo "\"$1\" shows \"$(shown "$1")\" while typing \"$2\""; return 1; }
  xdotool key Return
  waitfor "[ \"\$(shown \"$1\")\" = \"$3\" ]" || { echo "\"$1\" shows \"$(shown "$1")\", not \"$3\""; return 1; }
}

check "window: fixed size for the window manager" 'waitfor fixedsize'
# Moving the window by its title bar (JUCE writes its hints anew on a move):
# pressed 300 px in from the window's left, level with its close button.
read -r wx0 wy0 <<<"$(window_at)"
read -r _ ty <<<"$(at close)"
tx=$((wx0 + 300))
xdotool mousemove "$tx" "$ty" mousedown 1
# The drag: the moves reach the window in order, as fast as they come.
for s in 10 20 30 40; do xdotool mousemove $((tx + s)) $((ty + s)); done
xdotool mouseup 1
moved() { [ "$(window_at)" = "$((wx0 + 40)) $((wy0 + 40))" ]; }
check "window: moved 40 px right and down by its title bar" 'waitfor moved'
check "window: still fixed after a move" 'waitfor fixedsize'

# Filter/Crossover: the frequency fields of channel A's high-pass and
# low-pass, channel B's high-pass and low-pass.
check "the Filter/Crossover page by its tab" 'show_page Filter/Crossover'
check "\"2.5k\" typed into channel A's high-pass" 'typeinto_shown "XoverPage > freq text editor[1]" "2.5k" "2k50"'
check "\"1.2 kHz\" typed into channel A's low-pass" 'typeinto_shown "XoverPage > freq text editor[2]" "1.2 kHz" "1k20"'
check "\"1e3\" typed into channel B's high-pass" 'typeinto_shown "XoverPage > freq text editor[3]" "1e3" "1k00"'
lp_b="$(shown "XoverPage > freq text editor[4]")"
check "\"3,5k\" typed into channel B's low-pass: it shows $lp_b again" 'typeinto_shown "XoverPage > freq text editor[4]" "3,5k" "$lp_b"'
shot entry-typed

# Configuration: the load list of channel A, opened.
check "the Configuration page by its tab" 'show_page Configuration'
clickon "limiter A load value"
check "the load list opens" 'waitfor "control menu > /dev/null"'
# The list is a window of its own: the screen is taken, and the list's
# background looked at 70 px in, beside its first line's text.
read -r mx my <<<"$(at menu 70 11)"
dark_list() { import -window root "$shots/entry-load-list.png" && [ "$(rgb entry-load-list "$mx" "$my")" = "51 51 51" ]; }
check "drop-down list: dark grey, not white" 'waitfor dark_list'
xdotool key Escape
check "Escape closes the list" 'waitfor "! control menu > /dev/null"'

# The last value typed that the amplifier takes: once it holds it, it has
# taken those before.
check "the amplifier takes the typed values" 'waitfor "amp pull \"$work/amp.tzv\" && grep -q \"^/channel/2/xover/hp .* 1k00$\" \"$work/amp.tzv\""'
check "closed" 'close_main'
amp pull "$work/amp.tzv"
cp "$work/before.tzv" "$work/amp.tzv" "$shots/" 2>/dev/null
line() { grep "^/channel/$2/xover/$3 " "$work/$1.tzv"; }
check "\"2.5k\": channel A high-pass at 2k50" 'line amp 1 hp | grep -Eq " 2k50$"'
check "\"1.2 kHz\": channel A low-pass at 1k20" 'line amp 1 lp | grep -Eq " 1k20$"'
check "\"1e3\": channel B high-pass at 1k00" 'line amp 2 hp | grep -Eq " 1k00$"'
check "\"3,5k\": channel B low-pass unchanged" '[ -n "$(line before 2 lp)" ] && [ "$(line amp 2 lp)" = "$(line before 2 lp)" ]'

echo "entry gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
