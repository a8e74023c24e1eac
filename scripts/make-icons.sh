#!/bin/sh
# Renders the program's icon from its SVG at the given sizes, as
# OUT/pemtar-SIZE.png. The build runs it; it needs librsvg2-bin.
# Usage: make-icons.sh SVG OUT SIZE...
set -eu
svg=$1
out=$2
shift 2
mkdir -p "$out"
for size; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/pemtar-$size.png.tmp"
  mv "$out/pemtar-$size.png.tmp" "$out/pemtar-$size.png"
done
