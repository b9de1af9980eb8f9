#!/usr/bin/env bash
# tzvctl against amplifiers on a fake USB bus: the real hidapi and libusb
# under umockdev's preload library. Lists two amplifiers, picks one by serial
# and by port, pushes and pulls through USB, and says what is wrong when
# there is no amplifier, one this user may not open, or one that never answers.
set -u
tzvctl="$1" fakebus="$2"
source "$(dirname "$0")/../script_support.sh"
need setpriv
bus=""
# The bus ends when its input does, and takes its test bed with it.
stop_bus() { exec 3>&-; for _ in $(seq 1 50); do kill -0 $bus 2>/dev/null || return; sleep 0.1; done; kill $bus; }
trap '[ -n "$bus" ] && stop_bus 2>/dev/null; rm -rf "$work"' EXIT

mkfifo "$work/commands"
exec 3<> "$work/commands"
"$fakebus" --everyone "TZV-0001,name=LEFT" "TZV-0002,model=TZV3000,name=RIGHT" \
  < "$work/commands" 3>&- > "$work/bus.out" 2> "$work/bus.err" & bus=$!
for _ in $(seq 1 100); do grep -q '^UMOCKDEV_DIR=' "$work/bus.out" 2>/dev/null && break; sleep 0.1; done
root="$(sed -n 's/^UMOCKDEV_DIR=//p' "$work/bus.out")"
[ -n "$root" ] || { echo "the fake bus did not start"; cat "$work/bus.err"; exit 1; }
# Sends a command to the bus and waits for its answer line.
bus_do() { local n; n=$(grep -c "" "$work/bus.out"); echo "$1" >&3; for _ in $(seq 1 100); do [ "$(grep -c "" "$work/bus.out")" -gt "$n" ] && return 0; sleep 0.05; done; return 1; }
on_usb() { env LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR="$root" "$@"; }
# A user who is not root (root may open any device node).
mkdir -m 1777 "$work/home"
as_user() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home" "$@"; else "$@"; fi; }

out="$(on_usb "$tzvctl" list)"; rc=$?
check "list: exit 0, a heading and both amplifiers" '[ $rc -eq 0 ] && [ "$(grep -c "" <<<"$out")" -eq 3 ] && head -1 <<<"$out" | grep -q "^SERIAL  *PRODUCT  *PATH  *OPEN$"'
check "list: serial, product, path, open" 'grep -q "^TZV-0001  *TZV2000  *1-1  *yes$" <<<"$out" && grep -q "^TZV-0002  *TZV3000  *1-2  *yes$" <<<"$out"'

on_usb "$tzvctl" info > "$work/out" 2> "$work/err"; rc=$?
check "two amplifiers, none chosen: status 2 naming both" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && grep -q "2 amplifiers found on USB; choose one with --device usb:SERIAL" "$work/err" && grep -q "TZV2000 (serial TZV-0001, USB path 1-1)" "$work/err" && grep -q "TZV3000 (serial TZV-0002, USB path 1-2)" "$work/err"'
timeout 10 env LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR="$root" "$tzvctl" serve --http 127.0.0.1:0 --token-file "$work/token" > /dev/null 2> "$work/err"; rc=$?
check "serve with two amplifiers, none chosen: status 2 naming both" '[ $rc -eq 2 ] && grep -q "2 amplifiers found on USB" "$work/err" && grep -q "serial TZV-0002" "$work/err"'
out="$(on_usb "$tzvctl" --device usb:TZV-0002 info)"; rc=$?
check "--device usb:SERIAL picks one" '[ $rc -eq 0 ] && [ "$out" = "$(printf "name: RIGHT\nmodel: TZV3000")" ]'
out="$(TZV_DEVICE=usb:path=1-1 on_usb "$tzvctl" info)"; rc=$?
check "TZV_DEVICE=usb:path=PATH picks one" '[ $rc -eq 0 ] && [ "$out" = "$(printf "name: LEFT\nmodel: TZV2000")" ]'
on_usb "$tzvctl" --device usb:TZV-0009 info > /dev/null 2> "$work/err"; rc=$?
check "an unknown serial: status 1, the ones found named" '[ $rc -eq 1 ] && grep -q "no amplifier on USB has the serial number TZV-0009; found:" "$work/err" && grep -q "serial TZV-0002" "$work/err"'

