#!/usr/bin/env bash
# Power cuts at every changing file call of a run: batches on the forgetting file system (through
# the rename, and in place in folders that take no new name, growing and shrinking), the power cut
# after the Nth call with nothing pending kept and with random subsets kept, then a start-up on
# what survived. Every picture must be its whole old bytes or its whole new content, under its
# name, with nothing left beside it, no temporary file either, and no copy or record of a run
# left; the pictures of one batch are replaced in list order.
#   powercut.sh FORGETFS INJECT_PROBE [SEEDS]
set -u
here=$(dirname "$0")
. "$here/powerlib.sh"
require_fuse
forgetfs=$1 probe=$2 seeds=${3:-"0 1 2 3 4 5"}
command -v convert >/dev/null || { echo "SKIP: convert is not installed"; exit 77; }
work=$(mktemp -d)
trap 'unmount_forgetfs; rm -rf "$work"' EXIT

# The pictures, and what each becomes when nothing goes wrong.
fixtures=$work/fixtures
mkdir -p "$fixtures/pics" "$fixtures/sealed-grow" "$fixtures/sealed-shrink" "$fixtures/cache"
convert -seed 1 -size 400x300 plasma: -quality 92 "$fixtures/pics/a.jpg"
convert -seed 2 -size 360x280 plasma: -quality 92 -interlace JPEG "$fixtures/pics/b.jpg"
convert -seed 3 -size 420x300 plasma: -colorspace Gray -quality 92 "$fixtures/pics/c.jpg"
convert -seed 4 -size 160x120 plasma: -quality 80 "$fixtures/sealed-grow/d.jpg"
convert -seed 5 -size 400x300 plasma: -quality 95 -interlace JPEG "$fixtures/sealed-shrink/e.jpg"
pictures="pics/a.jpg pics/b.jpg pics/c.jpg sealed-grow/d.jpg sealed-shrink/e.jpg"

# The batches of one run; $1 is the root they run under.
run_batches() {
    export XDG_CACHE_HOME=$1/cache
    "$probe" --batch 2 200 "$1/pics" a.jpg b.jpg c.jpg
    "$probe" --batch 1 320 "$1/sealed-grow" d.jpg
    "$probe" --batch 1 100 "$1/sealed-shrink" e.jpg
}

expected=$work/expected
cp -r "$fixtures" "$expected"
got=$(run_batches "$expected")
[ "$got" = okokok ] || { echo "FAIL: the batches do not run on a plain folder: $got"; exit 1; }
for p in $pictures; do
    cmp -s "$fixtures/$p" "$expected/$p" && { echo "FAIL: $p is not changed by its batch"; exit 1; }
done

mount_forgetfs "$forgetfs"

# A fresh state on the disk: the fixtures, all flushed.
lay_out() {
    fsctl unseal
    rm -rf "${mnt:?}"/*
    cp -r "$fixtures"/. "$mnt"/
    fsctl sync
    fsctl seal
}

# Checks what a cut left, after the start-up; prints what each picture is.
judge() {
    local label=$1 p name folder entry ok=1 state=""
    for p in $pictures; do
        if cmp -s "$mnt/$p" "$fixtures/$p"; then
            state+="old "
        elif cmp -s "$mnt/$p" "$expected/$p"; then
            state+="new "
        else
            echo "FAIL: $label: $p is neither its old bytes nor its new content ($(stat -c %s "$mnt/$p" 2>/dev/null || echo missing))"
            ok=0
        fi
    done
    for folder in pics sealed-grow sealed-shrink; do
        for entry in "$mnt/$folder"/* "$mnt/$folder"/.[!.]*; do
            [ -e "$entry" ] || continue
            name=${entry##*/}
            case " $pictures " in *" $folder/$name "*) continue ;; esac
            echo "FAIL: $label: $folder/$name is left"
            ok=0
        done
    done
    if [ -d "$mnt/cache/jpgresize" ] && [ -n "$(ls -A "$mnt/cache/jpgresize")" ]; then
        echo "FAIL: $label: copies or records left after the start-up: $(ls -A "$mnt/cache/jpgresize")"
        ok=0
    fi
    # The batch of three replaces its pictures in list order, on the disk as on the screen.
    case ${state:0:12} in
    "old old old " | "new old old " | "new new old " | "new new new ") ;;
    *)
        echo "FAIL: $label: pics/ was not replaced in list order: $state"
        ok=0
        ;;
    esac
    outcomes[$state]=$((${outcomes[$state]:-0} + 1))
    last_state=$state
    [ "$ok" -eq 1 ]
}

declare -A outcomes=()
lay_out
[ "$(run_batches "$mnt")" = okokok ] || { echo "FAIL: the batches do not run on the forgetting file system"; exit 1; }
total=$(ops_since)
check "a whole run with the power kept is judged sound" judge "no cut"
check "  and leaves every picture new" test "$last_state" = "new new new new new "
unset 'outcomes[new new new new new ]'
echo "a whole run makes $total changing file calls"

cuts=0 checked=0
for seed in $seeds; do
    for n in $(seq 0 "$total"); do
        lay_out
        fsctl arm "$n"
        run_batches "$mnt" >/dev/null 2>&1
        fsctl cut "$seed"
        XDG_CACHE_HOME=$mnt/cache "$probe" --recover >/dev/null
        check "cut after call $n, seed $seed" judge "cut after call $n, seed $seed"
        cuts=$((cuts + 1))
        checked=$((checked + 5))
    done
done
echo "cut points tried: $cuts ($((total + 1)) places, seeds: $seeds), pictures checked: $checked"
for state in "${!outcomes[@]}"; do echo "  ${outcomes[$state]} times: $state"; done | sort -k3
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
