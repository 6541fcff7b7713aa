#!/usr/bin/env bash
# End to end: the real program under Xvfb, driven with xdotool at the window's pixel places.
# Three pictures, a PNG named .jpg and one more picture after it are selected and resized to
# width 400: the first three get their new size, the PNG stops the run with the error box, and it
# and the picture after it stay as they were.
set -euo pipefail
for tool in Xvfb xdotool convert identify; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
APP=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; cat "$work/app.log" >&2 2>/dev/null; exit 1; }

# Waits for a window whose title matches the regex and prints its id.
wait_window() {
    local name=$1 id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

mkdir -p "$work/pics"
for n in a b c; do
    convert -size 640x480 gradient:red-blue -quality 92 "$work/pics/$n.jpg"
done
convert -size 32x32 xc:green "png:$work/pics/m.jpg"
cp "$work/pics/m.jpg" "$work/png-before"
convert -size 640x480 gradient:green-yellow -quality 92 "$work/pics/z.jpg"
cp "$work/pics/z.jpg" "$work/after-before"

# A display of our own: Xvfb picks a free number and reports it.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

# The tests around this one run offscreen; this one needs the real window.
(cd "$work/pics" && QT_QPA_PLATFORM=xcb exec "$APP" >"$work/app.log" 2>&1) &
pids+=($!)

main=$(wait_window '^Изменение размера группы JPG рисунков$') || fail "main window did not open"
eval "$(xdotool getwindowgeometry --shell "$main")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

click 56 140                            # Выделить все
click 60 187                            # the width limit field
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+a type 400
click 144 220                           # Изменить размер

# Keys go to the box only once it has the input focus; on a busy machine that can come late.
box=$(wait_window '^Confirm$') || fail "no confirmation box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return                      # Yes, the focused button

box=$(wait_window '^Изменение размера JPG рисунков$') || fail "no error box for the PNG"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
# Time for a wrong box to appear, had the run gone on.
sleep 1.5

for n in a b c; do
    size=$(identify -format '%wx%h' "$work/pics/$n.jpg")
    [ "$size" = "400x300" ] || fail "$n.jpg is $size, not 400x300"
done
cmp -s "$work/pics/m.jpg" "$work/png-before" || fail "the PNG was changed"
cmp -s "$work/pics/z.jpg" "$work/after-before" || fail "a picture after the error was changed"
# The error ended the run: no completion box may be open beside the main window.
[ -z "$(xdotool search --onlyvisible --name '^Information$' 2>/dev/null || true)" ] ||
    fail "completion shown after an error"
echo "1 passed, 0 failed"
