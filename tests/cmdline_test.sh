#!/usr/bin/env bash
# The program's command line, and a start without a display: each ends at
# once with its text and status and never opens a window.
set -u
app="$1" version="$2"
. "$(dirname "$0")/script_support.sh"
# Runs the program with no display at all unless one is given; a hang ends
# after 20 s with status 124.
run() { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" timeout 20 "$app" "$@" > "$work/out" 2> "$work/err"; rc=$?; }

run --version
check "--version: status 0" '[ $rc -eq 0 ]'
check "--version: name and version" '[ "$(cat "$work/out")" = "TZV Controller $version" ] && [ ! -s "$work/err" ]'

for option in --help -h; do
  run $option
  check "$option: status 0" '[ $rc -eq 0 ]'
  check "$option: usage and options" 'grep -q "^usage: tzv-controller" "$work/out" && grep -q -- "--version" "$work/out" && [ ! -s "$work/err" ]'
done

# Wrong calls: status 2, the offending word named on stderr, nothing on stdout.
while IFS='|' read -r arg message; do
  run "$arg"
  check "'$arg': status 2" '[ $rc -eq 2 ]'
  check "'$arg': says what is wrong" 'grep -qF -- "$message" "$work/err" && grep -qF "tzv-controller --help" "$work/err" && [ ! -s "$work/out" ]'
done <<'CASES'
--bogus|unknown option '--bogus'
-x|unknown option '-x'
settings.tzv|unexpected argument 'settings.tzv'
--scale|--scale needs a factor
--scale=abc|--scale takes 1, 1.25, 1.5, 1.75 or 2 (a factor), not 'abc'
--scale=7|not '7'
--scale=1.3|not '1.3'
--scale=-2|not '-2'
--scale=1.5.0|not '1.5.0'
CASES
# The factor as a separate word, and a good one read before a wrong word.
for args in "--scale abc" "--scale 1.5 --bogus"; do
  run $args
  check "'$args': status 2, nothing started" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && grep -q "tzv-controller --help" "$work/err"'
done
run --scale 2 --version
check "--scale 2 --version: the version" '[ $rc -eq 0 ] && [ "$(cat "$work/out")" = "TZV Controller $version" ]'
run --scale 1.5
check "--scale 1.5 without a display: the display is what is missing" '[ $rc -eq 1 ] && grep -q "needs a graphical display" "$work/err"' 
run --version --bogus
check "options are read in order: --version first wins" '[ $rc -eq 0 ]'

# No display: a clear word and status 1, where JUCE alone would wait for ever.
run
check "no DISPLAY: status 1" '[ $rc -eq 1 ]'
check "no DISPLAY: needs a graphical display, tzvctl works" 'grep -q "needs a graphical display (DISPLAY is not set)" "$work/err" && grep -q "tzvctl" "$work/err"'
# A display that isn't there (no X server on that number).
n=4000; while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n+1)); done
DISPLAY=":$n" HOME="$work" timeout 20 "$app" > "$work/out" 2> "$work/err"; rc=$?
check "unreachable display: status 1" '[ $rc -eq 1 ]'
expect="can't open display ':$n'"
check "unreachable display: named" 'grep -qF "$expect" "$work/err"'

summary "command line"
