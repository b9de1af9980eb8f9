#!/usr/bin/env bash
# The Debian package: built by CPack, its fields and contents listed with
# dpkg-deb, dependencies computed and met, maintainer scripts sound, unpacked
# with dpkg -x into a scratch root where tzvctl runs, and installed and
# removed again with dpkg in a scratch root of its own.
set -u
build="$1" tzvctl="$2" version="$3"
. "$(dirname "$0")/script_support.sh"
need cpack dpkg-deb dpkg-shlibdeps readelf

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; rc=$?
arch="$(dpkg --print-architecture)"
deb="$work/out/tzv-controller_${version}_$arch.deb"
check "cpack builds tzv-controller_${version}_$arch.deb" '[ $rc -eq 0 ] && [ -f "$deb" ] || { cat "$work/cpack.log"; false; }'
[ -f "$deb" ] || { summary package; exit 1; }

echo "--- dpkg-deb --info"; dpkg-deb --info "$deb"
echo "--- dpkg-deb --contents"; dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }'
echo "---"

check "package, version, architecture, section" '[ "$(dpkg-deb -f "$deb" Package Version Architecture Section | tr "\n" " ")" = "Package: tzv-controller Version: $version Architecture: $arch Section: sound " ]'
depends="$(dpkg-deb -f "$deb" Depends)"
# One dependency a line: NAME, or NAME (OP VERSION).
tr ',' '\n' <<<"$depends" | sed 's/^ *//' > "$work/depends"
# dpkg-shlibdeps reads the binaries: the libraries they link, most with the
# least version their symbols need.
for lib in libc6 libstdc++6 libhidapi-libusb0 libfreetype6 libpng16-16; do
  check "depends on $lib (>= ...), computed" 'awk -v l="$lib" "\$1 == l && \$2 == \"(>=\" { found = 1 } END { exit !found }" "$work/depends"'
done
# libx11-6 and liboscpack1 are computed too, without a version (their
# libraries give none); the X libraries JUCE opens itself at run time and the
# font the look asks for are named by hand.
for pkg in libx11-6 liboscpack1 libxext6 libxrandr2 libxinerama1 libxcursor1 libxrender1 fonts-liberation2; do
  check "depends on $pkg" 'awk -v l="$pkg" "\$1 == l { found = 1 } END { exit !found }" "$work/depends"'
done
# Every dependency is met on this machine, where the program was built and runs.
unmet() {
  while read -r name op ver; do
    ver="${ver%)}"; op="${op#(}"
    have="$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null)" || { echo "$name"; continue; }
    [ -z "$op" ] || dpkg --compare-versions "$have" "$op" "$ver" || echo "$name $have"
  done < "$work/depends"
}
check "every dependency is met here" 'out="$(unmet)"; [ -z "$out" ] || { echo "unmet: $out"; false; }'

dpkg-deb --contents "$deb" > "$work/contents"
for path in usr/bin/tzv-controller usr/bin/tzvctl usr/share/applications/tzv-controller.desktop \
            usr/share/icons/hicolor/scalable/apps/tzv-controller.svg usr/share/icons/hicolor/48x48/apps/tzv-controller.png \
            usr/lib/udev/rules.d/70-tzv-amplifier.rules usr/share/man/man1/tzvctl.1 usr/share/doc/tzv-controller/copyright \
            usr/lib/systemd/system/tzv-serve.service usr/lib/sysusers.d/tzv-serve.conf usr/lib/udev/rules.d/71-tzv-serve.rules; do
  check "contains /$path" 'grep -qE " \./$path$" "$work/contents"'
done
check "programs are root's and executable" '[ $(grep -cE "^-rwxr-xr-x root/root .* \./usr/bin/tzv(-controller|ctl)$" "$work/contents") -eq 2 ]'
check "nothing outside /usr" '! awk "{ print \$6 }" "$work/contents" | grep -qvE "^\./(usr(/.*)?)?$"'

