#!/usr/bin/env bash
# The Windows installer as people use it, under Wine in a fresh prefix: its tables hold the
# program, the shortcut, the per-user scope, the version and the upgrade code; msiexec installs
# it without elevation into %LOCALAPPDATA%\Programs\jpgresize\, with the shortcut and the entry
# under "Installed apps", and the Windows end-to-end test runs against the installed program; a
# build of a higher version replaces it, an older one over it is refused, a repair brings back a
# lost file, and the removal takes the files, the shortcut and the entry and leaves the user's
# pictures and the program's recovery folder alone. The winget manifests carry the MSI's
# SHA-256, product code and upgrade code, and every field their schema requires.
#   msi.sh MSI ZIP WINGET_DIR LINUX_PROBE WINDOWS_LEAVE_CUT
set -euo pipefail
here=$(cd "${BASH_SOURCE[0]%/*}" && pwd)
source "$here/e2elib.sh"
require_tools wine wineserver wixl msiinfo Xvfb
msi=$(realpath "$1")
zip=$(realpath "$2")
winget=$(realpath "$3")
probe=$(realpath "$4")
win_leave_cut=$(realpath "$5")
start_work
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No menu entries for the real desktop, no Mono or Gecko to offer.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
# The server is waited for until it has gone, so that what runs next meets a new one.
stop_wine() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
cleanup_hooks+=(stop_wine)

table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }
property() { table "$1" Property | awk -F '\t' -v k="$2" '$1 == k { print $2 }'; }

upgrade=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$here/../../packaging/jpgresize.wxs")
version=$(property "$msi" ProductVersion)
product=$(property "$msi" ProductCode)
echo "the installer's tables:"
[ "$(property "$msi" UpgradeCode)" = "{$upgrade}" ] || fail "the upgrade code is not the .wxs's"
[ -n "$version" ] && [[ "$(basename "$msi")" == *"-$version-"* ]] || fail "version $version"
[ -z "$(property "$msi" ALLUSERS)" ] || fail "ALLUSERS is set: not a per-user install"
# Word count 10: compressed, and no elevation asked for.
msiinfo suminfo "$msi" | grep -qx 'Source: 10 (a)' || fail "the summary asks for elevation"
table "$msi" File | awk -F '\t' '$3 == "jpgresize.exe"' | grep -q . || fail "no program in the File table"
shortcut=$(table "$msi" Shortcut)
[ "$(echo "$shortcut" | cut -f3,5,12)" = $'jpgresize\t[INSTALLDIR]jpgresize.exe\tMyPicturesFolder' ] ||
    fail "the shortcut is: $shortcut"
table "$msi" Directory | grep -q $'^INSTALLDIR\tProgramsFolder\tjpgresize' || fail "not under Programs"
table "$msi" Directory | grep -q $'^ProgramsFolder\tLocalAppDataFolder\tPrograms' || fail "not per user"

echo "the winget manifests:"
/usr/bin/python3 - "$winget" "$msi" "$product" "{$upgrade}" "$version" <<'PY'
import hashlib, pathlib, sys, yaml
folder, msi, product, upgrade, version = sys.argv[1:]
files = {p.name: yaml.safe_load(p.read_text(encoding="utf-8")) for p in pathlib.Path(folder).glob("*.yaml")}
kinds = {m["ManifestType"]: m for m in files.values()}
assert set(kinds) == {"version", "defaultLocale", "installer"}, sorted(files)
required = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
}
for kind, fields in required.items():
    missing = [f for f in fields if not kinds[kind].get(f)]
    assert not missing, (kind, missing)
    assert kinds[kind]["PackageVersion"] == version, kind
    assert kinds[kind]["PackageIdentifier"] == kinds["version"]["PackageIdentifier"], kind
assert kinds["version"]["DefaultLocale"] == kinds["defaultLocale"]["PackageLocale"]
installer = kinds["installer"]["Installers"][0]
for f in ["Architecture", "InstallerUrl", "InstallerSha256"]:
    assert installer.get(f), f
assert kinds["installer"]["InstallerType"] == "msi" and kinds["installer"]["Scope"] == "user"
assert installer["InstallerSha256"] == hashlib.sha256(open(msi, "rb").read()).hexdigest().upper()
assert installer["ProductCode"] == product, installer["ProductCode"]
entry = installer["AppsAndFeaturesEntries"][0]
assert entry["ProductCode"] == product and entry["UpgradeCode"] == upgrade, entry
print("ok")
PY

