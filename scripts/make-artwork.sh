#!/usr/bin/env bash
# Redraws the embedded images from resources/artwork.json into resources/images.
# Images named *.gif in the description are converted with ImageMagick. The
# program's icon (SVG and PNGs in several sizes) goes to resources/icons.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
cmake -S "$here" -B "$build" > /dev/null
cmake --build "$build" --target tzv-artwork -j"$(nproc)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/tzv-artwork" "$here/resources/artwork.json" "$tmp"
mkdir -p "$here/resources/images"
for png in "$tmp"/*.png; do
  base="$(basename "$png" .png)"
  if grep -q "\"$base.gif\"" "$here/resources/artwork.json"; then
    convert "$png" -strip "$here/resources/images/$base.gif"
  else
    cp "$png" "$here/resources/images/$base.png"
  fi
done
mkdir -p "$here/resources/icons"
cp "$tmp"/icons/* "$here/resources/icons/"
echo "images in $here/resources/images, icons in $here/resources/icons"
