# Shared by the power-cut tests: mounting the forgetting file system and speaking to it. Sourced.

# Reports the test skipped (77) where this machine cannot mount a FUSE file system.
require_fuse() {
    [ -e /dev/fuse ] || { echo "SKIP: /dev/fuse is missing: no FUSE file system can be mounted"; exit 77; }
    command -v fusermount3 >/dev/null || { echo "SKIP: fusermount3 is not installed"; exit 77; }
}

# Mounts the forgetting file system ($1) on a new folder under $work; sets $mnt.
mount_forgetfs() {
    mnt=$work/mnt
    mkdir -p "$mnt"
    "$1" "$mnt" || { echo "FAIL: forgetfs did not mount"; exit 1; }
    cleanup_mount=1
}

unmount_forgetfs() {
    [ -n "${cleanup_mount:-}" ] && { fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; }
    cleanup_mount=
}

fsctl() { printf '%s\n' "$*" > "$mnt/.forgetfs"; }
ops_since() { sed -n 's/^ops //p' "$mnt/.forgetfs"; }

passed=0
failed=0
check() { # name, then the command that must succeed
    local name=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name"; fi
}
