#!/bin/sh
# Renders the window icon's bitmaps from its SVG, with at most 16 colours each.
# Needs librsvg2-bin and imagemagick.
set -eu
res="$(cd "$(dirname "$0")/../src/res" && pwd)"
for size in 16 32; do
  rsvg-convert -w "$size" -h "$size" "$res/pemtar.svg" -o "$res/pemtar-$size.tmp.png"
  convert "$res/pemtar-$size.tmp.png" +dither -colors 16 "PNG8:$res/pemtar-$size.png"
  rm -f "$res/pemtar-$size.tmp.png"
done
