#!/usr/bin/env bash
# The Windows installer and its winget manifests, from the Windows zip: the per-user MSI
# jpgresize-<version>-windows-x64.msi built by wixl from jpgresize.wxs over the zip's stripped
# jpgresize.exe and documents, and under winget/ the three manifests (version, default locale,
# installer) with the MSI's SHA-256, product code and upgrade code, for a maintainer to submit.
#   msi.sh ZIP OUTDIR VERSION [DOWNLOAD_URL]
# The product code is one per version: a name-based UUID of the version under the upgrade code,
# so that the same version built again is the same product (installing it again repairs). The
# package code is a name-based UUID of the version and the payload's bytes: another build of the
# same bytes is the same package, any change of them a new one.
set -euo pipefail
here=$(cd "${BASH_SOURCE[0]%/*}" && pwd)
zip=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
version=$3
msi_name=jpgresize-$version-windows-x64.msi
url=${4:-https://example.org/jpgresize/releases/$version/$msi_name}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

(cd "$stage" && cmake -E tar xf "$zip")
src=$(dirname "$(find "$stage" -name jpgresize.exe)")
cp "$here/../assets/icon.ico" "$src/"
# The same bytes from the same sources: the files' dates in the cabinet and the summary's dates
# are the sources' (SOURCE_DATE_EPOCH, where given), and the package code follows the payload.
when=()
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    when=(faketime -f "@$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')")
fi
upgrade=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$here/jpgresize.wxs")
[ -n "$upgrade" ] || { echo "no upgrade code in jpgresize.wxs" >&2; exit 1; }
product=$(/usr/bin/python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgrade" "$version")
payload=$( (cd "$src" && sha256sum ./* "$here/jpgresize.wxs" | cut -d' ' -f1) | sha256sum | cut -d' ' -f1)
package=$(/usr/bin/python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgrade" "package $version $payload")
(cd "$src" && TZ=UTC "${when[@]}" wixl -a x64 -D Version="$version" -D ProductCode="$product" \
    -o "$out/$msi_name" "$here/jpgresize.wxs")
# wixl draws the package code at random whatever the source says: the summary's string, of the
# same length, is replaced by ours.
drawn=$(msiinfo suminfo "$out/$msi_name" | sed -n 's/^Revision number (UUID): //p')
/usr/bin/python3 - "$out/$msi_name" "$drawn" "{$package}" <<'PY'
import sys
path, drawn, ours = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
data = open(path, "rb").read()
if len(drawn) != 38 or len(ours) != 38 or data.count(drawn) != 1:
    sys.exit(f"the package code {drawn!r} is not once in {path}")
open(path, "wb").write(data.replace(drawn, ours))
PY

sha=$(sha256sum "$out/$msi_name" | cut -d' ' -f1 | tr a-f A-F)
id=jpgresize.jpgresize
schema=1.9.0
manifests=$out/winget
rm -rf "$manifests"
mkdir -p "$manifests"
cat >"$manifests/$id.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.version.$schema.schema.json
PackageIdentifier: $id
PackageVersion: $version
DefaultLocale: ru-RU
ManifestType: version
ManifestVersion: $schema
YAML
cat >"$manifests/$id.locale.ru-RU.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.defaultLocale.$schema.schema.json
PackageIdentifier: $id
PackageVersion: $version
PackageLocale: ru-RU
Publisher: The jpgresize developers
PackageName: jpgresize
PackageUrl: https://example.org/jpgresize
License: MIT
ShortDescription: Изменение размера группы JPG рисунков на месте
Description: Выберите диск, папку и JPG рисунки, задайте наибольшие ширину и высоту и нажмите «Изменить размер». Каждый рисунок уменьшается с сохранением пропорций и записывается на место старого.
Moniker: jpgresize
Tags:
  - jpeg
  - resize
ManifestType: defaultLocale
ManifestVersion: $schema
YAML
cat >"$manifests/$id.installer.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.installer.$schema.schema.json
PackageIdentifier: $id
PackageVersion: $version
InstallerType: msi
Scope: user
UpgradeBehavior: install
Installers:
  - Architecture: x64
    InstallerUrl: $url
    InstallerSha256: $sha
    ProductCode: '{$product}'
    AppsAndFeaturesEntries:
      - DisplayName: jpgresize
        Publisher: The jpgresize developers
        ProductCode: '{$product}'
        UpgradeCode: '{$upgrade}'
ManifestType: installer
ManifestVersion: $schema
YAML
echo "$out/$msi_name"
