#!/usr/bin/env bash
# Turns the hand-drawn XPM sources into the PNG files the program carries.
# The XPMs are the originals; run this after changing one and commit both.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 32; do
  convert "orvalo-$size.xpm" -strip "PNG8:orvalo-$size.png"
done