"$tzvctl" defaults > "$work/d.tzv"
sed -e 's#^/ampmode s DUAL#/ampmode s BIAMP1#' \
    -e 's#^/channel/1/peq/3 .*#/channel/1/peq/3 sfff LS12 1k00  -3.0 0.70#' \
    -e 's#^/channel/2/delay .*#/channel/2/delay fi  12.35 180#' "$work/d.tzv" > "$work/mine.tzv"
on_usb "$tzvctl" --device usb:TZV-0001 push "$work/mine.tzv"; rc=$?
check "push through USB" '[ $rc -eq 0 ]'
bus_do "state 1 $work/state1"; bus_do "state 2 $work/state2"
check "the amplifier holds the pushed lines; the other one is untouched" 'diff <(grep "^/" "$work/mine.tzv") <(grep "^/" "$work/state1") > /dev/null && grep -q "^/ampmode s DUAL" "$work/state2"'
on_usb "$tzvctl" --device usb:TZV-0001 pull "$work/back.tzv"; rc=$?
check "pull through USB gives the pushed lines back" '[ $rc -eq 0 ] && [ "$(head -1 "$work/back.tzv")" = LEFT ] && diff <(tail -n +2 "$work/mine.tzv") <(tail -n +2 "$work/back.tzv")'
on_usb "$tzvctl" diff "$work/mine.tzv" device:usb:TZV-0001 > "$work/out"; rc=$?
check "diff of a file and the amplifier holding it: status 0" '[ $rc -eq 0 ] && [ ! -s "$work/out" ]'
on_usb "$tzvctl" diff device:usb:TZV-0001 device:usb:path=1-2 > "$work/out"; rc=$?
check "diff of two amplifiers: status 1, the three nodes that differ" '[ $rc -eq 1 ] && [ "$(cut -d" " -f1 "$work/out" | tr "\n" " ")" = "/ampmode /channel/1/peq/3 /channel/2/delay " ]'
on_usb "$tzvctl" diff "$work/d.tzv" device:usb > "$work/out" 2> "$work/err"; rc=$?
check "diff with two amplifiers, none chosen: status 2 naming both" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && grep -q "2 amplifiers found on USB" "$work/err"'

bus_do "unplug 1"; bus_do "unplug 2"
on_usb "$tzvctl" diff "$work/d.tzv" device:usb > "$work/out" 2> "$work/err"; rc=$?
check "diff with no amplifier: status 2, plugged in?" '[ $rc -eq 2 ] && [ ! -s "$work/out" ] && grep -q "no amplifier found on USB" "$work/err"'
start=$(date +%s%N)
on_usb "$tzvctl" info > /dev/null 2> "$work/err"; rc=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
check "no amplifier: status 1 at once (${took} ms), plugged in? switched on?" '[ $rc -eq 1 ] && [ $took -lt 2000 ] && grep -qx "tzvctl: no amplifier found on USB: is it plugged in and switched on?" "$work/err"'
on_usb "$tzvctl" list > "$work/out" 2> "$work/err"; rc=$?
check "list with none: status 1 and the same words" '[ $rc -eq 1 ] && [ ! -s "$work/out" ] && grep -q "no amplifier found on USB" "$work/err"'

bus_do "plug TZV-0003,refuse"
as_user env LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR="$root" "$tzvctl" list > "$work/out" 2> "$work/err"; rc=$?
check "list: found, but may not be opened, and how to fix it" '[ $rc -eq 0 ] && grep -q "^TZV-0003  *TZV2000  *1-1  *no: this user may not open it$" "$work/out" && grep -q "sudo cp link/70-tzv-amplifier.rules /etc/udev/rules.d/" "$work/out"'
as_user env LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR="$root" "$tzvctl" info > "$work/out" 2> "$work/err"; rc=$?
check "info: the permission message, not 'none found'" '[ $rc -eq 1 ] && grep -q "^tzvctl: the TZV2000 (serial TZV-0003, USB path 1-1) was found, but this user may not open it.$" "$work/err" && grep -q "Install the tzv-controller package" "$work/err" && grep -q "sudo udevadm trigger" "$work/err" && ! grep -q "no amplifier found" "$work/err"'

bus_do "plug TZV-0004,silent"
start=$(date +%s)
on_usb "$tzvctl" --device usb:TZV-0004 info > /dev/null 2> "$work/err"; rc=$?
check "an amplifier that never answers: today's message after about 5 s" '[ $rc -eq 1 ] && [ $(( $(date +%s) - start )) -ge 4 ] && grep -q "no amplifier answered within 5 seconds" "$work/err"'

summary "tzvctl on USB"
