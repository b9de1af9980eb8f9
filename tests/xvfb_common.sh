# Sourced by the tests that drive the program in a real window under Xvfb:
# a temporary folder ($work, also $HOME), an X server that picks a free
# display itself ($DISPLAY), the check counters and helpers. Processes the
# test starts go into $started and end with it.
work="$(mktemp -d)"
started=""
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x800x24}" -noreset -nolisten tcp 3> "$work/display" > /dev/null 2>&1 & xvfb=$!
# The program runs one instance per display, and each test has a display of
# its own: tests can run side by side. A test ends once what it started has.
stop_started() {
  kill $started 2>/dev/null
  for p in $started; do wait $p 2>/dev/null; done
  kill $xvfb 2>/dev/null
}
trap 'stop_started; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" HOME="$work"
passed=0 failed=0
check() { if eval "$2"; then passed=$((passed+1)); else echo "FAILED: $1"; failed=$((failed+1)); fi; }
waitfor() { for _ in $(seq 1 100); do eval "$1" && return 0; sleep 0.1; done; return 1; }
titles() { xdotool search --name "TZV Controller" getwindowname %@ 2>/dev/null; }
waitfor 'xdpyinfo > /dev/null 2>&1' || { echo "no X server"; exit 1; }

# Where the program's named controls are: the program writes the file anew
# whenever something changes (app/LayoutReport.h). Lines, tab-separated:
# PATH X Y W H SHOWN (screen pixels; SHOWN is a field's text, a button's
# on/off, a knob's value), "page" PATH TAB, "focus" PATH.
export TZV_LAYOUT_FILE="$work/layout.tsv"
# The line of the first showing control whose path ends with $1 (whole
# names, e.g. "PeqPage > handle 2" or "freq text editor[3]").
control() {
  [ -s "$TZV_LAYOUT_FILE" ] || return 1
  awk -F'\t' -v want="$1" 'NF >= 5 && ($1 == want || substr($1, length($1) - length(want) - 2) == " > " want) {
    print; found = 1; exit } END { exit !found }' "$TZV_LAYOUT_FILE"
}
# What that control shows (its SHOWN column; a button: "on" or "off", then
# "disabled" when it is).
shown() { control "$1" | cut -f6; }
# Its screen position: the centre, or ($2, $3) from its top left.
at() {
  control "$1" | awk -F'\t' -v dx="${2-}" -v dy="${3-}" \
    '{ if (dx == "") printf "%d %d\n", $2 + int($4 / 2), $3 + int($5 / 2); else printf "%d %d\n", $2 + dx, $3 + dy }'
}
# Waits until the control shows, then clicks it there (its centre, or the
# point given from its top left).
clickon() {
  waitfor "control \"$1\" > /dev/null" || { echo "no control \"$1\" on the screen"; return 1; }
  xdotool mousemove $(at "$@") click 1
}
# The tab in front of the program's pages, and the path of the focused control.
shown_page() { awk -F'\t' '$1 == "page" && $2 ~ / > RQseries$/ { print $3; exit }' "$TZV_LAYOUT_FILE" 2>/dev/null; }
focused() { awk -F'\t' '$1 == "focus" { print $2; exit }' "$TZV_LAYOUT_FILE" 2>/dev/null; }
# Shows a page by clicking its tab ("Setup", "Parametric EQ", ...) and waits
# until it is in front.
show_page() {
  clickon "$1" || return 1
  waitfor "[ \"\$(shown_page)\" = \"$1\" ]" || { echo "the page \"$1\" did not come to the front"; return 1; }
}
# A screenshot of the window $1 into $2 once two taken in a row agree (the
# window has finished painting), after at most about 5 s.
settled_shot() {
  import -window "$1" "$2"
  for _ in $(seq 1 25); do
    sleep 0.1
    import -window "$1" "$work/settling.png"
    [ "$(compare -metric AE "$2" "$work/settling.png" null: 2>&1)" = 0 ] && return 0
    cp "$work/settling.png" "$2"
  done
  return 1
}
# Whether the control whose path ends with $1 has the keyboard focus.
is_focused() { focused | awk -v want="$1" '{ exit !($0 == want || substr($0, length($0) - length(want) - 2) == " > " want) }'; }
# Clicks the control and waits until it has the keyboard focus.
focus_on() {
  clickon "$1" || return 1
  waitfor "is_focused \"$1\"" || { echo "\"$1\" did not take the focus ($(focused))"; return 1; }
}

# A UDP port on the loopback that no one holds now.
free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts a simulated TZV2000 in another process ($port) and the program ($pid)
# talking to it over UDP, accepts the connection question and waits until the
# program is online; $main is its window, $shots where screenshots go.
start_online() {
  start_simulator "$2"
  connect_program "$1"
}

