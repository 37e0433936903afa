#!/usr/bin/env bash
# Turns the hand-drawn XPM sources into the PNG files the program carries.
# The XPMs are the originals; run this after changing one and commit both.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 32; do
  convert "orvalo-$size.xpm" -strip "PNG8:orvalo-$size.png"
done
# Software centres list a program only with an icon of at least 64 x 64: the
# 32 x 32 drawing with each pixel doubled, installed beside the others.
convert orvalo-32.xpm -filter point -resize 200% -strip PNG8:orvalo-64.png
