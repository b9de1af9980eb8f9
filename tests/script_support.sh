# Sourced by the shell tests: a scratch folder $work removed at exit,
# check NAME EXPRESSION, need TOOL..., and summary NAME as the last command.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() { if eval "$2"; then passed=$((passed+1)); else echo "FAILED: $1"; failed=$((failed+1)); fi; }
need() {
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: scripts/setup.sh installs it"; exit 1; }
  done
}
summary() { echo "$1: $passed passed, $failed failed"; [ $failed -eq 0 ]; }
