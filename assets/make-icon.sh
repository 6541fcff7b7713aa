#!/usr/bin/env bash
# Draws the program icon (a landscape picture with a resize arrow) at every size, 32-bit and
# 8-bit, and packs the seven images into icon.ico. Needs ImageMagick; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"

draw() { # size output
    local s=$1 out=$2
    convert -size 128x128 xc:none \
        -fill '#f4f4f4' -stroke '#404040' -strokewidth 4 -draw 'roundrectangle 6,14 114,104 6,6' \
        -fill '#8fc7ef' -stroke none -draw 'rectangle 12,20 108,98' \
        -fill '#f2c230' -draw 'circle 88,38 98,38' \
        -fill '#3f8f3a' -draw 'polygon 12,98 46,52 70,80 84,66 108,98' \
        -fill '#c0392b' -stroke '#7a1f16' -strokewidth 2 \
        -draw 'polygon 70,122 122,122 122,70 108,84 88,64 74,78 94,98 84,108' \
        -resize "${s}x${s}" "$out"
}

for s in 16 32 48 128; do
    draw "$s" "icon-$s.png"
done
for s in 16 32 48; do
    convert "icon-$s.png" -colors 255 -type PaletteAlpha "PNG8:icon-$s-8bit.png"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
args=()
for s in 16 32 48; do
    convert "icon-$s-8bit.png" -depth 8 "rgba:$tmp/$s-8.raw"
    convert "icon-$s.png" -depth 8 "rgba:$tmp/$s-32.raw"
    args+=("$s:8:$tmp/$s-8.raw" "$s:32:$tmp/$s-32.raw")
done
convert icon-128.png -depth 8 "rgba:$tmp/128-32.raw"
args+=("128:32:$tmp/128-32.raw")
python3 pack-ico.py icon.ico "${args[@]}"
