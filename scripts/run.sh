#!/usr/bin/env bash
# Sets up, builds and runs the program. Any arguments go to the program.
# Without arguments: opens the window when a display is there, otherwise runs the demo
# (serves examples/site/ on 127.0.0.1 and crawls it with the command line).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" >&2
program="$root/build/bin/varnholt-sitemap"
if [ $# -gt 0 ]; then exec "$program" "$@"; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then exec "$program"; fi
exec bash "$root/scripts/demo.sh"
