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
               librsvg2-bin zip unzip faketime diffoscope-minimal)
LIBJPEG_VERSION=1:2.1.5-2
# The sanitizer builds and the fuzzers: clang 14, and its runtimes (the sanitizers' and libFuzzer),
# which clang only recommends.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev)
FUZZ_TARGETS=(exif header profile recovery runrecord step)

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
# with the system memory part of our own (cmake/jmemkeep.c in place of jmemnobs.c), once for
# each version of that part. The source comes through a source list of our own under build/, so
# that the machine's apt set-up is left alone.
build_win_libjpeg() {
    local top=${JR_WIN_DEPS:-$PWD/build/win-deps}
    local apt=$top/apt prefix=$top/libjpeg memory
    memory=$(sha256sum cmake/jmemkeep.c | cut -d ' ' -f 1)
    [ -f "$prefix/lib/libjpeg.a" ] && [ "$(cat "$prefix/memory.sha256" 2>/dev/null)" = "$memory" ] &&
        return 0
    local src
    mkdir -p "$top"
    src=$(find "$top" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
    if [ -z "$src" ]; then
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
        src=$(find "$top" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
    fi
    cp cmake/jmemkeep.c "$src/jmemnobs.c"
    rm -rf "$top/libjpeg-build" "$prefix"
    cmake -S "$src" -B "$top/libjpeg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$top/libjpeg-build" -j"$(nproc)" >/dev/null
    cmake --install "$top/libjpeg-build" >/dev/null
    echo "$memory" > "$prefix/memory.sha256"
}

# Configures a Windows build in folder $1 with the libjpeg built for Windows, build type $2, and
# options after them; the one place the Windows build is configured.
configure_win() {
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE="$type" -DJR_LIBJPEG_PREFIX="${JR_WIN_DEPS:-$PWD/build/win-deps}/libjpeg" \
        "$@" >/dev/null
}

build_win() {
    build_win_libjpeg
    configure_win build/win "${BUILD_TYPE:-RelWithDebInfo}"
    cmake --build build/win -j"$(nproc)"
}

# A build with clang and sanitizers $2 in folder $1, of the targets after "--"; large buffers
# come from operator new where AddressSanitizer is on, so that it sees them.
build_sanitized() {
    local dir=$1 sanitizers=$2 plain=OFF
    shift 2
    [[ $sanitizers == *address* ]] && plain=ON
    local options=()
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DJR_SANITIZE="$sanitizers" -DJR_PLAIN_LARGE_BUFFERS="$plain" \
        "${options[@]}" >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target "$@"
}

fuzz_targets() { for t in "${FUZZ_TARGETS[@]}"; do echo "fuzz_$t"; done; }

# The core's and the window model's tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the power-cut file system's rules there too, every fuzz target over its seeds (every past
# finding among them); then the core's and the window model's tests under ThreadSanitizer, three
# times. The first report of any ends the run with an error.
sanitized_tests() {
    build_sanitized build/asan address,undefined -DJR_FUZZ=ON -- core_tests uimodel_tests \
        inject_probe failshim threadshim forgetfs $(fuzz_targets)
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
    # The whole log is kept; what was skipped there is said with its reason.
    build/asan/tests/core/core_tests >build/asan/core_tests.log 2>&1 ||
        { cat build/asan/core_tests.log; return 1; }
    grep -E '^not under|^\[  (SKIPPED|PASSED|FAILED) \]' build/asan/core_tests.log
    build/asan/tests/uimodel/uimodel_tests --gtest_brief=1
    local status=0
    tests/powercut/forgetfs_test.sh build/asan/tests/powercut/forgetfs || status=$?
    [ "$status" = 0 ] || [ "$status" = 77 ] || return 1
    for t in "${FUZZ_TARGETS[@]}"; do
        build/asan/tests/fuzz/fuzz_"$t" -runs=0 tests/fuzz/corpus/"$t" 2>&1 | tail -1
    done
    echo "== ThreadSanitizer"
    build_sanitized build/tsan thread -- core_tests uimodel_tests inject_probe failshim threadshim
    # Every suite, not a list of the threaded ones, so that no new threaded suite escapes it.
    for round in 1 2 3; do
        echo "round $round"
        TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core/core_tests --gtest_brief=1
        TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/uimodel/uimodel_tests --gtest_brief=1
    done
    unset ASAN_OPTIONS UBSAN_OPTIONS
}

# Each fuzz target for $1 seconds (60 unless given), from its seeds and, for the readers of whole
# files, the real-world samples beside the project; what it finds stays under build/fuzz/.
fuzz() {
    local seconds=${1:-60} found=0 t samples=../shared/realworld
    build_sanitized build/asan address,undefined -DJR_FUZZ=ON -- $(fuzz_targets)
    for t in "${FUZZ_TARGETS[@]}"; do
        local corpus=build/fuzz/corpus/$t findings=build/fuzz/findings/$t
        mkdir -p "$corpus" "$findings"
        if [ -d "$samples" ] && { [ "$t" = header ] || [ "$t" = step ]; }; then
            # The targets read one byte (header) or two (step) of settings before the file.
            local prefix='\x00' f
            [ "$t" = step ] && prefix='\x1f\x17'
            for f in "$samples"/*.jp*g; do
                [ "$(stat -c %s "$f")" -le 65536 ] || continue
                { printf "$prefix"; cat "$f"; } >"$corpus/sample-${f##*/}"
            done
        fi
        echo "== fuzz_$t for $seconds s"
        build/asan/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
            -dict=tests/fuzz/jpeg.dict -artifact_prefix="$findings/" -print_final_stats=1 \
            "$corpus" tests/fuzz/corpus/"$t" 2>&1 | grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY)' || true
        found=$((found + $(find "$findings" -type f | wc -l)))
    done
    find build/fuzz/findings -type f | sed 's/^/finding: /'
    [ "$found" = 0 ] || { echo "$found findings: see README, \"Fuzzing\""; return 1; }
}

