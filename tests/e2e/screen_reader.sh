#!/usr/bin/env bash
# End to end as a screen-reader user meets the program: the real program under Xvfb with its
# accessibility bridge on, read over AT-SPI (tests/helpers/a11y.py) and driven by keys alone through
# the real X input, never a click. The window reads as a frame of named controls; a whole run
# goes by Tab, Space, typed limits and Return, each focus named as it comes; then a long run is
# stopped from the keyboard, the progress bar's value read against the caption's count.
#   screen_reader.sh PROGRAM FAILSHIM
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/e2elib.sh"
require_tools Xvfb xdotool convert identify dbus-launch /usr/bin/python3
start_work
APP=$(realpath "$1")
SHIM=$(realpath "$2")
A11Y=${BASH_SOURCE[0]%/*}/../helpers/a11y.py
reader() { /usr/bin/python3 "$A11Y" "$@"; }

start_display
start_accessibility_bus

# Starts the program in folder $1 with its bridge on, and the variables $2... in its environment,
# and waits for its window.
start_program() {
    local folder=$1
    shift
    (cd "$folder" && exec env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" "$APP" \
        >"$work/app.log" 2>&1) &
    app=$!
    pids+=($app)
    main=$(wait_window '^Изменение размера группы JPG рисунков$') || fail "main window did not open"
    xdotool windowfocus --sync "$main" 2>/dev/null || true
}

# What has the focus, read over AT-SPI; keys go to the window with the X input focus.
focus_now() { reader focus; }

# Keys reach a window once it has the input focus.
focus_on() { xdotool windowfocus --sync "$1" 2>/dev/null || true; }

# Every name selected by "Выделить все", the width limit set to $1, the run started by keys and
# confirmed by Return. The drive selector is named by its value, the volume.
run_by_keys() {
    keys_to_run "$1" "/*" ctrl+a
    answer_box '^Confirm$' "confirmation box"
}

make_key_pictures
mkdir -p "$work/keys/sub"
start_program "$work/keys"
read_ok=
for _ in $(seq 50); do
    if out=$(reader window "$work/keys" 2>&1); then read_ok=1; break; fi
    [ $? = 2 ] || { sleep 0.5; out=$(reader window "$work/keys" 2>&1) && { read_ok=1; break; }; fail "$out"; }
    sleep 0.2
done
[ -n "$read_ok" ] || fail "the program never showed on the accessibility bus"
echo "$out"

run_by_keys 400
answer_box '^Information$' "completion box after the run by keys"
check_key_run

# The long run, stopped from the keyboard once the box counts pictures. A reader takes its time
# and a quick machine would end the run first: the writer is held at the write gate after three
# pictures until the box has taken the stop, and then goes on to where the stop ends it.
kill "$app"
make_many_pictures
hold_long_run
start_program "$work/many" LD_PRELOAD="$SHIM" JR_FAIL_DIR="$work/many" JR_WRITE_GATE="$work/gate"
run_by_keys "$MANY_WIDTH"
box=$(wait_progress_box) || fail "no progress box with a count"
# The box takes the focus when the window system activates it, a moment after it shows; the read
# is repeated, for 30 s at most, until then, and a focus that never comes to "Остановить" fails.
matched=
read_at=
end=$((SECONDS + 30))
while [ "$SECONDS" -le "$end" ]; do
    line=$(reader progress 2>/dev/null) || { sleep 0.05; continue; }
    read_at=$line
    IFS=$'\t' read -r value maximum title focus _ <<<"$line" || true
    count=${title#*: }
    count=${count%% *}
    if [ "${focus:-}" = "Остановить" ] && [ "${maximum:-0}" -gt 0 ] &&
        [ -n "${value:-}" ] && [ -n "$count" ] &&
        [ $((value * MANY_COUNT)) = $((count * maximum)) ]; then
        matched="$value of $maximum, caption \"$title\""
        break
    fi
    sleep 0.05
done
if [ -z "$matched" ]; then
    IFS=$'\t' read -r value maximum title focus _ <<<"$read_at" || true
    [ -n "$read_at" ] || fail "the progress box never showed on the accessibility bus"
    [ "${focus:-}" = "Остановить" ] ||
        fail "the progress box's focus is on \"${focus:-}\" (last read: $read_at)"
    [ "${maximum:-0}" -gt 0 ] || fail "the bar has no maximum"
    fail "the bar's value never matched the caption's count (last read: $read_at)"
fi
echo "the bar read $matched"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key space                       # Остановить, which has the focus
wait_stop_taken 30 reader progress
open_gate
answer_box '^Information$' "box after the stop"
check_stopped_run
echo "1 passed, 0 failed"