# A build of the next version, from the same program and the same .wxs.
IFS=. read -r major minor patch _ <<<"$version"
next=$major.$minor.$((patch + 1)).0
next_msi=$("$here/../../packaging/msi.sh" "$zip" "$work/next" "$next")
next_product=$(property "$next_msi" ProductCode)
[ "$next_product" != "$product" ] || fail "the next version has the same product code"

echo "under Wine, in a fresh prefix:"
start_display
wineboot -i >/dev/null 2>&1
set_wine_dpi
win_path() { winepath -u "$(wine cmd /c "echo $1" 2>/dev/null | tr -d '\r')"; }
programs=$(win_path '%LOCALAPPDATA%')/Programs/jpgresize
menu=$(win_path '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs
copies=$(win_path '%LOCALAPPDATA%')/jpgresize
# The version the Installed apps entry of a product shows, or nothing: the user's own entries
# first; Wine keeps those of a per-user install with the machine's.
entry() {
    local root
    for root in HKCU HKLM; do
        wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" \
            /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ { print $3 }'
    done
}

wine msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i failed with $?"
for f in jpgresize.exe LICENSE THIRD-PARTY-NOTICES; do
    [ -f "$programs/$f" ] || fail "no $f in $programs"
done
cmp -s "$programs/jpgresize.exe" <(cd "$work" && cmake -E tar xf "$zip" && cat "$(find "$work" -path '*windows-x64*' -name jpgresize.exe | head -1)") ||
    fail "the installed program is not the zip's"
lnk=$menu/jpgresize.lnk
[ -f "$lnk" ] || fail "no shortcut in the Start menu: $(ls "$menu")"
strings "$lnk" | grep -qix 'C:\\users\\.*\\AppData\\Local\\Programs\\jpgresize\\jpgresize.exe' ||
    fail "the shortcut's target is not the program"
strings -e l "$lnk" | grep -qix 'C:\\users\\.*\\Pictures\\' || fail "the shortcut does not open in Pictures"
[ "$(entry "$product")" = "$version" ] || fail "no Installed apps entry for $product"
echo "installed: $programs, $lnk, entry $product"

echo "the installed program:"
"$here/e2e_win.sh" "$programs/jpgresize.exe" "$probe" "$win_leave_cut"

wine msiexec /i "$(winepath -w "$next_msi")" /qn || fail "the next version did not install"
[ -z "$(entry "$product")" ] || fail "the older version's entry is left after the upgrade"
[ "$(entry "$next_product")" = "$next" ] || fail "no entry for the next version"
[ -f "$programs/jpgresize.exe" ] || fail "the upgrade left no program"
echo "upgraded to $next"

status=0
wine msiexec /i "$(winepath -w "$msi")" /qn || status=$?
[ "$status" != 0 ] || fail "the older version installed over the newer"
[ "$(entry "$next_product")" = "$next" ] || fail "the refused downgrade changed the installed version"
echo "the older version is refused ($status)"

# The same installer again repairs, as the "Repair" of Installed apps does. (Wine's msiexec
# refuses /f for a per-user product; the properties it stands for are the same.)
rm "$programs/jpgresize.exe"
wine msiexec /i "$(winepath -w "$next_msi")" REINSTALL=ALL REINSTALLMODE=omus /qn ||
    fail "the repair failed"
[ -f "$programs/jpgresize.exe" ] || fail "the repair did not bring the program back"
echo "repaired"

# The user's pictures and the program's recovery folder stay.
mkdir -p "$copies"
echo keep >"$copies/marker"
pictures=$(win_path '%USERPROFILE%')/Pictures
mkdir -p "$pictures"
cp "$here/../../assets/icon-16.png" "$pictures/mine.png"
wine msiexec /x "$(winepath -w "$next_msi")" /qn || fail "msiexec /x failed"
[ ! -e "$programs" ] || fail "files are left: $(ls -A "$programs")"
[ ! -e "$lnk" ] || fail "the shortcut is left"
[ -z "$(entry "$next_product")" ] || fail "the Installed apps entry is left"
[ -f "$copies/marker" ] || fail "the removal took the recovery folder"
[ -f "$pictures/mine.png" ] || fail "the removal took a picture of the user's"
echo "removed"
echo "1 passed, 0 failed"
