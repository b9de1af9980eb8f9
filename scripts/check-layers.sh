#!/usr/bin/env bash
# The layers' fence for what does not link: a file may include headers of
# its own layer and of the layers it links (directly or through another),
# never of a layer above. A call into a higher layer's .cpp already fails to
# link; an include of header-only code would not, so it is checked here.
# The tests of a layer are held to the same fence, through the test
# helpers (tests/*.h) they include: LAYER_MAP has a line "LAYER FILE" for
# each test file (the build writes it: tests/test-layers.txt).
# Exits 1, naming each include that reaches up.
#
#   scripts/check-layers.sh [SOURCE_DIR [LAYER_MAP]]      (default: the checkout)
set -euo pipefail
source_dir="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
layer_map="${2:-}"

# What each layer may include besides itself: the layers below it, as the
# CMake libraries link them.
declare -A below=(
  [dsp]=""
  [model]=""
  [display]="model dsp"
  [presets]="model dsp"
  [measure]="model dsp"
  [link]="model"
  [service]="presets link model dsp"
  [widgets]="measure model dsp"
  [ui]="link model resources"
  [pages]="widgets ui display presets measure link model dsp resources"
  [app]="pages widgets ui display presets measure link model dsp resources"
)
folders="${!below[*]}"

# The folder a project include names ("model" of #include "model/Nodes.h").
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]*)/'

bad=0
# Reads "FILE:LINE:TEXT" include lines of code in LAYER ($1) and names each
# that reaches a layer above or beside it; $2 says whose code it is, $3 the
# other folders that count (code of the layers may not include tests/ or tools/).
check_includes() {
  local layer="$1" whose="$2" counted=" $folders ${3:-} " allowed=" $1 ${below[$1]} " file line text target
  while IFS=: read -r file line text; do
    target=""
    [[ "$text" =~ $include_pattern ]] && target="${BASH_REMATCH[1]}"
    # Only the project's own layers count (not "tests/", nor a library's folder).
    [ -n "$target" ] && [[ "$counted" == *" $target "* ]] || continue
    if [[ "$allowed" != *" $target "* ]]; then
      echo "${file#"$source_dir"/}:$line: $whose includes${text#*include} from a layer above it or beside it"
      bad=1
    fi
  done
}

for layer in "${!below[@]}"; do
  [ -d "$source_dir/$layer" ] || continue
  check_includes "$layer" "$layer" "tests tools" < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$source_dir/$layer" || true)
done

# The project's includes of FILE (relative to the checkout), and those of
# the test helpers it includes, each file once: "FILE:LINE:TEXT".
includes_through_helpers() {
  local -A seen=()
  local pending=("$1") file
  while [ ${#pending[@]} -gt 0 ]; do
    file="${pending[0]}"
    pending=("${pending[@]:1}")
    [ -z "${seen[$file]:-}" ] && [ -f "$source_dir/$file" ] || continue
    seen[$file]=1
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$source_dir/$file" | sed "s|^|$file:|"
    while read -r helper; do
      pending+=("$helper")
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(tests\/[^"]*\.h\)".*/\1/p' "$source_dir/$file")
  done
}

if [ -n "$layer_map" ]; then
  while read -r layer test_file; do
    [ -n "$layer" ] || continue
    check_includes "$layer" "a test of $layer ($test_file)" < <(includes_through_helpers "$test_file")
  done < "$layer_map"
fi
exit $bad