# A simulated TZV2000 in another process on a free UDP port ($port); the
# program started after it talks to it. With a second argument, the
# simulator appends each setting it takes to that file.
start_simulator() {
  local tzvctl="$1"
  shots="${TZV_SHOTS:-$work}"
  mkdir -p "$shots"
  # A port that is free now; should another process take it before the
  # simulator does, the simulator ends and another port is tried.
  for _ in 1 2 3 4 5; do
    port=$(free_udp_port)
    "$tzvctl" simulate $port TZV2000 ${2:+--log "$2"} 2> "$work/sim.log" & started="$started $!"
    waitfor "ss -Hlun \"sport = :$port\" | grep -q . || ! kill -0 $! 2>/dev/null"
    kill -0 $! 2>/dev/null && break
  done
  export TZV_DEVICE="udp:127.0.0.1:$port"
  simulator_tzvctl="$tzvctl"
}
# tzvctl with the simulated amplifier (its output in $work/tzvctl.log).
amp() { "$simulator_tzvctl" --device "$TZV_DEVICE" "$@" > "$work/tzvctl.log" 2>&1; }

# Starts the program ($pid) with the command given and waits until a window
# titled $1 shows. A loaded machine may take a while to show the first
# window: up to 30 s. Without the window it says so and shows the program's log.
launch() {
  local title="$1"; shift
  "$@" 3>&- > "$work/app.log" 2>&1 & pid=$!
  started="$started $pid"
  for _ in 1 2 3; do
    waitfor "xdotool search --name \"$title\" > /dev/null" && return 0
    kill -0 $pid 2>/dev/null || break
  done
  echo "no window \"$title\""; cat "$work/app.log"; return 1
}

# Starts the program ($pid), answers "Connect" and waits until it is online ($main).
connect_program() {
  local app="$1" question
  launch "amplifier connected" "$app" || exit 1
  question=$(xdotool search --name "amplifier connected" | head -1)
  xdotool windowactivate --sync "$question" 2>/dev/null || xdotool windowfocus --sync "$question"
  # Typed as a keyboard would (XTEST, to the focused box): the key's release
  # then reaches the program wherever the focus is once the box has closed.
  xdotool key Return
  check "online" 'waitfor "titles | grep -qx \" TZV Controller \[Device: TZV2000\]\""'
  main=$(xdotool search --name "TZV Controller \[" | head -1)
}

# Types $2 into the field whose path ends with $1, as a keyboard would
# (XTEST, to the focused window): clicks it, waits until it has the focus,
# selects what it holds, types and presses Return. With $3, waits until the
# field shows that (the value the program stored, in its own form).
typeinto() {
  focus_on "$1" || return 1
  xdotool key ctrl+a
  xdotool type --delay 20 -- "$2"
  xdotool key Return
  [ -z "${3-}" ] && return 0
  waitfor "[ \"\$(shown \"$1\")\" = \"$3\" ]" || { echo "\"$1\" shows \"$(shown "$1")\", not \"$3\""; return 1; }
}
# Drags the control whose path ends with $1 (a graph handle) up by $2 pixels
# (down when negative) in 2-pixel moves: presses it, waits until it has taken
# the press (a pressed handle has the focus), moves, lets go.
dragon() {
  local x y s step=2
  waitfor "control \"$1\" > /dev/null" || { echo "no control \"$1\" on the screen"; return 1; }
  read -r x y <<<"$(at "$1")"
  xdotool mousemove "$x" "$y" mousedown 1
  waitfor "is_focused \"$1\"" || { xdotool mouseup 1; echo "\"$1\" did not take the press"; return 1; }
  [ "$2" -lt 0 ] && step=-2
  for s in $(seq "$step" "$step" "$2"); do xdotool mousemove "$x" $((y - s)); sleep 0.02; done
  xdotool mouseup 1
}

# Clicks at window coordinates of the program's window ($main).
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.3; }
# Clicks twice: right after a question box closes the first click may only
# bring the window back. For targets a second click leaves as they are (tabs,
# a preset row, Recall).
press() { click "$1" "$2"; click "$1" "$2"; }
# Drags up from ($1, $2) by $3 pixels in 2-pixel moves. The press is given
# time to land before the pointer moves: on a loaded machine a move taken
# before the press would shorten the drag.
dragup() {
  xdotool mousemove --window "$main" "$1" "$2" mousedown 1
  sleep 0.4
  for s in $(seq 2 2 "$3"); do xdotool mousemove --window "$main" "$1" $(($2 - s)); sleep 0.05; done
  xdotool mouseup 1
  sleep 0.6
}
# Types a text into the field at (x, y), as a keyboard would (XTEST to the
# focused window), and presses Return. The field is clicked twice: right after
# a question box closes the first click may only bring the window back. Under
# Xvfb an injected Return is now and then not delivered; a second one re-reads
# the same text, which stores the same value.
typein() {
  xdotool windowfocus --sync "$main" 2>/dev/null
  click "$1" "$2"
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 40 -- "$3"
  sleep 0.2
  xdotool key Return
  sleep 0.3
  xdotool key Return
  sleep 0.4
}

