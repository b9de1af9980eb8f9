#!/usr/bin/env bash
# Settings memories A and B in the real program under Xvfb, online with a
# simulated amplifier in another process that logs every setting it takes:
# two memories that differ in one node send exactly that node at each
# switch, and the active memory's button is lit. Screenshots stay in
# $TZV_SHOTS when it is set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl" "$work/taken.log"
connect_program "$app"
xdotool windowfocus --sync "$main" 2>/dev/null
sleep 1 # the initial pull: queries only, no settings

taken() { if [ -f "$work/taken.log" ]; then wc -l < "$work/taken.log"; else echo 0; fi; }
# Window coordinates: the surface starts at (1, 26); the memory buttons lie
# at (790, 310) on it, 32 by 22 each.
memory_a() { click 807 347; }
memory_b() { click 839 347; }
rgb() { convert "$shots/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
lit() { set -- $(rgb "$1" "$2" "$3"); [ $3 -gt $(( $1 + 80 )) ]; }
unlit() { set -- $(rgb "$1" "$2" "$3"); [ $3 -lt $(( $1 + 10 )) ] && [ $1 -lt $(( $3 + 10 )) ]; }
shot() { import -window "$main" "$shots/$1.png"; }

shot memory-start
check "at start A is lit, B is not" 'lit memory-start 797 340 && unlit memory-start 829 340'
check "connecting sent no setting" '[ "$(taken)" -eq 0 ]'

# Both memories hold the amplifier's state: switching to B sends nothing.
memory_b
sleep 0.5
check "a switch between equal memories sends nothing" '[ "$(taken)" -eq 0 ]'
shot memory-b
check "B is lit, A is not" 'lit memory-b 829 340 && unlit memory-b 797 340'

# On B, channel A's phase turned (Configuration page): B differs in one node.
click 117 50
click 96 444
check "the edit on B reached the amplifier" 'waitfor "[ \"\$(taken)\" -eq 1 ]"'
check "as channel A's delay node at 180 degrees" '[ "$(tail -1 "$work/taken.log")" = "/channel/1/delay fi   0.00 180" ]'

memory_a
check "switching to A sends one message" 'waitfor "[ \"\$(taken)\" -eq 2 ]"'
check "the differing node, with A's values" '[ "$(tail -1 "$work/taken.log")" = "/channel/1/delay fi   0.00 0" ]'
memory_b
check "switching back to B sends one message" 'waitfor "[ \"\$(taken)\" -eq 3 ]"'
check "the differing node, with B's values" '[ "$(tail -1 "$work/taken.log")" = "/channel/1/delay fi   0.00 180" ]'
sleep 1
check "and nothing more" '[ "$(taken)" -eq 3 ]'
shot memory-end
cp "$work/taken.log" "$shots/" 2>/dev/null

check "closed" 'close_main'

echo "memory gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
