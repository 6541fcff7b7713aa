#!/usr/bin/env bash
# Runs a command under Wine on a private Xvfb display, for the Windows widget tests, with the
# screen at $JR_DPI (96 unless set); reports itself skipped (77) when Xvfb or Wine is missing.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/../e2e/e2elib.sh"
require_tools Xvfb wine wineserver
start_work
# The prefix's server ends with the test, and the next test starts only once it has gone.
stop_wine() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
cleanup_hooks+=(stop_wine)
start_display
set_wine_dpi
# Two names that differ in letter case alone, as a case-sensitive folder holds them: Wine finds
# a name as it is written first, but makes a new one whatever its case only where none matches.
mkdir -p "$work/cases"
: > "$work/cases/OOOOOOOO.jpg"
: > "$work/cases/oooooooo.jpg"
# A server still going away from the test before can refuse the first call: tried again, and
# said when it never answers.
JR_CASE_FOLDER=
for _ in $(seq 20); do
    JR_CASE_FOLDER=$(winepath -w "$work/cases" 2>/dev/null) && break
    sleep 0.5
done
[ -n "$JR_CASE_FOLDER" ] || fail "winepath did not answer"
export JR_CASE_FOLDER
status=0
wine "$@" || status=$?
exit "$status"
