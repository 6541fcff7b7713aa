#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program, the tests or the benchmark.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build pkg-config make clang-format file
          libjpeg62-turbo-dev qt6-base-dev libgl-dev fonts-dejavu-core fonts-liberation2
          googletest libgtest-dev libbenchmark-dev
          xvfb xauth xdotool x11-utils imagemagick libjpeg-turbo-progs
          libimage-exiftool-perl fuse3 libfuse3-dev liblcms2-utils colord-data
          dbus-x11 at-spi2-core python3-pyatspi)
# The Windows build: MinGW-w64 with POSIX threads, nasm for libjpeg-turbo's SIMD code, dpkg-dev
# to unpack Debian's source package, Wine to run what it builds.
WIN_PACKAGES=(g++-mingw-w64-x86-64-posix nasm dpkg-dev wine wine64)
# Building the Windows installer (wixl) and checking the downloads.
DIST_PACKAGES=(wixl msitools python3 python3-yaml lintian appstream desktop-file-utils icoutils
               librsvg2-bin)
LIBJPEG_VERSION=1:2.1.5-2

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
    cmake --build build -j"$(nproc)"
}

# libjpeg-turbo from Debian's source package, the version of the Linux build, cross-built static
# once. The source comes through a source list of our own under build/, so that the machine's
# apt set-up is left alone.
build_win_libjpeg() {
    local top=$PWD/build/win-deps apt=$PWD/build/win-deps/apt prefix=$PWD/build/win-deps/libjpeg
    [ -f "$prefix/lib/libjpeg.a" ] && return 0
    mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
    # The machine's own entries, as source entries.
    : > "$apt/sources.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^deb /deb-src /p' "$f" >> "$apt/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" > "$apt/parts/$(basename "$f")"
    done
    local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/parts"
                -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    apt-get "${opts[@]}" -qq update
    (cd "$top" && apt-get "${opts[@]}" -qq source "libjpeg-turbo=$LIBJPEG_VERSION" 2>/dev/null)
    local src
    src=$(find "$top" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
    cmake -S "$src" -B "$top/libjpeg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$top/libjpeg-build" -j"$(nproc)" >/dev/null
    cmake --install "$top/libjpeg-build" >/dev/null
}

build_win() {
    build_win_libjpeg
    cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DJR_LIBJPEG_PREFIX="$PWD/build/win-deps/libjpeg" >/dev/null
    cmake --build build/win -j"$(nproc)"
}

# The downloads, each built from scratch in a folder of its own without the tests, into
# build/dist/: the Debian package, the Windows zip, and from the zip's program the Windows
# installer (MSI) with its winget manifests.
dist() {
    rm -rf build/dist build/dist-linux build/dist-win
    cmake -S . -B build/dist-linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DJR_TESTS=OFF >/dev/null
    cmake --build build/dist-linux -j"$(nproc)"
    (cd build/dist-linux && cpack -G DEB -B "$PWD/../dist" >/dev/null)
    build_win_libjpeg
    cmake -S . -B build/dist-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DJR_LIBJPEG_PREFIX="$PWD/build/win-deps/libjpeg" \
        -DJR_TESTS=OFF >/dev/null
    cmake --build build/dist-win -j"$(nproc)"
    (cd build/dist-win && cpack -G ZIP -B "$PWD/../dist" >/dev/null)
    rm -rf build/dist/_CPack_Packages
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/dist-win/CMakeCache.txt)
    packaging/msi.sh build/dist/jpgresize-"$version"-windows-x64.zip build/dist "$version" >/dev/null
    ls -l build/dist
}

# Wine with a prefix of the build's own, quiet.
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display to open the window on (DISPLAY is not set). Try: xvfb-run ./dev.sh run" >&2
        exit 1
    fi
    exec ./build/qt/jpgresize
    ;;
test)
    install_missing "${PACKAGES[@]}" "${WIN_PACKAGES[@]}" "${DIST_PACKAGES[@]}"
    build
    build_win
    # The Windows core tests and the Windows program under Wine first, so that the Linux run
    # has the last word.
    ctest --test-dir build/win --output-on-failure
    tests/e2e/e2e_win.sh build/win/win32/jpgresize.exe build/tests/core/inject_probe \
        build/win/tests/core/leave_cut.exe
    # Again on a screen of 150 %: every click lands at the layout's place scaled.
    JR_DPI=144 tests/e2e/e2e_win.sh build/win/win32/jpgresize.exe build/tests/core/inject_probe \
        build/win/tests/core/leave_cut.exe
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
    dist
    tests/e2e/packages.sh build/dist/jpgresize_*_amd64.deb build/dist/jpgresize-*-windows-x64.zip \
        build/tests/core/inject_probe build/win/tests/core/leave_cut.exe
    tests/e2e/msi.sh build/dist/jpgresize-*-windows-x64.msi build/dist/jpgresize-*-windows-x64.zip \
        build/dist/winget build/tests/core/inject_probe build/win/tests/core/leave_cut.exe
    ;;
dist)
    install_missing "${PACKAGES[@]}" "${WIN_PACKAGES[@]}" "${DIST_PACKAGES[@]}"
    dist
    ;;
win)
    install_missing "${WIN_PACKAGES[@]}" cmake ninja-build googletest
    build_win
    ;;
bench)
    install_missing "${PACKAGES[@]}" "${WIN_PACKAGES[@]}"
    build
    build_win
    echo "== Linux"
    ./build/bench/jpgresize_bench build/bench-data 4 build/bench-linux.tsv
    QT_QPA_PLATFORM=offscreen ./build/bench/jpgresize_chooser_bench build/bench-data/chooser
    echo "== Windows (under Wine), the same pictures"
    wine build/win/bench/jpgresize_bench.exe "$(winepath -w build/bench-data)" 4 \
        "$(winepath -w build/bench-windows.tsv)"
    wineserver -k 2>/dev/null || true
    echo "== side by side"
    # Every figure of both runs, and what Windows under Wine takes for each second on Linux.
    awk -F '\t' 'NR == FNR { linux[$1] = $2; order[++n] = $1; next } { windows[$1] = $2 }
        END {
            printf "%-52s %10s %10s %8s\n", "figure", "Linux", "Windows", "W / L"
            for (i = 1; i <= n; ++i) {
                k = order[i]; l = linux[k]; w = windows[k]
                printf "%-52s %10.2f %10.2f %8s\n", k, l, w, (l > 0 ? sprintf("%.2f", w / l) : "-")
            }
        }' build/bench-linux.tsv build/bench-windows.tsv
    ;;
*)
    echo "usage: $0 run|test|win|bench|dist" >&2
    exit 2
    ;;
esac
