#!/usr/bin/env bash
# Settings memories A and B in the real program under Xvfb, online with a
# simulated amplifier in another process that logs every setting it takes:
# two memories that differ in one node send exactly that node at each
# switch, and the active memory's button is lit. Every control is found where
# the program says it is (the layout file). Screenshots stay in $TZV_SHOTS
# when it is set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl" "$work/taken.log"
connect_program "$app"

taken() { if [ -f "$work/taken.log" ]; then wc -l < "$work/taken.log"; else echo 0; fi; }
rgb() { convert "$shots/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
lit() { set -- $(rgb "$1" "$2" "$3"); [ $3 -gt $(( $1 + 80 )) ]; }
unlit() { set -- $(rgb "$1" "$2" "$3"); [ $3 -lt $(( $1 + 10 )) ] && [ $1 -lt $(( $3 + 10 )) ]; }
shot() { import -window "$main" "$shots/$1.png"; }
# A point of memory button $1 (A or B) in window coordinates, 6 px right
# and 3 px below its top left: its face, clear of the letter.
eval "$(xdotool getwindowgeometry --shell "$main")"
face() { at "memory $1" 6 3 | awk -v x="$X" -v y="$Y" '{ print $1 - x, $2 - y }'; }
# A screenshot $1 in which memory $2's button is lit and the other's is not,
# taken again until it is (the window paints a moment after the click).
lit_shot() {
  local other=A; [ "$2" = A ] && other=B
  shot "$1" && lit "$1" $(face "$2") && unlit "$1" $(face $other)
}
# Switches to memory $1 and waits until the program shows it as the active one.
memory() { clickon "memory $1" && waitfor "[ \"\$(shown \"memory $1\")\" = on ]"; }

check "at start A is lit, B is not" 'waitfor "lit_shot memory-start A"'
check "connecting sent no setting" '[ "$(taken)" -eq 0 ]'

# Both memories hold the amplifier's state: switching to B sends nothing.
check "B becomes the active memory" 'memory B'
check "a switch between equal memories sends nothing" '[ "$(taken)" -eq 0 ]'
check "B is lit, A is not" 'waitfor "lit_shot memory-b B"'

# On B, channel A's phase turned (Configuration page): B differs in one node.
check "the Configuration page by its tab" 'show_page Configuration'
clickon "ConfigPage > textButton[2]"   # channel A's "Phase"
check "the edit on B reached the amplifier" 'waitfor "[ \"\$(taken)\" -ge 1 ]"'
# The link sends in order: the phase's node as the first setting taken says
# neither connecting nor the switch to B sent one.
check "as channel A's delay node at 180 degrees, the only setting taken" '[ "$(cat "$work/taken.log")" = "/channel/1/delay fi   0.00 180" ]'

check "switching to A" 'memory A'
check "switching to A sends one message" 'waitfor "[ \"\$(taken)\" -ge 2 ]" && [ "$(taken)" -eq 2 ]'
check "the differing node, with A's values" '[ "$(tail -1 "$work/taken.log")" = "/channel/1/delay fi   0.00 0" ]'
check "switching back to B" 'memory B'
check "switching back to B sends one message" 'waitfor "[ \"\$(taken)\" -ge 3 ]" && [ "$(taken)" -eq 3 ]'
check "the differing node, with B's values" '[ "$(tail -1 "$work/taken.log")" = "/channel/1/delay fi   0.00 180" ]'
# Nothing more is to come: a second's quiet is what is checked here.
sleep 1
check "and nothing more" '[ "$(taken)" -eq 3 ]'
check "B is lit at the end" 'waitfor "lit_shot memory-end B"'
cp "$work/taken.log" "$shots/" 2>/dev/null

check "closed" 'close_main'

echo "memory gui: $passed passed, $failed failed"
[ $failed -eq 0 ]
