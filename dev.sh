#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program, the tests or the benchmark.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build pkg-config make
          libjpeg62-turbo-dev qt6-base-dev libgl-dev fonts-dejavu-core fonts-liberation2
          googletest libgtest-dev libbenchmark-dev
          xvfb xauth xdotool x11-utils imagemagick libjpeg-turbo-progs)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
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

case "${1:-}" in
run)
    install_missing
    build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display to open the window on (DISPLAY is not set). Try: xvfb-run ./dev.sh run" >&2
        exit 1
    fi
    exec ./build/ui/jpgresize
    ;;
test)
    install_missing
    build
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
bench)
    install_missing
    build
    ./build/bench/jpgresize_bench build/bench-data
    QT_QPA_PLATFORM=offscreen ./build/bench/jpgresize_chooser_bench build/bench-data/chooser
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
