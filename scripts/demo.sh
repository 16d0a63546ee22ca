#!/usr/bin/env bash
# Serves examples/site/ on 127.0.0.1 (a free port) and crawls it with the command line;
# the XML site map goes to standard output. Any arguments go to the crawl, for example
#   scripts/demo.sh --format txt --sort url
# Build tree: $VARNHOLT_BUILD, default build/ (built here when the program is missing).
# $VARNHOLT_PROGRAM, when set, is the program to crawl with instead of the build tree's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VARNHOLT_BUILD:-$root/build}"
program="${VARNHOLT_PROGRAM:-$build/bin/varnholt-sitemap}"
server="$build/bin/varnholt-site-server"
if [ ! -x "$program" ] || [ ! -x "$server" ]; then bash "$root/scripts/build.sh" "$build" >&2; fi

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$server" "$root/examples/site" >"$work/address" &
server_pid=$!
for _ in $(seq 200); do
  [ -s "$work/address" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "demo: the file server did not start" >&2; exit 1; }
  sleep 0.05
done
base="$(head -n 1 "$work/address")"
[ -n "$base" ] || { echo "demo: the file server gave no address" >&2; exit 1; }

echo "demo: crawling ${base}index.html" >&2
status=0
"$program" --cli "$@" "${base}index.html" || status=$?
exit "$status"
