#!/usr/bin/env bash
# Draws the program icon (a landscape picture with a resize arrow) at every size a scaled shell
# asks for, 32-bit and for the three classic sizes 8-bit too, and packs them into icon.ico, the
# 256-pixel image as PNG as the system expects. icon.svg is the same drawing for scalable
# themes. Needs ImageMagick; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"

# Drawn on a canvas of 512 in the 128-unit coordinates of icon.svg (the scale applies to the
# strokes too), then scaled down.
draw() { # size output
    local s=$1 out=$2
    convert -size 512x512 xc:none \
        -fill '#f4f4f4' -stroke '#404040' -strokewidth 4 -draw 'scale 4,4 roundrectangle 6,14 114,104 6,6' \
        -fill '#8fc7ef' -stroke none -draw 'scale 4,4 rectangle 12,20 108,98' \
        -fill '#f2c230' -draw 'scale 4,4 circle 88,38 98,38' \
        -fill '#3f8f3a' -draw 'scale 4,4 polygon 12,98 46,52 70,80 84,66 108,98' \
        -fill '#c0392b' -stroke '#7a1f16' -strokewidth 2 \
        -draw 'scale 4,4 polygon 70,122 122,122 122,70 108,84 88,64 74,78 94,98 84,108' \
        -resize "${s}x${s}" -depth 8 "PNG32:$out"
}

sizes=(16 20 24 32 40 48 64 128 256)
for s in "${sizes[@]}"; do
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
    args+=("$s:8:$tmp/$s-8.raw")
done
for s in 16 20 24 32 40 48 64; do
    convert "icon-$s.png" -depth 8 "rgba:$tmp/$s-32.raw"
    args+=("$s:32:$tmp/$s-32.raw")
done
args+=("256:png:icon-256.png")
python3 pack-ico.py icon.ico "${args[@]}"
