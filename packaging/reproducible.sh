#!/usr/bin/env bash
# Makes the .deb and the zip the same bytes whoever builds them, wherever and whenever: every
# member dated $SOURCE_DATE_EPOCH, owned by root (the zip keeps no owner), with the mode it is
# installed with whatever the builder's mask, in the order of its name.
#   reproducible.sh DEB ZIP
set -euo pipefail
: "${SOURCE_DATE_EPOCH:?the date of the sources}"
deb=$(realpath "$1")
zip=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022

# Modes as installed: folders and programs 755, everything else 644, whatever the mask was.
fix_tree() {
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -perm /111 -exec chmod 0755 {} +
    find "$1" -type f ! -perm /111 -exec chmod 0644 {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The package: dpkg-deb sorts the members, owns them by root with --root-owner-group and dates
# the archive itself from SOURCE_DATE_EPOCH.
dpkg-deb -R "$deb" "$work/deb"
fix_tree "$work/deb"
chmod 0755 "$work/deb/DEBIAN"
find "$work/deb/DEBIAN" -type f ! -name postinst ! -name prerm ! -name postrm ! -name preinst \
    -exec chmod 0644 {} +
dpkg-deb --root-owner-group -Zxz --build "$work/deb" "$deb" >/dev/null

# The zip: its members listed in name order, without the extra fields that carry owners and
# times of their own; the DOS times in UTC.
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$zip")
fix_tree "$work/zip"
rm -f "$zip"
(cd "$work/zip" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||' |
    TZ=UTC zip -X -q -9 -@ "$zip")
