#!/usr/bin/env bash
# Lists the writable data the program's own libraries keep at namespace
# scope or in function statics below app/ (app/ and tools/ may keep theirs).
# Read-only data, tables of pointers in .data.rel.ro included, is fine.
# Exits 1, naming each symbol, when there is any.
#
#   scripts/check-globals.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build="${1:-build}"

libraries=()
for layer in dsp model display measure presets link widgets ui pages; do
  libraries+=("$build/libtzv_$layer.a")
done
libraries+=("$build/service/libtzvservice.a")
for library in "${libraries[@]}"; do
  [[ -f "$library" ]] || { echo "missing $library: build first" >&2; exit 2; }
done

# nm's System V form, one symbol a line: name|value|class|type|size|line|section.
# Left out: what headers of libraries and the toolchain put into each object
# that includes them (JUCE's colour constants and unit sentinel, iostream's
# initialiser, the runtime's references to personality routines and type
# infos, the service's HTTP and JSON libraries), and the one exception the
# README names (hidapi's process-wide initialisation).
nm -C -f sysv "${libraries[@]}" 2>/dev/null | awk -F'|' '
  /^Symbols from / { object = $0; sub (/^Symbols from /, "", object); sub (/:$/, "", object); next }
  {
    name = $1; sub (/ +$/, "", name)
    type = $4; gsub (/ /, "", type)
    section = $7; gsub (/ /, "", section)
    if (type != "OBJECT" && type != "TLS") next
    if (section ~ /^\.data\.rel\.ro/) next
    if (section !~ /^\.(bss|data|tbss|tdata)/) next
    if (name ~ /^(juce::|httplib::|nlohmann::|DW\.ref\.)/ || name == "std::__ioinit") next
    if (name ~ /initialiseOnce\(\)::once$/) next
    print object ": " name " (" section ")"
    found = 1
  }
  END { exit found }
' && { echo "no writable data below app/"; exit 0; }
echo "writable data below app/: keep state in the objects that own it; make tables constexpr" >&2
exit 1
