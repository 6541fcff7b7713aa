#!/usr/bin/env bash
# The house rules, a line each: the core and the window model reach no toolkit, the core never
# reaches the window model, the two shells never meet; the core stands in floors (base/ on
# nothing of the core, picture/ and files/ on the base and apart, run/ on top) and every include
# of it names its room; libjpeg reaches nothing beyond the codec's private plumbing in picture/,
# counted through every header a file brings in; the program never links the test kit; and every
# source is in the style of .clang-format. Which core headers a shell may include the build says
# (resize/CMakeLists.txt links only those where the shells look).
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
model_headers=$(cd uimodel && ls ./*.h | sed -E 's|^\./||; s|\.h$||' | sort -u | paste -sd'|')
found "the core reaches the window model" grep -rlE "#include \"(uimodel/)?($model_headers)\.h\"" resize
found "a window model include that does not name its room" \
    grep -rnE "#include \"($model_headers)\.h\"" uimodel qt win32 bench testkit tests
found "the Qt shell reaches the Windows shell" grep -rlE '#include <windows.h>|win32/|jrwin32' qt
found "the Windows shell reaches Qt" grep -rlE '#include <Q|qt/|jrqt' win32
core_headers=$(cd resize && ls ./*/*.h | sed -E 's|^\./[a-z]+/||; s|\.h$||' | sort -u | paste -sd'|')
found "a core include that does not name its room" \
    grep -rnE "#include \"($core_headers)\.h\"" resize qt win32 uimodel bench testkit tests
found "the base reaches a room above it" grep -rlE '#include "(picture|files|run)/' resize/base
found "the picture or files room reaches the run" \
    grep -rlE '#include "run/' resize/picture resize/files
found "the picture room reaches the files room" grep -rl '#include "files/' resize/picture
found "the files room reaches the picture room" grep -rl '#include "picture/' resize/files
found "the codec's plumbing included outside the picture room's sources" bash -c \
    "grep -rl '#include \"picture/jpegplumbing.h\"' resize uimodel qt win32 bench testkit tests |
     grep -vE '^resize/picture/[a-z]+\.cpp$'"
found "libjpeg reached outside the codec's plumbing (the chain that brings it in)" bash -c \
    "{ find resize uimodel qt win32 bench -name '*.h' ! -path resize/picture/jpegplumbing.h
       find resize uimodel qt win32 bench -name '*.cpp' ! -path 'resize/picture/*'; } |
     sort | xargs python3 tests/includes.py jpeglib.h,jerror.h"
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
