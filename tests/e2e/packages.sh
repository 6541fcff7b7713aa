#!/usr/bin/env bash
# The two downloads as people get them: the Debian package passes lintian, its desktop entry and
# its AppStream data validate, apt resolves its dependencies, it holds the icon at every size a
# scaled desktop asks for, and the program unpacked from it runs the end-to-end test; the program
# taken out of the Windows zip carries the icon at every size of a scaled shell and runs the
# Windows end-to-end test.
#   packages.sh DEB ZIP LINUX_PROBE WINDOWS_LEAVE_CUT
set -euo pipefail
here=$(cd "${BASH_SOURCE[0]%/*}" && pwd)
deb=$(realpath "$1")
zip=$(realpath "$2")
probe=$(realpath "$3")
win_leave_cut=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "lintian:"
lintian --fail-on error,warning --info "$deb"
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
desktop-file-validate "$work/deb/usr/share/applications/jpgresize.desktop"
appstreamcli validate --no-net "$work"/deb/usr/share/metainfo/*.metainfo.xml
# Resolved against the machine's packages; nothing is installed.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" ||
    { cat "$work/apt.log"; exit 1; }
grep -q '^Inst jpgresize ' "$work/apt.log" || { cat "$work/apt.log"; exit 1; }
icons=$work/deb/usr/share/icons/hicolor
for s in 16 24 32 48 64 128 256; do
    [ "$(identify -format '%wx%h' "$icons/${s}x$s/apps/jpgresize.png")" = "${s}x$s" ] ||
        { echo "no ${s}-pixel icon in $deb"; exit 1; }
done
rsvg-convert -w 512 "$icons/scalable/apps/jpgresize.svg" -o "$work/icon.png" ||
    { echo "the scalable icon does not draw"; exit 1; }
echo "the packaged program:"
"$here/e2e.sh" "$work/deb/usr/bin/jpgresize" "$(dirname "$probe")/leave_cut" \
    "$(dirname "$probe")/../core/libfailshim.so"

mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
exe=$(find "$work/zip" -name jpgresize.exe)
[ -n "$exe" ] || { echo "no jpgresize.exe in $zip"; exit 1; }
for f in LICENSE THIRD-PARTY-NOTICES README.txt; do
    [ -f "$(dirname "$exe")/$f" ] || { echo "no $f in $zip"; exit 1; }
done
wrestool -x --type=group_icon "$exe" -o "$work/exe.ico"
sizes=$(identify -format '%w ' "$work/exe.ico" | tr ' ' '\n' | sort -nu | tr '\n' ' ')
[ "$sizes" = "16 20 24 32 40 48 64 256 " ] || { echo "the program's icon has the sizes $sizes"; exit 1; }
echo "the program from the zip:"
"$here/e2e_win.sh" "$exe" "$probe" "$win_leave_cut"
