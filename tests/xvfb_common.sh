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
  local where="" args=("$@")
  waitfor 'where="$(at "${args[@]}")" && [ -n "$where" ]' || { echo "no control \"$1\" on the screen"; return 1; }
  xdotool mousemove $where click 1
}
# The tab in front of the program's pages, and the path of the focused control.
shown_page() { awk -F'\t' '$1 == "page" && $2 ~ / > RQseries$/ { print $3; exit }' "$TZV_LAYOUT_FILE" 2>/dev/null; }
focused() { awk -F'\t' '$1 == "focus" { print $2; exit }' "$TZV_LAYOUT_FILE" 2>/dev/null; }
# Shows a page by clicking its tab ("Setup", "Parametric EQ", ...) and waits
# until it is in front.
show_page() {
  clickon "$1" || return 1
  waitfor "[ \"\$(shown_page)\" = \"$1\" ]" || { echo "the page \"$1\" did not come to the front"; window_state "$1"; return 1; }
}
# For a failure's log: where the program says the control $1 is, the page in
# front, the focus, the last press the program took, the pointer and the
# windows; a picture of the screen goes to window-failures/ in the working folder.
window_state() {
  echo "  the program's \"$1\": $(control "$1" | cut -f1-6 | tr '\t' ' ')"
  echo "  $(awk -F'\t' '$1 == "page" || $1 == "focus" || $1 == "press"' "$TZV_LAYOUT_FILE" 2>/dev/null | tr '\t' ' ' | tr '\n' ';')"
  echo "  pointer: $(xdotool getmouselocation 2>/dev/null)"
  for id in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
    echo "  window $id \"$(xdotool getwindowname "$id" 2>/dev/null)\" $(xdotool getwindowgeometry "$id" 2>/dev/null | tr '\n' ' ')"
  done
  mkdir -p window-failures && import -window root "window-failures/$(basename "$0" .sh)-$(date +%H%M%S).png" 2>/dev/null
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
# A picture of the window $1 into $2 once the control whose path ends with
# $3 has finished painting: two pictures in a row agree there, after at most
# about 5 s (the meters beside the page move while the amplifier sends its
# levels, and would never agree).
settled_part_shot() {
  local wx wy x y w h
  read -r wx wy <<<"$(awk -F'\t' 'NF >= 5 && index($1, " > ") == 0 && $1 ~ /^TZV Controller/ { print $2, $3; exit }' "$TZV_LAYOUT_FILE")"
  read -r x y w h <<<"$(control "$3" | cut -f2-5)"
  [ -n "$wx" ] && [ -n "$h" ] || { echo "no \"$3\" in the window"; return 1; }
  local part="${w}x${h}+$((x - wx))+$((y - wy))"
  import -window "$1" "$2"
  for _ in $(seq 1 25); do
    sleep 0.1
    import -window "$1" "$work/settling.png"
    [ "$(convert "$2" "$work/settling.png" -crop "$part" +repage miff:- | compare -metric AE - null: 2>&1)" = 0 ] && return 0
    cp "$work/settling.png" "$2"
  done
  return 1
}
# The mean colour of the control whose path ends with $1 as it is on the
# screen, as "R G B" (0 to 255).
mean_colour() {
  local x y w h
  read -r x y w h <<<"$(control "$1" | cut -f2-5)"
  [ -n "$h" ] || return 1
  import -window root "$work/colour.png" 2>/dev/null || return 1
  convert "$work/colour.png" -crop "${w}x${h}+$x+$y" -scale '1x1!' txt:- |
    sed -n 's/^0,0: (\([0-9]*\)[^,]*,\([0-9]*\)[^,]*,\([0-9]*\).*/\1 \2 \3/p'
}
# Whether the control whose path ends with $1 has the keyboard focus.
is_focused() { focused | awk -v want="$1" '{ exit !($0 == want || substr($0, length($0) - length(want) - 2) == " > " want) }'; }
# Clicks the control and waits until it has the keyboard focus.
focus_on() {
  clickon "$1" || return 1
  waitfor "is_focused \"$1\"" || { echo "\"$1\" did not take the focus ($(focused))"; window_state "$1"; return 1; }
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
# The values the simulated amplifier holds for the address $1, and a wait
# until it holds the values $2 there.
held() { amp pull "$work/held.tzv" && sed -n "s#^$1 ##p" "$work/held.tzv"; }
holds() { waitfor "[ \"\$(held $1)\" = \"$2\" ]"; }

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
  timeout 5 xdotool windowactivate --sync "$question" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$question"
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
  local x y s step=2 handle="$1"
  waitfor 'read -r x y <<<"$(at "$handle")" && [ -n "$y" ]' || { echo "no control \"$1\" on the screen"; return 1; }
  xdotool mousemove "$x" "$y" mousedown 1
  waitfor "is_focused \"$1\"" || { xdotool mouseup 1; echo "\"$1\" did not take the press"; return 1; }
  [ "$2" -lt 0 ] && step=-2
  for s in $(seq "$step" "$step" "$2"); do xdotool mousemove "$x" $((y - s)); done
  xdotool mouseup 1
}

# The title of the showing window (a question box, a file chooser, a menu)
# whose title matches the regular expression $1, as the program reports it;
# false while there is none. Titles are matched as xdotool matches them,
# whatever their case.
box_title() {
  awk -F'\t' -v re="$1" 'NF >= 5 && index($1, " > ") == 0 && tolower($1) ~ tolower(re) {
    print $1; found = 1; exit } END { exit !found }' "$TZV_LAYOUT_FILE" 2>/dev/null
}
# Waits until the window whose title matches $1 shows and has the keyboard
# focus, the program's (a control in it, or itself) and the X server's (keys
# typed go to it); prints its title.
box_focused() {
  local title
  waitfor "box_title \"$1\" > /dev/null" || { echo "no window \"$1\"" >&2; return 1; }
  title="$(box_title "$1")"
  waitfor "[ \"\$(focused)\" = \"\$title\" ] || [[ \"\$(focused)\" == \"\$title > \"* ]]" \
    || { echo "\"$title\" did not take the focus ($(focused))" >&2; return 1; }
  # A desktop gives a new window the X server's focus; here the box takes
  # it itself, or is given it.
  if ! window_focused "$title"; then
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" | sed 's/^ *//; s/ *$//')" = "$title" ] && timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null
    done
  fi
  waitfor "window_focused \"\$title\"" || { echo "the X server's focus is not on \"$title\"" >&2; return 1; }
  echo "$title"
}
# Whether the window titled exactly $1 has the X server's focus.
window_focused() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//; s/ *$//')" = "$1" ]; }
# Clicks, in the window titled exactly $1, the control whose path ends with
# $2 there (its centre, or $3 $4 from its top left).
clickin() {
  local title="$1" name="$2"; shift 2
  clickon "$title > $name" "$@"
}

