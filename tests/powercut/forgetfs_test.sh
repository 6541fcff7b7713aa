#!/usr/bin/env bash
# The forgetting file system keeps what was flushed and drops what was not, rule by rule.
#   forgetfs_test.sh FORGETFS
set -u
here=$(dirname "$0")
. "$here/powerlib.sh"
require_fuse
work=$(mktemp -d)
trap 'unmount_forgetfs; rm -rf "$work"' EXIT
mount_forgetfs "$1"
cd "$mnt" || exit 1

reset() { rm -rf "$mnt"/* && fsctl sync; }
is() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
gone() { [ ! -e "$1" ]; }

reset
printf one > f && fsctl sync && printf two >> f && fsctl cut
check "data not flushed is lost" is f one
printf two >> f && sync f && fsctl cut
check "flushed data is kept" is f onetwo
truncate -s 1 f && fsctl cut
check "a length change not flushed is lost" is f onetwo

reset
printf new > n && sync n && fsctl cut
check "a new name not flushed is lost, however flushed its data" gone n
printf new > n && sync n && sync . && fsctl cut
check "a new name flushed with its folder is kept" is n new

reset
printf a > a && fsctl sync && mv a b && fsctl cut
check "a rename not flushed is undone" is a a
check "  and its new name is gone" gone b
mv a b && sync . && fsctl cut
check "a flushed rename is kept" is b a
check "  and its old name is gone" gone a

reset
printf old > x && printf new > y && fsctl sync && mv y x && fsctl cut
check "a rename over a file not flushed leaves the old mapping" is x old
check "  and the other name" is y new
mv y x && sync . && fsctl cut
check "a flushed rename over a file leaves the new mapping" is x new
check "  with one name" gone y

reset
printf kept > r && fsctl sync && rm r && fsctl cut
check "a removal not flushed is undone" is r kept
rm r && sync . && fsctl cut
check "a flushed removal is kept" gone r

reset
mkdir d && printf in > d/f && sync d/f && sync d && fsctl cut
check "a folder whose own name was not flushed is lost with all in it" gone d

reset
printf 0000000000 > p && fsctl sync
for i in 0 2 4 6 8; do printf X | dd of=p bs=1 seek=$i conv=notrunc status=none; done
fsctl cut 7
after=$(cat p)
check "a random subset of pending writes keeps each write whole or not at all" \
    test "$(printf %s "$after" | tr -d 0X)" = ""
check "  at the places written only" test "$(printf %s "$after" | sed 's/.\(.\)/\1/g')" = 00000
some=0 partial=0
for seed in 1 2 3 4 5 6 7 8; do
    printf 0000000000 > p && fsctl sync
    for i in 0 2 4 6 8; do printf X | dd of=p bs=1 seek=$i conv=notrunc status=none; done
    fsctl cut "$seed"
    written=$(tr -cd X < p | wc -c)
    [ "$written" -gt 0 ] && some=$((some + 1))
    [ "$written" -lt 5 ] && partial=$((partial + 1))
done
check "  some seeds keep some writes" test "$some" -gt 0
check "  and some keep not all" test "$partial" -gt 0

reset
fsctl arm 2
printf a > a1; { printf b > a2; printf c > a3; } 2>/dev/null
check "an armed cut lets the calls before it through" test -e a1
check "  and fails the ones after it" gone a3
fsctl cut
check "  which leave nothing once the power is back" gone a1

reset
mkdir sealed-dir && fsctl sync && fsctl seal
check "a sealed folder takes no new name" bash -c "! { printf x > sealed-dir/t; } 2>/dev/null"
fsctl unseal
check "  until it is unsealed" bash -c "printf x > sealed-dir/t"

cd /
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
