#!/bin/sh
# Draws the application's mark (a ring with an orbiting dot on a rounded indigo square) and writes
# icons/icon.ico with the seven sizes the window and the desktop use, each 32 bits per pixel.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#23265f' -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill none -stroke white -strokewidth 22 -draw 'circle 128,128 128,58' \
  -stroke none -fill '#f5a623' -draw 'circle 186,78 186,52' \
  PNG32:"$tmp/mark.png"
mkdir -p "$root/icons"
convert "$tmp/mark.png" -define icon:auto-resize=256,128,64,48,32,24,16 "$root/icons/icon.ico"