# Types a path into the file chooser titled $1 (waiting for it), keeps a
# screenshot of it as $shots/$3.png and takes the path with the chooser's
# right-hand button; true once the chooser has gone.
choose_file() {
  local chooser
  waitnudging "xdotool search --name \"$1\" > /dev/null" || return 1
  chooser=$(xdotool search --name "$1" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$chooser")"
  # The chooser's file name field, above its buttons.
  xdotool mousemove --window "$chooser" $((WIDTH / 2)) $((HEIGHT - 62)) click 1
  sleep 0.3
  xdotool type --delay 40 -- "$2"
  sleep 0.3
  import -window root "$shots/$3.png"
  # Its button at the right end of the bottom row (again while the chooser
  # stays: right after typing a click may only bring it back).
  for _ in 1 2 3; do
    xdotool search --name "$1" > /dev/null || break
    xdotool mousemove --window "$chooser" $((WIDTH - 54)) $((HEIGHT - 25)) click 1 2>/dev/null
    sleep 1
  done
  # After JUCE's own chooser the program's message loop sleeps until the next
  # window-system event, which on a desktop comes at once; on the idle Xvfb
  # the pointer moves, as a hand would.
  xdotool mousemove 300 300; sleep 0.2; xdotool mousemove 310 310
  ! xdotool search --name "$1" > /dev/null
}

# Loads a measurement through the graph page's "Measurement" menu: clicks the
# menu at ($1, $2), takes its entry $3 by keys, types the file $4 into the
# chooser titled $5 and answers "Raw" in the question how it was measured;
# $6 names the screenshots of the chooser and the question. True once the
# question has gone.
load_measurement() {
  local box
  click "$1" "$2"
  sleep 0.5
  for _ in $(seq 1 "$3"); do xdotool key Down; sleep 0.15; done
  xdotool key Return
  choose_file "$5" "$4" "$6-chooser" || return 1
  waitnudging "xdotool search --name \"How was it measured\" > /dev/null" || return 1
  box=$(xdotool search --name "How was it measured" | head -1)
  xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
  # The choice list at (200, 97) of the box: its second entry, "Raw".
  xdotool mousemove --window "$box" 200 97 click 1; sleep 0.5
  xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.3
  import -window root "${shots:-$work}/$6-how.png"
  # "Load", in the middle of the box's foot (Return would open the list again).
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 23)) click 1
  waitnudging "! xdotool search --name \"How was it measured\" > /dev/null"
}

# After a question box the program's message loop may sleep until the next
# window-system event (a desktop sends them all the time; the idle Xvfb does
# not): the pointer moves a pixel over the program's window, as a hand would.
nudge() { [ -n "${main:-}" ] && xdotool mousemove --window "$main" 4 $((300 + RANDOM % 3)) 2>/dev/null; }
# Waits like waitfor, nudging the pointer meanwhile.
waitnudging() { for _ in $(seq 1 100); do eval "$1" && return 0; nudge; sleep 0.1; done; return 1; }

# Answers the question box titled $1 with key $2, as a keyboard would (XTEST
# to the focused box), and waits until the box has gone; the main window
# ($main) gets the focus back.
answer() {
  local q
  waitnudging "xdotool search --name \"$1\" > /dev/null" || return 1
  q=$(xdotool search --name "$1" | head -1)
  xdotool windowactivate --sync "$q" 2>/dev/null || xdotool windowfocus --sync "$q"
  xdotool key "$2" 2>/dev/null
  sleep 0.5
  [ -z "${main:-}" ] || timeout 2 xdotool windowfocus --sync "$main" 2>/dev/null
  waitnudging "! xdotool search --name \"$1\" > /dev/null"
}

# Closes the program's window ($main) with its close button and waits until
# the program ($pid) has ended; with unsaved changes it asks first, and the
# question is answered "Discard" (its D key).
close_main() {
  local q
  # Whatever the program has not handled yet (a key for an earlier box)
  # goes first, so that it can't answer the question below.
  for _ in 1 2 3 4 5; do nudge; sleep 0.1; done
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove --window "$main" $((WIDTH - 17)) 13 click 1
  for _ in $(seq 1 50); do
    kill -0 $pid 2>/dev/null || return 0
    q=$(xdotool search --name "Unsaved changes" 2>/dev/null | head -1)
    if [ -n "$q" ]; then
      # A key sent the moment the box appears may land elsewhere.
      sleep 0.3
      # "Discard" is the middle one of the three buttons along the box's foot.
      eval "$(xdotool getwindowgeometry --shell "$q")"
      xdotool mousemove --window "$q" $((WIDTH / 2)) $((HEIGHT - 24)) click 1
      for _ in 1 2 3 4 5 6 7 8; do nudge; sleep 0.1; done
    fi
    sleep 0.1
    nudge
  done
  waitnudging "! kill -0 $pid 2>/dev/null" && return 0
  import -window root "${shots:-$work}/close-failed.png" 2>/dev/null
  xdotool search --name "" getwindowname %@ 2>/dev/null | grep -v "^$" | sed "s/^/window still open: /"
  return 1
}
