# Shared by the end-to-end tests: a work folder, the fixtures, a private Xvfb display, waiting
# for windows, failing with the program's log. Sourced, not run.

# Reports the test skipped (77) when one of the tools is missing.
require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}

pids=()
cleanup_hooks=()
cleanup() {
    for hook in "${cleanup_hooks[@]}"; do "$hook" || true; done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# The test's own folder, removed with everything the test started when it ends.
start_work() {
    work=$(mktemp -d)
    trap cleanup EXIT
}

fail() { echo "FAIL: $*" >&2; cat "$work/app.log" >&2 2>/dev/null; exit 1; }

# Waits for a window whose title matches the regex and prints its id. The Windows program's
# application window, which holds the taskbar entry and has no size of its own, does not count.
wait_window() {
    local name=$1 id
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name "$name" 2>/dev/null || true); do
            eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed 's/^/WAIT_/')"
            [ "${WAIT_WIDTH:-0}" -gt 1 ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# Three pictures a, b and c, a PNG named m.jpg, and the picture z.jpg after it, with copies of
# the last two to compare with.
make_pictures() {
    mkdir -p "$work/pics"
    for n in a b c; do
        convert -size 640x480 gradient:red-blue -quality 92 "$work/pics/$n.jpg"
    done
    convert -size 32x32 xc:green "png:$work/pics/m.jpg"
    cp "$work/pics/m.jpg" "$work/png-before"
    convert -size 640x480 gradient:green-yellow -quality 92 "$work/pics/z.jpg"
    cp "$work/pics/z.jpg" "$work/after-before"
}

# A picture elsewhere that a killed in-place write left cut, with the copy of its old bytes in the
# folder $1 (the program's, as the platform names it to the tool), made by the tool $2 through
# the launcher $3 (empty, or wine); the program must put it back when it starts.
leave_cut_picture() {
    local copies=$1 tool=$2 launcher=${3:-}
    mkdir -p "$work/cut"
    convert -size 320x240 gradient:orange-purple -quality 90 "$work/cut/k.jpg"
    convert -size 160x120 gradient:black-white -quality 90 "$work/cut/k-new.jpg"
    cp "$work/cut/k.jpg" "$work/cut-before"
    local picture=$work/cut/k.jpg fresh=$work/cut/k-new.jpg
    if [ -n "$launcher" ]; then
        picture=$(winepath -w "$picture") fresh=$(winepath -w "$fresh")
    fi
    [ "$($launcher "$tool" "$picture" "$fresh")" = ok ] || fail "no cut picture was left"
    cmp -s "$work/cut/k.jpg" "$work/cut-before" && fail "the picture was not cut"
    [ -n "$(ls -A "$copies")" ] || fail "no copy was left in $copies"
    cut_copies=$copies
}

# The program started over the cut picture has put it back and removed the copy.
check_cut_put_back() {
    for _ in $(seq 50); do cmp -s "$work/cut/k.jpg" "$work/cut-before" && break; sleep 0.1; done
    cmp -s "$work/cut/k.jpg" "$work/cut-before" || fail "the cut picture was not put back at start-up"
    [ -z "$(ls -A "$cut_copies")" ] || fail "the copy is left after start-up: $(ls -A "$cut_copies")"
}

# A display of our own: Xvfb picks a free number and reports it.
start_display() {
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"
}

# A session bus and the accessibility bus on it, as a desktop session has them, so that what a
# screen reader reads can be read; both end with the test.
start_accessibility_bus() {
    eval "$(dbus-launch --sh-syntax)" || fail "no session bus"
    pids+=("$DBUS_SESSION_BUS_PID")
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}

# The screen's DPI for the Wine prefix's programs from now on: $JR_DPI, 96 unless set. Every
# test sets it, since the prefix is shared.
# A server still going away from the test before can refuse the first call: tried again for ten
# seconds.
set_wine_dpi() {
    local end=$((SECONDS + 10))
    until wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${JR_DPI:-96}" \
        /f >/dev/null 2>&1; do
        [ "$SECONDS" -le "$end" ] || fail "could not set the DPI: wine reg add was refused for 10 s"
        sleep 0.5
    done
}

# What must hold after the run: the three pictures at 400 x 300, the PNG and the picture after
# it unchanged, and no completion box.
check_outcome() {
    for n in a b c; do
        size=$(identify -format '%wx%h' "$work/pics/$n.jpg")
        [ "$size" = "400x300" ] || fail "$n.jpg is $size, not 400x300"
    done
    cmp -s "$work/pics/m.jpg" "$work/png-before" || fail "the PNG was changed"
    cmp -s "$work/pics/z.jpg" "$work/after-before" || fail "a picture after the error was changed"
    [ -z "$(xdotool search --onlyvisible --name '^Information$' 2>/dev/null || true)" ] ||
        fail "completion shown after an error"
}

# Eighty pictures in $work/many, one set of bytes, kept to compare with, resized to a width of
# $MANY_WIDTH. The run is long because it is held at the write gate, not because of its pictures.
MANY_COUNT=80
MANY_WIDTH=400
make_many_pictures() {
    mkdir -p "$work/many"
    convert -size 800x600 -seed 7 plasma:fractal -quality 90 "jpg:$work/many-before"
    for i in $(seq -w 1 "$MANY_COUNT"); do cp "$work/many-before" "$work/many/m$i.jpg"; done
}

# Twelve pictures in $work/close whose names the system compares as equal or close, in pairs:
# letter case, sharp s, a soft hyphen, a zero-width joiner, numbers, and the same letter in NFC
# and in NFD; one set of bytes, kept to compare with.
make_close_names() {
    mkdir -p "$work/close"
    convert -size 64x48 gradient:red-blue -quality 90 "jpg:$work/close-before"
    local name
    # In UTF-8 bytes, whatever the locale: ß, U+00AD, U+200D, й, и with U+0306.
    for name in A.jpg a.jpg $'Stra\xc3\x9fe.jpg' Strasse.jpg $'soft\xc2\xadhyphen.jpg' softhyphen.jpg \
        $'zw\xe2\x80\x8dj.jpg' zwj.jpg file2.jpg file10.jpg $'\xd0\xb9.jpg' $'\xd0\xb8\xcc\x86.jpg'; do
        cp "$work/close-before" "$work/close/$name"
    done
    [ "$(ls "$work/close" | wc -l)" = 12 ] || fail "the file system took $(ls "$work/close" | wc -l) of 12 names"
}

# Waits for the box whose title matches $1 (failing with "no $2") and answers it with Return, its
# focused button; the script's focus_on brings the keys to it first.
answer_box() {
    local box
    box=$(wait_window "$1") || fail "no $2"
    focus_on "$box"
    xdotool key Return
}

# Three pictures of 640 x 480 in $work/keys, for a run by keys alone.
make_key_pictures() {
    mkdir -p "$work/keys"
    for n in a b c; do convert -size 640x480 gradient:red-blue -quality 92 "$work/keys/$n.jpg"; done
}

# The run by keys at a width of 400 resized the three pictures.
check_key_run() {
    local n size
    for n in a b c; do
        size=$(identify -format '%wx%h' "$work/keys/$n.jpg")
        [ "$size" = "400x300" ] || fail "$n.jpg is $size after the run by keys, not 400x300"
    done
    echo "a whole run by keys alone resized the three pictures"
}

# After a run of the one row that showed $1: exactly the file of that name was written, the
# others are byte for byte as they were; then it is put back for the next run.
check_close_name_written() {
    local shown=$1 f
    [ -e "$work/close/$shown" ] || fail "the row shows \"$shown\", which is no file's name"
    cmp -s "$work/close/$shown" "$work/close-before" && fail "\"$shown\" was not written"
    for f in "$work/close"/*; do
        [ "$f" = "$work/close/$shown" ] && continue
        cmp -s "$f" "$work/close-before" || fail "\"${f##*/}\" was written for the row \"$shown\""
    done
    cp "$work/close-before" "$work/close/$shown"
}

