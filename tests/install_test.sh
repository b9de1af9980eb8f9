#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR: every file in place and nothing else,
# the menu entry valid, the icon in the usual sizes (and the SVG drawing what
# the PNGs show), the udev rule for the amplifier, the manual pages readable,
# and the installed programs run.
set -u
build="$1" tzvctl="$2" version="$3"
. "$(dirname "$0")/script_support.sh"
need desktop-file-validate rsvg-convert compare groff man

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$work/install.log" 2>&1; rc=$?
check "install succeeds" '[ $rc -eq 0 ] || { cat "$work/install.log"; false; }'

sizes=(16 22 24 32 48 64 128 256 512)
expected=(
  usr/bin/tzv-controller usr/bin/tzvctl
  usr/share/applications/tzv-controller.desktop
  usr/share/icons/hicolor/scalable/apps/tzv-controller.svg
  usr/lib/udev/rules.d/70-tzv-amplifier.rules usr/lib/udev/rules.d/71-tzv-serve.rules
  usr/lib/systemd/system/tzv-serve.service usr/lib/sysusers.d/tzv-serve.conf
  usr/share/man/man1/tzv-controller.1 usr/share/man/man1/tzvctl.1
  usr/share/doc/tzv-controller/README.md usr/share/doc/tzv-controller/copyright
)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/tzv-controller.png"); done
check "every file in place, nothing else" 'diff <(printf "%s\n" "${expected[@]}" | sort) <(cd "$root" && find . ! -type d | sed "s#^\./##" | sort)'
check "programs are executable" '[ -x "$root/usr/bin/tzv-controller" ] && [ -x "$root/usr/bin/tzvctl" ]'

desktop="$root/usr/share/applications/tzv-controller.desktop"
check "menu entry passes desktop-file-validate" 'out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || { echo "$out"; false; }'
field() { sed -n "s/^$1=//p" "$desktop"; }
check "menu entry starts an installed program" '[ -x "$root/usr/bin/$(field Exec)" ]'
check "menu entry names the installed icon" '[ "$(field Icon)" = tzv-controller ]'
check "menu entry: name, generic name, comment, audio categories" '[ "$(field Name)" = "TZV Controller" ] && [ -n "$(field GenericName)" ] && [ -n "$(field Comment)" ] && field Categories | grep -q "AudioVideo;Audio;"'

# PNG width and height from the IHDR chunk, after the 8-byte signature.
png_size() { od -An -tu1 -N24 "$1" | tr -s ' \n' ' ' | awk '{ if ($1 != 137 || $2 != 80 || $3 != 78 || $4 != 71) print "not-png"; else print ($17*16777216 + $18*65536 + $19*256 + $20) "x" ($21*16777216 + $22*65536 + $23*256 + $24) }'; }
for s in "${sizes[@]}"; do
  check "icon ${s}x${s} is a ${s}x${s} PNG" '[ "$(png_size "$root/usr/share/icons/hicolor/${s}x${s}/apps/tzv-controller.png")" = "${s}x${s}" ]'
done
svg="$root/usr/share/icons/hicolor/scalable/apps/tzv-controller.svg"
rsvg-convert -w 256 -h 256 "$svg" -o "$work/svg.png" 2> "$work/rsvg.err"; rc=$?
check "the SVG renders" '[ $rc -eq 0 ] || { cat "$work/rsvg.err"; false; }'
# Same shapes, two rasterisers: they differ only along the edges.
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n "s/.*(\(.*\))/\1/p"; }
check "the SVG draws what the 256 PNG shows" 'awk -v e="$(rmse "$work/svg.png" "$root/usr/share/icons/hicolor/256x256/apps/tzv-controller.png")" "BEGIN { exit !(e != \"\" && e < 0.03) }"'
convert -size 256x256 xc:none "$work/empty.png"
check "and that is not an empty picture" 'awk -v e="$(rmse "$work/empty.png" "$root/usr/share/icons/hicolor/256x256/apps/tzv-controller.png")" "BEGIN { exit !(e > 0.1) }"'

# The amplifier (USB vendor 0x1220, product 0x4701) on USB and as hidraw, to
# the user at the seat, with no group and no access for everybody.
rule="$root/usr/lib/udev/rules.d/70-tzv-amplifier.rules"
for subsystem in usb hidraw; do
  check "udev rule for $subsystem" 'grep -v "^#" "$rule" | grep "SUBSYSTEM==\"$subsystem\"" | grep "ATTRS{idVendor}==\"1220\"" | grep "ATTRS{idProduct}==\"4701\"" | grep -q "TAG+=\"uaccess\""'
done
check "udev rule grants nothing wider" '! grep -v "^#" "$rule" | grep -qE "MODE=|GROUP="'

for page in tzvctl tzv-controller; do
  file="$root/usr/share/man/man1/$page.1"
  check "$page(1) formats without warnings" 'out=$(groff -man -Tutf8 -ww -z "$file" 2>&1) && [ -z "$out" ] || { echo "$out"; false; }'
  check "$page(1) has NAME, SYNOPSIS and options" 'MANWIDTH=80 man -l "$file" 2> /dev/null > "$work/$page.txt" && grep -q "^NAME" "$work/$page.txt" && grep -q "^SYNOPSIS" "$work/$page.txt" && grep -q -e "--help" "$work/$page.txt"'
done
# Every command and option that --help lists has its entry in the page.
"$tzvctl" --help | sed -n "s/^  \([^ ].*[^ ]\)  .*/\1/p; s/^  \([^ ]*\)$/\1/p" > "$work/terms"
check "--help lists the commands" '[ $(grep -c "" "$work/terms") -ge 7 ] && grep -qx "defaults" "$work/terms"'
while read -r term; do
  check "tzvctl(1) has '$term'" 'grep -qxF "       $term" "$work/tzvctl.txt" || grep -qE "^       $term +[a-z]" "$work/tzvctl.txt"'
done < "$work/terms"

"$root/usr/bin/tzvctl" defaults > "$work/installed.tzv"; rc=$?
"$tzvctl" defaults > "$work/built.tzv"
check "installed tzvctl runs" '[ $rc -eq 0 ] && [ -s "$work/installed.tzv" ] && cmp -s "$work/installed.tzv" "$work/built.tzv"'
check "installed tzv-controller runs" '[ "$(env -u DISPLAY "$root/usr/bin/tzv-controller" --version)" = "TZV Controller $version" ]'

summary "install"