# Types a path into the file chooser titled $1 (waiting for it), keeps a
# screenshot of it as $shots/$3.png and takes the path with the chooser's
# right-hand button (Open, Save); true once the chooser has gone.
choose_file() {
  local title field ok x y w h
  title="$(box_focused "$1")" || return 1
  # JUCE's chooser names the label "file:" ("f"), not the field it is
  # attached to, right of it: the field is clicked right of the label, and
  # takes the focus (the field has no name: the focus is the chooser's inside).
  read -r x y w h <<<"$(control "$title > f" | cut -f2-5)"
  [ -n "$h" ] || { echo "no file name field in \"$title\""; return 1; }
  xdotool mousemove $((x + w + 40)) $((y + h / 2)) click 1
  waitfor "[ \"\$(focused)\" = \"\$title > \$title\" ]" || { echo "the file name field did not take the focus ($(focused))"; return 1; }
  xdotool key ctrl+a
  xdotool type --delay 20 -- "$2"
  # The button at the right end of the chooser's bottom row, once it takes
  # a click (Open is grey until a name is there).
  ok="$(awk -F'\t' -v pre="$title > $title > " 'NF >= 6 && index($1, pre) == 1 && $6 ~ /^(on|off)/ {
      if ($3 > y || ($3 == y && $2 > x)) { y = $3; x = $2; name = substr($1, length(pre) + 1) } }
    END { if (name == "") exit 1; print name }' "$TZV_LAYOUT_FILE")" || { echo "no buttons in \"$title\""; return 1; }
  waitfor "! shown \"\$title > \$ok\" | grep -q disabled" || { echo "\"$ok\" stays grey in \"$title\""; return 1; }
  import -window root "${shots:-$work}/$3.png"
  clickin "$title" "$ok" || return 1
  waitfor "! box_title \"$1\" > /dev/null" || { echo "\"$title\" is still open"; return 1; }
}