# Each row of the folder of close names chosen alone and run through the button, by a click where
# the list shows it (nine rows), else by the keyboard from the first: exactly the file whose name
# the row shows is written. Takes rows[] as read from outside, and the script's click X Y,
# focus_on WINDOW (before keys go to a box) and focus_main (before keys go to the main window).
run_each_close_row() {
    local i
    for i in $(seq 0 11); do
        if [ $((i % 2)) = 0 ] && [ "$i" -lt 9 ]; then
            click 200 $((i * 13 + 6))
        else
            click 200 6
            focus_main
            xdotool key Home
            for _ in $(seq "$i"); do xdotool key Down; done
        fi
        sleep 0.3
        click 144 220
        answer_box '^Confirm$' "confirmation box for the row \"${rows[i]}\""
        answer_box '^Information$' "completion box for the row \"${rows[i]}\""
        for _ in $(seq 50); do
            [ -z "$(xdotool search --onlyvisible --name '^Information$' 2>/dev/null || true)" ] &&
                break
            sleep 0.1
        done
        check_close_name_written "${rows[i]}"
    done
    echo "each of 12 close names wrote its own row's file"
}

# Notes in $work/box-seen any progress box that shows while it runs in the background.
watch_for_progress_box() {
    while :; do
        [ -n "$(xdotool search --onlyvisible --name '^Изменено рисунков: ' 2>/dev/null || true)" ] &&
            touch "$work/box-seen"
        sleep 0.05
    done
}

