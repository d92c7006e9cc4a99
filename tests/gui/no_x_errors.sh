#!/bin/sh
# Runs one GUI test program under Wine with the X11 driver's trace on and fails when its pictures
# raised X errors. Wine ignores the errors its GDI display meets, but libX11 1.8 can deadlock on
# one that the OpenGL renderer's thread reads while the UI thread holds the display lock (see
# scripts/x11_copy_guard.c). Without the guard that wine-env preloads, every VMR-9 picture raised
# about seven (some hundred in the picture test); a window that goes away while Wine still draws
# to it can raise one or two, as in any X program, so up to four are let through.
#   no_x_errors.sh <program> [arguments...]
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp "${TMPDIR:-/tmp}/no-x-errors.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
WINEDEBUG=trace+x11drv "$here/../../scripts/wine-run" "$@" >"$out" 2>&1
rc=$?
grep -E '^\[ +(OK|FAILED|PASSED) +\]' "$out"
if [ "$rc" -ne 0 ]; then
  echo "no_x_errors: $1 ended with $rc"
  grep -v 'trace:' "$out" | tail -40
  exit "$rc"
fi
grep -q 'trace:x11drv' "$out" || { echo "no_x_errors: the X11 driver's trace was not on"; exit 1; }
errors=$(grep -c 'got ignored error' "$out")
echo "X errors: $errors; device contexts set on None: $(grep -c 'SET_DRAWABLE.* drawable 0 ' "$out")"
if [ "$errors" -ne 0 ]; then
  echo "the X server refused these requests (error code, request code):"
  grep 'got ignored error' "$out" | sed 's/.*got ignored error \([0-9]*\) req \([0-9]*\).*/  error \1, request \2/' |
    sort | uniq -c
fi
[ "$errors" -le 4 ]
