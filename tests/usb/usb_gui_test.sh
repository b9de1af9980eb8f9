#!/usr/bin/env bash
# The real program in a window under Xvfb with two amplifiers on a fake USB
# bus (the real hidapi and libusb under umockdev's preload): the question
# which one, the second chosen, the connection question, online, a delay
# typed on the Configuration page reaching that amplifier, then the cable
# pulled: the lost-link message, offline, and the connect guide saying that
# no amplifier is there. Every control is found where the program says it
# is (the layout file). Prints the program's CPU
# use while online (meters flowing). Screenshots stay in $TZV_SHOTS when set.
set -u
app="$1" fakebus="$2"
source "$(dirname "$0")/../xvfb_common.sh"
shots="${TZV_SHOTS:-$work}"
mkdir -p "$shots"

mkfifo "$work/commands"
exec 3<> "$work/commands"
"$fakebus" "TZV-0001,model=TZV2000,name=LEFT" "TZV-0002,model=TZV3000,name=RIGHT" < "$work/commands" 3>&- > "$work/bus.out" 2> "$work/bus.err" &
started="$!"
bus=$!
# The bus ends when its input does, and takes its test bed with it.
trap 'exec 3>&-; waitfor "! kill -0 $bus 2>/dev/null"; stop_started; rm -rf "$work"' EXIT
waitfor 'grep -q "^UMOCKDEV_DIR=" "$work/bus.out"' || { echo "the fake bus did not start"; exit 1; }
root="$(sed -n 's/^UMOCKDEV_DIR=//p' "$work/bus.out")"
bus_do() { local n; n=$(grep -c "" "$work/bus.out"); echo "$1" >&3; waitfor "[ \$(grep -c '' '$work/bus.out') -gt $n ]"; }

# Asks which of the two.
launch "Several amplifiers found" env LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR="$root" TZV_DEVICE=usb "$app" || exit 1
passed=$((passed+1))
chooser=$(xdotool search --name "Several amplifiers found" | head -1)
shot_of() { import -window "$1" "$shots/$2.png"; }
# The list of the amplifiers found, opened; the second line by keys, then "Connect".
clickon "Several amplifiers found > choice"
check "the list of amplifiers opens" 'waitfor "control menu > /dev/null"'
xdotool key Down Return
check "the second one chosen" 'waitfor "shown \"Several amplifiers found > choice\" | grep -q \"^TZV3000 (serial TZV-0002\""'
shot_of "$chooser" usb-chooser
clickon "Several amplifiers found > Connect"
check "the connection question" 'waitfor "xdotool search --name \"amplifier connected\" > /dev/null"'
question=$(xdotool search --name "amplifier connected" | head -1)
timeout 5 xdotool windowactivate --sync "$question" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$question"
xdotool key Return
check "online over USB with the one chosen" 'waitfor "titles | grep -qx \" TZV Controller \[Device: TZV3000\]\""'
main=$(xdotool search --name "TZV Controller \[" | head -1)
shot() { import -window "$main" "$shots/$1.png"; }
check "the Setup page shows the amplifier's name" 'waitfor "[ \"\$(shown devicename)\" = RIGHT ]"'
shot usb-online

# CPU while online: the meters flow, nothing else happens (measured over
# the time asked for).
if [ -n "${TZV_MEASURE_CPU:-}" ]; then
  ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
  t0=$(ticks); sleep "$TZV_MEASURE_CPU"; t1=$(ticks)
  echo "CPU of the program online over the fake USB bus: $(( (t1 - t0) * 1000 / $(getconf CLK_TCK) / TZV_MEASURE_CPU )) ms per second over $TZV_MEASURE_CPU s"
fi

# Configuration page: 10 ft of delay, typed (8.89 ms at the speed of sound the page uses).
check "the Configuration page by its tab" 'show_page Configuration'
typeinto "delay A feet" "10"
check "10 ft of delay typed: 8.89 ms" 'waitfor "[ \"\$(shown \"delay A msec\")\" = 8.89 ]"'
shot usb-delay-typed
state_taken() { bus_do "state 2 $work/state" && grep -Eq "^/channel/1/delay fi +8\.89 0$" "$work/state"; }
waitfor state_taken
bus_do "state 1 $work/other"
check "the typed delay reached the amplifier on USB, and only that one" 'grep -Eq "^/channel/1/delay fi +8\.89 0$" "$work/state" && grep -Eq "^/channel/1/delay fi +0\.00 0$" "$work/other"'

# The cable pulled while online.
bus_do "unplug 2"
check "the lost-link message" 'waitfor "xdotool search --name \"USB connection error!\" > /dev/null"'
shot usb-unplugged
check "the message answered with Return" 'answer "USB connection error!" Return'
# The typed delay is still an unsaved change: the title keeps its mark.
check "offline" 'waitfor "titles | grep -Eqx \" TZV Controller \[not connected!\]( \\*)?\""'
bus_do "unplug 1"
check "the Setup page by its tab" 'show_page Setup'
check "the connect guide says no amplifier is there" 'waitfor "[ \"\$(shown \"search result\")\" = \"No amplifier found on USB: is it plugged in and switched on?\" ]"'
shot usb-guide-none-found

check "closing ends the process" 'close_main'

echo "usb gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
