#!/usr/bin/env bash
# The house rules, a line each: the core and the window model reach no toolkit, the core never
# reaches the window model, the two shells never meet, libjpeg stays in the core's picture room
# and the files room knows no picture, the program never links the test kit; and every source is
# in the style of .clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."
fail=0
found() { # description, then a command whose output lists what breaks the rule
    local what=$1
    shift
    local out
    out=$("$@" 2>/dev/null)
    if [ -n "$out" ]; then
        echo "FAIL: $what"
        echo "$out"
        fail=1
    fi
}
found "a toolkit header in the core or the window model" \
    grep -rlE '#include <(Q[A-Za-z]*|commctrl\.h|shellapi\.h|winnetwk\.h|winuser\.h)>' resize uimodel
found "a Windows header in the window model" grep -rl '#include <windows.h>' uimodel
found "the core reaches the window model" \
    grep -rlE '#include "(texts|layout|messagebox|limitfield|prefixsearch|chooser)\.h"' resize
found "the Qt shell reaches the Windows shell" grep -rlE '#include <windows.h>|win32/|jrwin32' qt
found "the Windows shell reaches Qt" grep -rlE '#include <Q|qt/|jrqt' win32
found "jpeglib.h outside the core's picture room and the test kit" \
    grep -rlE '#include <(jpeglib|jerror)\.h>' resize/run resize/files uimodel qt win32 bench
found "the core's files room reaches the picture or the run's steps" \
    grep -rlE '#include "(jpegimage|jpegcodec|bitmap|fit|exif|stretch|batch|step|budget)\.h"' resize/files
found "a shell links the test kit" grep -lE 'jrtestkit' qt/CMakeLists.txt win32/CMakeLists.txt
found "a shell includes the test kit" grep -rl '"testkit.h"' qt win32 uimodel resize

if command -v clang-format >/dev/null; then
    found "sources not in the style of .clang-format" bash -c \
        "find resize testkit uimodel qt win32 tests bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
         sort -z | xargs -0 clang-format --dry-run -Werror 2>&1 | grep -E '^[^ ].*(warning|error):'"
else
    echo "FAIL: clang-format is not installed"
    fail=1
fi
exit "$fail"
