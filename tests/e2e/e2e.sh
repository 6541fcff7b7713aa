#!/usr/bin/env bash
# End to end: the real program under Xvfb, driven with xdotool at the window's pixel places.
# Three pictures, a PNG named .jpg and one more picture after it are selected and resized to
# width 400: the first three get their new size, the PNG stops the run with the error box, and it
# and the picture after it stay as they were. Then z.jpg alone is resized to the completion box.
# Before all that, the program starts over a picture that a killed in-place write left cut, and
# puts it back. These short runs show no progress box. Then a run of eighty pictures, held at
# the write gate of the fault shim after three, shows the box with its count and is stopped with
# its button: the three and the picture held while the stop came are written, the rest are as
# they were; killed while held, with later pictures made ahead, the program leaves nothing that
# its next start does not remove. Last, in a folder of names that the system
# compares as equal or close, each row is chosen alone, by a click or by the keyboard, and run:
# exactly the file whose name the row shows (read over AT-SPI, as a screen reader reads it) is
# written.
#   e2e.sh PROGRAM LEAVE_CUT FAILSHIM
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/e2elib.sh"
require_tools Xvfb xdotool convert identify dbus-launch /usr/bin/python3
start_work
APP=$(realpath "$1")
LEAVE_CUT=$(realpath "$2")
SHIM=$(realpath "$3")
reader() { /usr/bin/python3 "${BASH_SOURCE[0]%/*}/../helpers/a11y.py" "$@"; }

make_pictures
export XDG_CACHE_HOME=$work/cache
leave_cut_picture "$XDG_CACHE_HOME/jpgresize" "$LEAVE_CUT"
start_display

# The tests around this one run offscreen; this one needs the real window.
(cd "$work/pics" && QT_QPA_PLATFORM=xcb exec "$APP" >"$work/app.log" 2>&1) &
pids+=($!)

main=$(wait_window '^Изменение размера группы JPG рисунков$') || fail "main window did not open"
check_cut_put_back
watch_for_progress_box &
watcher=$!
pids+=($watcher)
eval "$(xdotool getwindowgeometry --shell "$main")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# Keys reach a window once it has the input focus; on a busy machine that can come late.
focus_on() { xdotool windowfocus --sync "$1" 2>/dev/null || true; }

click 56 140                            # Выделить все
click 60 187                            # the width limit field
focus_on "$main"
xdotool key ctrl+a type 400
click 144 220                           # Изменить размер

# Keys go to the box only once it has the input focus; on a busy machine that can come late.
answer_box '^Confirm$' "confirmation box" # Yes, the focused button

answer_box '^Изменение размера JPG рисунков$' "error box for the PNG"
sleep 1.5                               # time for a wrong box to appear, had the run gone on

check_outcome
# The completion path: typing in the file list selects z.jpg alone, and a second run resizes it
# and says so in the completion box; the pictures resized before stay as they are.
for n in a b c; do cp "$work/pics/$n.jpg" "$work/$n-first"; done
click 200 60                            # into the file list
xdotool key z
sleep 0.3
click 144 220                           # Изменить размер
answer_box '^Confirm$' "confirmation box for the second run"
answer_box '^Information$' "completion box after the second run"
size=$(identify -format '%wx%h' "$work/pics/z.jpg")
[ "$size" = "400x300" ] || fail "z.jpg is $size after the second run, not 400x300"
for n in a b c; do
    cmp -s "$work/pics/$n.jpg" "$work/$n-first" || fail "$n.jpg was changed by the second run"
done
kill "$watcher"
[ ! -e "$work/box-seen" ] || fail "a short run showed the progress box"

# The program started in the folder of the eighty pictures under the fault shim and the write
# gate, and a run of them all confirmed there; $1 names the run.
start_long_run() {
    (cd "$work/many" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LD_PRELOAD="$SHIM" \
        JR_FAIL_DIR="$work/many" JR_WRITE_GATE="$work/gate" exec "$APP" >"$work/app.log" 2>&1) &
    app=$!
    pids+=($app)
    sleep 0.5
    main=$(wait_window '^Изменение размера группы JPG рисунков$') ||
        fail "main window did not open for $1"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    click 56 140                        # Выделить все
    click 60 187
    focus_on "$main"
    xdotool key ctrl+a type "$MANY_WIDTH"
    click 144 220
    answer_box '^Confirm$' "confirmation box for $1"
}

# The long run, in a program started in the folder of the eighty pictures with its accessibility
# bridge on, held at the write gate until the box has taken the stop, which is read over AT-SPI.
kill "${pids[1]}"
make_many_pictures
start_accessibility_bus
hold_long_run
start_long_run "the long run"
box=$(wait_progress_box) || fail "no progress box with a count"
eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/BOX_/')"
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/progress.png"
xdotool mousemove $((BOX_X + 159)) $((BOX_Y + 74)) click 1   # Остановить
wait_stop_taken 30 reader progress
open_gate
answer_box '^Information$' "box after the stop"
check_stopped_run

# The long run again, killed while it is held with later pictures made ahead beside it; the
# program started again over that folder removes what the run left.
kill "$app"
make_many_pictures
hold_long_run
start_long_run "the run to kill"
wait_progress_box >/dev/null || fail "no progress box in the run to kill"
wait_prepared 2
kill -9 "$app"
wait "$app" 2>/dev/null || true
[ -n "$(ls -A "$work/many" | grep '^\.' || true)" ] || fail "the kill left nothing to remove"
(cd "$work/many" && QT_QPA_PLATFORM=xcb exec "$APP" >"$work/app.log" 2>&1) &
app=$!
pids+=($app)
wait_window '^Изменение размера группы JPG рисунков$' >/dev/null ||
    fail "main window did not open after the kill"
check_killed_run_cleared

# The rows of close names, each alone through the button, in a program whose accessibility
# bridge is on.
kill "$app"
make_close_names
(cd "$work/close" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$APP" \
    >"$work/app.log" 2>&1) &
pids+=($!)
sleep 0.5
main=$(wait_window '^Изменение размера группы JPG рисунков$') || fail "main window did not open in the folder of close names"
eval "$(xdotool getwindowgeometry --shell "$main")"
rows=()
for _ in $(seq 50); do
    mapfile -t rows < <(/usr/bin/python3 "${BASH_SOURCE[0]%/*}/../helpers/list_rows.py" 2>/dev/null || true)
    [ "${#rows[@]}" = 12 ] && break
    sleep 0.2
done
[ "${#rows[@]}" = 12 ] || fail "the file list shows ${#rows[@]} rows, not 12: ${rows[*]}"
focus_main() { focus_on "$main"; }
run_each_close_row
echo "1 passed, 0 failed"