# Loads a measurement through a graph page's "Measurement" menu: clicks the
# button whose path ends with $1 ("XoverPage > Measurement"), takes the
# menu's entry $2 by keys, types the file $3 into the chooser titled $4 and
# chooses "Raw" in the question how it was measured; $5 names the
# screenshots of the chooser and the question. True once the question has
# gone.
load_measurement() {
  local box
  clickon "$1" || return 1
  waitfor 'control menu > /dev/null' || { echo "the Measurement menu did not open"; return 1; }
  for _ in $(seq 1 "$2"); do xdotool key Down; done
  xdotool key Return
  choose_file "$4" "$3" "$5-chooser" || return 1
  box="$(box_focused "How was it measured")" || return 1
  # The choice list, its second entry, "Raw", from the list it opens.
  clickin "$box" choice || return 1
  waitfor 'control menu > /dev/null' || { echo "the list of \"$box\" did not open"; return 1; }
  xdotool key Down Return
  waitfor "shown \"\$box > choice\" | grep -q ^Raw" || { echo "the choice shows \"$(shown "$box > choice")\", not Raw"; return 1; }
  import -window root "${shots:-$work}/$5-how.png"
  clickin "$box" Load || return 1
  waitfor "! box_title \"How was it measured\" > /dev/null" || { echo "\"$box\" is still open"; return 1; }
}

# Whether the X server's keyboard focus is on a window of the program (its
# window, a box, a chooser).
program_has_focus() {
  local name
  name="$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//; s/ *$//')"
  [ -n "$name" ] && awk -F'\t' -v name="$name" 'NF >= 5 && $1 == name { found = 1; exit } END { exit !found }' "$TZV_LAYOUT_FILE" 2>/dev/null
}
# Answers the question box titled $1 with key $2, as a keyboard would (XTEST
# to the focused box), once the box has the focus, and waits until the box
# has gone. Unless a box or chooser the answer opened has the X server's
# focus, the main window ($main) gets it, as a desktop gives it to the
# window left.
answer() {
  local title
  title="$(box_focused "$1")" || return 1
  xdotool key "$2"
  waitfor "! box_title \"$1\" > /dev/null" || { echo "\"$title\" is still open after $2"; return 1; }
  program_has_focus || [ -z "${main:-}" ] || timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null
  return 0
}

# The path of the main window's close button (its title changes).
main_close() {
  awk -F'\t' 'NF >= 5 && $1 ~ /^TZV Controller[^>]* > close$/ { print $1; found = 1; exit } END { exit !found }' "$TZV_LAYOUT_FILE" 2>/dev/null
}
# Closes the program's window ($main) with its close button and waits until
# the program ($pid) has ended; with unsaved changes it asks first, and the
# question is answered "Discard".
close_main() {
  waitfor 'main_close > /dev/null' || { echo "no close button on the window"; return 1; }
  clickon "$(main_close)" || return 1
  waitfor "! kill -0 $pid 2>/dev/null || box_title \"^Unsaved changes\$\" > /dev/null"
  if kill -0 $pid 2>/dev/null && box_title "^Unsaved changes$" > /dev/null; then
    clickin "Unsaved changes" Discard
  fi
  waitfor "! kill -0 $pid 2>/dev/null" || waitfor "! kill -0 $pid 2>/dev/null" && return 0
  import -window root "${shots:-$work}/close-failed.png" 2>/dev/null
  xdotool search --name "" getwindowname %@ 2>/dev/null | grep -v "^$" | sed "s/^/window still open: /"
  return 1
}
