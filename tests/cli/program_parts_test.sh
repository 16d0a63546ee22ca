#!/usr/bin/env bash
# The program as built: the command line links no Qt Widgets or Gui, the window comes from
# the module beside it, and without that module the window mode says why and exits 1.
# Usage: program_parts_test.sh PROGRAM
set -euo pipefail
program="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

needed="$(readelf -d "$program" | awk '/NEEDED/ { print $NF }')"
grep -qE 'Qt6(Widgets|Gui)' <<<"$needed" && fail "the program itself needs: $(tr '\n' ' ' <<<"$needed")"
grep -q 'Qt6Core' <<<"$needed" || fail "the program does not link Qt Core: $needed"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A copy of the program alone: no module beside it.
mkdir "$scratch/alone"
cp "$program" "$scratch/alone/"
status=0
"$scratch/alone/$(basename "$program")" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "without the module the window mode exited $status"
grep -q 'the window could not be loaded' "$scratch/err" || fail "no message without the module: $(cat "$scratch/err")"
"$scratch/alone/$(basename "$program")" --cli --version >/dev/null || fail "the command line needs the module"

# The real one: the window opens and is still running when the time is up.
status=0
timeout 3 "$program" >/dev/null 2>"$scratch/err" || status=$?
[ "$status" -eq 124 ] || fail "the window did not stay open (exit $status): $(cat "$scratch/err")"
echo "program parts: command line without Widgets, window from its module"