# The downloads, each built from scratch in a folder of its own without the tests, into
# $JR_DIST_ROOT/dist/ (build/dist/ unless set): the Debian package, the Windows zip, and from the
# zip's program the Windows installer (MSI) with its winget manifests; SHA256SUMS beside them.
# The same commit gives the same bytes wherever and whenever it is built: every date in them is
# the commit's (the changelog's without git), build folders are mapped away, and the archives'
# members go in a fixed order with fixed owners and modes.
dist() {
    local root=${JR_DIST_ROOT:-build}
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
    export SOURCE_DATE_EPOCH
    rm -rf "$root/dist" "$root/dist-linux" "$root/dist-win"
    cmake -S . -B "$root/dist-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJR_TESTS=OFF \
        -DJR_REPRODUCIBLE=ON >/dev/null
    cmake --build "$root/dist-linux" -j"$(nproc)"
    (cd "$root/dist-linux" && cpack -G DEB -B "$PWD/../dist" >/dev/null)
    build_win_libjpeg
    configure_win "$root/dist-win" Release -DJR_TESTS=OFF -DJR_REPRODUCIBLE=ON
    cmake --build "$root/dist-win" -j"$(nproc)"
    (cd "$root/dist-win" && cpack -G ZIP -B "$PWD/../dist" >/dev/null)
    rm -rf "$root/dist/_CPack_Packages"
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/dist-win/CMakeCache.txt")
    packaging/reproducible.sh "$root/dist"/jpgresize_"$version"_amd64.deb \
        "$root/dist"/jpgresize-"$version"-windows-x64.zip
    packaging/msi.sh "$root/dist"/jpgresize-"$version"-windows-x64.zip "$root/dist" "$version" \
        >/dev/null
    (cd "$root/dist" && sha256sum jpgresize_"$version"_amd64.deb jpgresize-"$version"-windows-x64.zip \
        jpgresize-"$version"-windows-x64.msi >SHA256SUMS)
    ls -l "$root/dist"
}

