#!/usr/bin/env bash
# End to end on Windows: jpgresize.exe under Wine on a private Xvfb display, driven with xdotool
# at the window's pixel places. Three pictures, a PNG named .jpg and one more picture after it are
# selected and resized to width 400: the first three get their new size, byte for byte what the
# Linux build writes for them; the PNG stops the run with the error box, and it and the picture
# after it stay as they were. Before all that, the program starts over a picture that a killed
# in-place write left cut, and puts it back. These short runs show no progress box. A whole run
# is then made by keys alone, each focus named as a screen reader reads it. Then a run
# of eighty pictures, held at the write gate after three, shows the box with its
# count and is stopped with its button: the three and the picture held while the stop came are
# written, the rest are as they were; killed while held, with later pictures made ahead, the
# program leaves nothing that its next start does not remove. Last, in a folder of
# names that the system compares as equal or close, each row is chosen alone, by a click or by
# the keyboard, and run: exactly the file whose name the row shows (read from the list as
# another program reads it) is written.
# With JR_DPI set (96 unless), the screen has that DPI and every place is the layout's scaled to it.
#   e2e_win.sh JPGRESIZE.EXE LINUX_PROBE LEAVE_CUT.EXE [LIST_ROWS.EXE]
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/e2elib.sh"
require_tools Xvfb xdotool convert identify wine wineserver
start_work
EXE=$(realpath "$1")
LINUX_PROBE=$(realpath "$2") # resizes one picture with the Linux build: PATH WIDTH
LEAVE_CUT=$(realpath "$3")
# Reads the program's file list from outside; built beside leave_cut.exe.
LIST_ROWS=$(realpath "${4:-$(dirname "$LEAVE_CUT")/list_rows.exe}")
# Names what has the focus in the program, as a screen reader reads it; built beside it too.
FOCUS_NAME=$(realpath "$(dirname "$LEAVE_CUT")/focus_name.exe")
# Starts the program with the write gate in it, which holds its run where the test says; beside
# it too.
START_GATED=$(realpath "$(dirname "$LEAVE_CUT")/start_gated.exe")
GATE_DLL=$(realpath "$(dirname "$LEAVE_CUT")/write_gate.dll")
# The server is waited for until it has gone, so that what runs next meets a new one.
stop_wine() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
cleanup_hooks+=(stop_wine)
DPI=${JR_DPI:-96}
# A layout place at the screen's DPI, rounded as the system rounds.
at() { echo $((($1 * DPI + 48) / 96)); }

# Without a window manager keys go to the window under the pointer: point at the box first.
# The first key after that may only bring the focus in: a lone Ctrl, which does nothing.
point_at() {
    local id=$1
    eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/BOX_/')"
    xdotool mousemove $((BOX_X + BOX_WIDTH / 2)) $((BOX_Y + 8))
    sleep 0.3
    xdotool key ctrl
    sleep 0.3
}
focus_on() { point_at "$1"; }

# The program started in folder $1, and its main window ($main) once it is open; "$2" ends the
# failure's message. With "gated" as $3, the program holds its run at the write gate $work/gate.
start_program() {
    if [ "${3:-}" = gated ]; then
        local gate library program
        gate=$(winepath -w "$work/gate") library=$(winepath -w "$GATE_DLL")
        program=$(winepath -w "$EXE")
        (cd "$1" && JR_WRITE_GATE=$gate exec wine "$START_GATED" "$library" "$program" \
            >"$work/app.log" 2>&1) &
    else
        (cd "$1" && exec wine "$EXE" >"$work/app.log" 2>&1) &
    fi
    app=$!
    pids+=($app)
    main=$(wait_window '^Изменение размера группы JPG рисунков$') || fail "main window did not open$2"
}
# The window closed by Alt+F4, and the program waited for until it has ended.
close_program() {
    point_at "$main"
    xdotool key alt+F4
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
}

make_pictures
mkdir -p "$work/linux"
for n in a b c; do
    cp "$work/pics/$n.jpg" "$work/linux/$n.jpg"
    "$LINUX_PROBE" "$work/linux/$n.jpg" 400 | grep -qx ok || fail "the Linux build did not resize $n.jpg"
done
start_display
set_wine_dpi
# After the display: the first Wine process of a prefix sets up its desktop on it.
copies=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")/jpgresize
leave_cut_picture "$copies" "$LEAVE_CUT" wine

start_program "$work/pics" ""
check_cut_put_back
watch_for_progress_box &
watcher=$!
pids+=($watcher)
# Without a window manager Wine draws no frame: the window's place is its client area's.
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" = "$(at 295)" ] && [ "$HEIGHT" = "$(at 239)" ] ||
    fail "client area is ${WIDTH}x${HEIGHT} at $DPI DPI"
click() { xdotool mousemove $((X + $(at "$1"))) $((Y + $(at "$2"))) click 1; }

click 56 140                            # Выделить все
click 60 187                            # the width limit field
[ -z "${SHOT_DIR:-}" ] || { sleep 0.5; import -window root "$SHOT_DIR/main-win-$DPI.png"; }
xdotool key End shift+Home
xdotool type 400
xdotool key Tab Tab                     # to Изменить размер
xdotool key Return                      # Enter presses the focused button