dpkg-deb --control "$deb" "$work/control"
check "postinst and postrm are executable shell scripts" '[ -x "$work/control/postinst" ] && [ -x "$work/control/postrm" ] && sh -n "$work/control/postinst" && sh -n "$work/control/postrm"'
# The scripts with a udevadm that notes its calls, udev running (a private
# /run holding /run/udev) or not, and in a dpkg --root install (DPKG_ROOT).
mkdir "$work/bin"
printf '#!/bin/sh\necho "$*" >> "$UDEVADM_LOG"\n' > "$work/bin/udevadm"
chmod +x "$work/bin/udevadm"
scripts() {  # udev running: yes/no; then the environment
  local udev="$1"; shift
  rm -f "$work/udevadm.log"; touch "$work/udevadm.log"
  local run='mount -t tmpfs none /run && sh "$1" configure && sh "$2" remove'
  [ "$udev" = yes ] && run='mount -t tmpfs none /run && mkdir /run/udev && sh "$1" configure && sh "$2" remove'
  env -u DPKG_ROOT UDEVADM_LOG="$work/udevadm.log" PATH="$work/bin:$PATH" "$@" \
    unshare -m sh -c "$run" _ "$work/control/postinst" "$work/control/postrm"
}
if unshare -m true 2> /dev/null; then
  scripts yes
  check "with udev: rules reloaded, the amplifier (1220:4701) re-checked; reloaded on removal" '[ "$(cat "$work/udevadm.log")" = "control --reload-rules
trigger --action=change --subsystem-match=usb --attr-match=idVendor=1220 --attr-match=idProduct=4701
trigger --action=change --subsystem-match=hidraw
control --reload-rules" ]'
  scripts no
  check "without udev: udevadm left alone" '[ ! -s "$work/udevadm.log" ]'
  scripts yes DPKG_ROOT=/somewhere
  check "installing into another root: udevadm left alone" '[ ! -s "$work/udevadm.log" ]'
else
  echo "skipped: maintainer scripts with and without udev (needs unshare -m)"
fi

dpkg -x "$deb" "$work/root"
"$work/root/usr/bin/tzvctl" defaults > "$work/installed.tzv"; rc=$?
"$tzvctl" defaults > "$work/built.tzv"
check "unpacked tzvctl defaults runs" '[ $rc -eq 0 ] && [ -s "$work/installed.tzv" ] && cmp -s "$work/installed.tzv" "$work/built.tzv"'
check "unpacked programs are stripped" '! readelf -S "$work/root/usr/bin/tzv-controller" | grep -q "\.debug_info"'
check "unpacked tzv-controller --version" '[ "$(env -u DISPLAY "$work/root/usr/bin/tzv-controller" --version)" = "TZV Controller $version" ]'

# Install, remove and purge with dpkg itself, in a root of its own. The
# maintainer scripts run outside it (DPKG_ROOT set) and leave the real udev
# alone.
r="$work/dpkgroot"
mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
touch "$r/var/lib/dpkg/status"
dpkgr() { dpkg --root="$r" --force-script-chrootless --force-depends --force-not-root "$@" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; false; }; }
check "dpkg -i installs" 'dpkgr -i "$deb" && [ -x "$r/usr/bin/tzvctl" ] && [ "$(dpkg --root="$r" -s tzv-controller | sed -n "s/^Status: //p")" = "install ok installed" ]'
check "installed tzvctl runs" '"$r/usr/bin/tzvctl" defaults | cmp -s - "$work/built.tzv"'
check "dpkg -r removes every file" 'dpkgr -r tzv-controller && [ -z "$(find "$r" ! -type d ! -path "$r/var/lib/dpkg/*")" ]'
check "dpkg -P purges" 'dpkgr -P tzv-controller && ! dpkg --root="$r" -s tzv-controller > /dev/null 2>&1'

summary "package"