# Waits, for a minute at most, for the progress box of the long run held at the gate and prints
# its id once its caption counts the HELD pictures let through; every caption seen goes to
# $work/captions, and the last one is said when it never comes.
wait_progress_box() {
    local id name n end=$((SECONDS + 60))
    : >"$work/captions"
    while [ "$SECONDS" -le "$end" ]; do
        id=$(xdotool search --onlyvisible --name '^Изменено рисунков: [0-9]+ из '"$MANY_COUNT"'$' 2>/dev/null | head -1)
        if [ -n "$id" ]; then
            name=$(xdotool getwindowname "$id" 2>/dev/null || true)
            [ "$(tail -1 "$work/captions")" = "$name" ] || echo "$name" >>"$work/captions"
            n=${name#*: }
            n=${n%% *}
            [ -n "$n" ] && [ "$n" -ge "$HELD" ] && { echo "$id"; return 0; }
        fi
        sleep 0.05
    done
    echo "no progress box counting $HELD within 60 s; captions seen: $(paste -sd '|' "$work/captions")" >&2
    return 1
}

# The long run is held at the write gate, $work/gate, which holds how many pictures may be put
# in place: HELD of them are, the next waits until the stop has been taken, so that the box
# shows and the stop comes during a run on any machine.
HELD=3
hold_long_run() { echo "$HELD" >"$work/gate"; }
# Every picture let through.
open_gate() { echo 1000000 >"$work/gate"; }

# Waits, for $1 seconds at most, until the command after it prints "disabled": the state of the
# progress box's stop button, read from outside, which is off once the box has taken the stop.
wait_stop_taken() {
    local bound=$1 state=
    shift
    local end=$((SECONDS + bound))
    while [ "$SECONDS" -le "$end" ]; do
        state=$("$@" 2>/dev/null) || state=
        [ "${state##*$'\t'}" = disabled ] && return 0
        sleep 0.1
    done
    fail "the stop was not taken within $bound s (the stop button read: \"${state:-nothing}\")"
}

# After a long run held at the gate and stopped: the pictures changed are the first ones in list
# order, each $MANY_WIDTH pixels wide, exactly the HELD let through and the one held while the
# stop came, which the stop lets end whole; the captions never fell and counted at most that many;
# the rest are byte for byte as they were.
check_stopped_run() {
    local changed=0 i last
    last=$(tail -1 "$work/captions")
    last=${last#*: }
    last=${last%% *}
    local prev=0 seen
    while read -r seen; do
        seen=${seen#*: }
        seen=${seen%% *}
        [ "$seen" -ge "$prev" ] || fail "the count in the caption fell from $prev to $seen"
        prev=$seen
    done <"$work/captions"
    for i in $(seq -w 1 "$MANY_COUNT"); do
        if cmp -s "$work/many/m$i.jpg" "$work/many-before"; then
            continue
        fi
        [ $((10#$i)) = $((changed + 1)) ] || fail "m$i.jpg was changed out of list order"
        [ "$(identify -format '%w' "$work/many/m$i.jpg")" = "$MANY_WIDTH" ] ||
            fail "m$i.jpg is not $MANY_WIDTH wide"
        changed=$((changed + 1))
    done
    [ "$last" = "$HELD" ] || fail "the last caption counted $last, where $HELD were let through"
    [ "$changed" = $((HELD + 1)) ] ||
        fail "$changed pictures written, where the stop came while picture $((HELD + 1)) was held"
    nothing_beside_many "after the stop"
    echo "stopped after $changed of $MANY_COUNT (last caption counted $last)"
}

# Nothing but the eighty pictures in $work/many: no temporary file of a picture prepared ahead.
nothing_beside_many() {
    local extra
    extra=$(ls -A "$work/many" | grep -v '^m[0-9]*\.jpg$' || true)
    [ -z "$extra" ] || fail "left beside the pictures $1: $(echo $extra | cut -c1-200)"
}

# Waits, for 30 s at most, until the held run's workers have made temporary files for at least
# $1 later pictures beside them.
wait_prepared() {
    local made=0 end=$((SECONDS + 30))
    while [ "$SECONDS" -le "$end" ]; do
        made=$(ls -A "$work/many" | grep -c '^\.' || true)
        [ "$made" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "$made temporary files beside the held run's pictures within 30 s, not $1"
}

# After a long run held at the gate and killed, and the program started again: the pictures let
# through are new, the rest are as they were, and nothing the killed run prepared is left.
check_killed_run_cleared() {
    local i
    for i in $(seq -w 1 "$MANY_COUNT"); do
        if [ $((10#$i)) -le "$HELD" ]; then
            [ "$(identify -format '%w' "$work/many/m$i.jpg")" = "$MANY_WIDTH" ] ||
                fail "m$i.jpg, let through before the kill, is not $MANY_WIDTH wide"
        else
            cmp -s "$work/many/m$i.jpg" "$work/many-before" ||
                fail "m$i.jpg, held or after it when the run was killed, was changed"
        fi
    done
    nothing_beside_many "once the program started again after the kill"
    echo "killed with temporary files made ahead; the start-up removed them"
}

# Waits, for 20 s at most, until what has the focus is the role $1 named $2 (a pattern), as a
# screen reader announces it; the script's focus_now prints "role<TAB>name" of what has it now.
expect_focus() {
    local now= end=$((SECONDS + 20))
    while [ "$SECONDS" -le "$end" ]; do
        now=$(focus_now 2>/dev/null || true)
        # shellcheck disable=SC2053
        [[ "$now" == "$1"$'\t'$2 ]] && return 0
        sleep 0.1
    done
    fail "the focus is on \"${now/$'\t'/ }\", not on the $1 \"$2\""
}

# Presses key $1 where the keys go, then waits for the focus on the role $2 named $3, if given.
press() {
    xdotool key "$1"
    [ $# -lt 3 ] || expect_focus "$2" "$3"
}

# From the folder list, where the window starts, to a started run by keys alone, each focus named
# as it comes: Tab to "Выделить все" and Space, back to the width limit, the limit $1 typed over
# what the keys $3 select, Tab to "Изменить размер" and Space. The drive selector is named $2 (a
# pattern).
keys_to_run() {
    local width=$1 drive=$2 select_keys=$3
    expect_focus list "Папки"
    press Tab list "Рисунки"
    press Tab "combo box" "$drive"
    press Tab text "Новая ширина:"
    press Tab text "Новая высота:"
    press Tab "push button" "Изменить размер"
    press Tab "push button" "Выделить все"
    press space
    press shift+Tab "push button" "Изменить размер"
    press shift+Tab text "Новая высота:"
    press shift+Tab text "Новая ширина:"
    # shellcheck disable=SC2086
    xdotool key $select_keys
    xdotool type "$width"
    press Tab text "Новая высота:"
    press Tab "push button" "Изменить размер"
    press space
}