# N answers No: nothing is touched and no other box follows.
box=$(wait_window '^Confirm$') || fail "no confirmation box"
point_at "$box"
xdotool key n
for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name '^(Confirm|Information)$' 2>/dev/null || true)" ] &&
        break
    sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name '^(Confirm|Information)$' 2>/dev/null || true)" ] ||
    fail "a box is still open after No"
cmp -s "$work/pics/z.jpg" "$work/after-before" || fail "No changed a picture"

click 144 220                           # Изменить размер, by mouse this time
answer_box '^Confirm$' "confirmation box" # Yes, the default button

answer_box '^Изменение размера JPG рисунков$' "error box for the PNG"
sleep 1.5                               # time for a wrong box to appear, had the run gone on

check_outcome
for n in a b c; do
    cmp -s "$work/pics/$n.jpg" "$work/linux/$n.jpg" || fail "$n.jpg differs from the Linux build's"
    cp "$work/pics/$n.jpg" "$work/$n-first"
done

# Typing in the file list selects the first name with the prefix alone: a second run resizes
# c.jpg only (encoded once more, so its bytes change) and leaves a.jpg and b.jpg as they are.
click 200 60                            # into the file list
xdotool key c
sleep 0.3
click 144 220
answer_box '^Confirm$' "confirmation box for the second run"
answer_box '^Information$' "completion box after the second run"
cmp -s "$work/pics/a.jpg" "$work/a-first" || fail "a.jpg was resized though c was typed"
cmp -s "$work/pics/b.jpg" "$work/b-first" || fail "b.jpg was resized though c was typed"
cmp -s "$work/pics/c.jpg" "$work/c-first" && fail "c.jpg was not resized again"

# Closing the window ends the program with exit code 0.
close_program
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "the program ended with $status"
kill "$watcher"
[ ! -e "$work/box-seen" ] || fail "a short run showed the progress box"

# A whole run by keys alone, each focus named as a screen reader reads it (focus_name.exe): from
# the folder list, Tab to "Выделить все" and Space, back to the width limit, the limit typed, Tab
# to "Изменить размер" and Space, Return in both boxes. The pointer only stands over the window,
# where Wine without a window manager sends the keys.
make_key_pictures
start_program "$work/keys" " for the run by keys"
point_at "$main"
focus_now() { wine "$FOCUS_NAME" | tr -d '\r'; }
keys_to_run 400 "Диск" "End shift+Home"
answer_box '^Confirm$' "confirmation box for the run by keys"
answer_box '^Information$' "completion box for the run by keys"
check_key_run
close_program

# The program started in the folder of the eighty pictures under the write gate, and a run of
# them all confirmed there; $1 is said of the start, $2 names the run.
start_long_run() {
    start_program "$work/many" "$1" gated
    eval "$(xdotool getwindowgeometry --shell "$main")"
    click 56 140                        # Выделить все
    click 60 187
    xdotool key End shift+Home
    xdotool type "$MANY_WIDTH"
    click 144 220
    answer_box '^Confirm$' "confirmation box for $2"
}

# The long run, in the program started again in the folder of the eighty pictures, held at the
# write gate until the box has taken the stop.
make_many_pictures
hold_long_run
start_long_run " again" "the long run"
box=$(wait_progress_box) || fail "no progress box with a count"
eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/BOX_/')"
[ "$BOX_WIDTH" = "$(at 320)" ] && [ "$BOX_HEIGHT" = "$(at 99)" ] ||
    fail "the progress box is ${BOX_WIDTH}x${BOX_HEIGHT} at $DPI DPI"
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/progress-win-$DPI.png"
xdotool mousemove $((BOX_X + $(at 159))) $((BOX_Y + $(at 74))) click 1   # Остановить
stop_state() { wine "$FOCUS_NAME" stop | tr -d '\r'; }
wait_stop_taken 30 stop_state
open_gate
answer_box '^Information$' "box after the stop"
check_stopped_run

# The long run again, killed while it is held with later pictures made ahead beside it; the
# program started again over that folder removes what the run left.
close_program
make_many_pictures
hold_long_run
start_long_run " for the run to kill" "the run to kill"
wait_progress_box >/dev/null || fail "no progress box in the run to kill"
wait_prepared 2
wine taskkill /F /IM jpgresize.exe >/dev/null 2>&1 || fail "the held program could not be killed"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
[ -n "$(ls -A "$work/many" | grep '^\.' || true)" ] || fail "the kill left nothing to remove"
start_program "$work/many" " after the kill"
check_killed_run_cleared

# The rows of close names, each alone through the button.
close_program
make_close_names
start_program "$work/close" " in the folder of close names"
eval "$(xdotool getwindowgeometry --shell "$main")"
mapfile -t rows < <(wine "$LIST_ROWS" 2>/dev/null | tr -d '\r')
[ "${#rows[@]}" = 12 ] || fail "the file list shows ${#rows[@]} rows, not 12: ${rows[*]}"
focus_main() { :; } # the click into the list brought the focus
run_each_close_row
echo "1 passed, 0 failed"