# The downloads built again from another copy of the same commit, in another folder, under
# another file mode mask, minutes later and with a later SOURCE_DATE_EPOCH in the environment
# (the commit's date is what counts): every file must be the same bytes as build/dist/'s, or
# diffoscope says where they differ. The libjpeg built for Windows is reused.
compare_rebuild() {
    local other=$PWD/build/rebuild
    rm -rf "$other"
    mkdir -p "$other"
    if git rev-parse --git-dir >/dev/null 2>&1; then
        if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
            echo "SKIP: the rebuild compare builds the commit, and the tree has changes of its own"
            return 0
        fi
        git worktree add --detach "$other/src" HEAD >/dev/null 2>&1
    else
        mkdir "$other/src"
        tar --exclude=./build -cf - . | tar -xf - -C "$other/src"
        find "$other/src" -exec touch -h {} +
    fi
    (cd "$other/src" && umask 077 &&
        SOURCE_DATE_EPOCH=$(($(date +%s) + 86400 * 400)) JR_DIST_ROOT="$other/out" \
            JR_WIN_DEPS="$PWD/../../win-deps" ./dev.sh dist >"$other/dist.log" 2>&1) ||
        { cat "$other/dist.log"; return 1; }
    local f same=1
    for f in build/dist/*.deb build/dist/*.zip build/dist/*.msi build/dist/SHA256SUMS; do
        if cmp -s "$f" "$other/out/dist/${f##*/}"; then
            echo "the same bytes: ${f##*/}"
        else
            echo "FAIL: ${f##*/} differs when built again"
            diffoscope --text - "$f" "$other/out/dist/${f##*/}" 2>&1 | head -150 || true
            same=0
        fi
    done
    git worktree remove --force "$other/src" >/dev/null 2>&1 || true
    [ "$same" = 1 ]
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
    install_missing "${PACKAGES[@]}" "${WIN_PACKAGES[@]}" "${DIST_PACKAGES[@]}" \
        "${SANITIZER_PACKAGES[@]}"
    build
    build_win
    # The Windows core tests and the Windows program under Wine first, so that the Linux run
    # has the last word.
    ctest --test-dir build/win --output-on-failure
    tests/e2e/e2e_win.sh build/win/win32/jpgresize.exe build/tests/helpers/inject_probe \
        build/win/tests/helpers/leave_cut.exe
    # Again on a screen of 150 %: every click lands at the layout's place scaled.
    JR_DPI=144 tests/e2e/e2e_win.sh build/win/win32/jpgresize.exe build/tests/helpers/inject_probe \
        build/win/tests/helpers/leave_cut.exe
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
    sanitized_tests
    dist
    tests/e2e/packages.sh build/dist/jpgresize_*_amd64.deb build/dist/jpgresize-*-windows-x64.zip \
        build/tests/helpers/inject_probe build/win/tests/helpers/leave_cut.exe
    tests/e2e/msi.sh build/dist/jpgresize-*-windows-x64.msi build/dist/jpgresize-*-windows-x64.zip \
        build/dist/winget build/tests/helpers/inject_probe build/win/tests/helpers/leave_cut.exe
    compare_rebuild
    ;;
check)
    # The loop of a change: the Linux build and its suites, without the Windows stage, the
    # sanitizers, the packages and the rebuild.
    install_missing "${PACKAGES[@]}" python3
    build
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
dist)
    install_missing "${PACKAGES[@]}" "${WIN_PACKAGES[@]}" "${DIST_PACKAGES[@]}"
    dist
    ;;
fuzz)
    install_missing "${PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
    fuzz "${2:-60}"
    ;;
win)
    install_missing "${WIN_PACKAGES[@]}" cmake ninja-build googletest
    build_win
    ;;
bench)
    install_missing "${PACKAGES[@]}" "${WIN_PACKAGES[@]}"
    build
    build_win
    # The batch again on two processors of the machine, beside its floor on two threads.
    two=(taskset -c 0,1)
    [ "$(nproc)" -gt 2 ] || two=()
    echo "== Linux"
    ./build/bench/jpgresize_bench build/bench-data 4 build/bench-linux.tsv
    [ ${#two[@]} -eq 0 ] || "${two[@]}" ./build/bench/jpgresize_bench --batch "two processors" \
        build/bench-data 4 build/bench-linux.tsv
    QT_QPA_PLATFORM=offscreen ./build/bench/jpgresize_chooser_bench build/bench-data/chooser
    echo "== Windows (under Wine), the same pictures"
    wine build/win/bench/jpgresize_bench.exe "$(winepath -w build/bench-data)" 4 \
        "$(winepath -w build/bench-windows.tsv)"
    [ ${#two[@]} -eq 0 ] || "${two[@]}" wine build/win/bench/jpgresize_bench.exe \
        --batch "two processors" "$(winepath -w build/bench-data)" 4 \
        "$(winepath -w build/bench-windows.tsv)"
    wineserver -k 2>/dev/null || true
    # The Windows chooser with the same card of 20,000 pictures, its window on a display.
    mkdir -p build/bench-data/chooser-win
    chooser_win=$(winepath -w build/bench-data/chooser-win)
    # The wine that winepath started has no display: the window's must start anew on one.
    wineserver -k 2>/dev/null || true
    tests/win32/on_display.sh build/win/bench/jpgresize_chooser_bench.exe "$chooser_win" |
        grep -v '^wine: '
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
    echo "usage: $0 run|test|check|win|bench|dist|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
