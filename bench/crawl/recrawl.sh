#!/usr/bin/env bash
# Re-crawl benchmark: the Python 3.11 manual (Debian's python3.11-doc) from nginx on
# 127.0.0.1, which sends ETag and Last-Modified for its files. A first crawl fills a fresh
# crawl store; a second crawl of the unchanged manual on that store asks every page with
# If-None-Match / If-Modified-Since. Prints both walls (the fastest of REPEAT runs each, a
# fresh store for every first crawl), their ratio, how nginx answered the second crawls
# (every page 304 is the goal) and whether both site maps list the same pages with the same
# lastmod.
#
#   bash bench/crawl/recrawl.sh
#   THREADS=10 REPEAT=5 KEEP=1 bash bench/crawl/recrawl.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
threads="${THREADS:-30}"
repeat="${REPEAT:-3}"
pydoc_dir=/usr/share/doc/python3.11/html
build="${VARNHOLT_BENCH_BUILD:-$root/build-bench}"
say() { echo "bench: $*" >&2; }

[ -f "$pydoc_dir/index.html" ] || { say "the Python manual is missing: apt-get install python3.11-doc"; exit 1; }
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || { say "nginx is missing: apt-get install nginx"; exit 1; }

# shellcheck source=build.sh
source "$root/bench/crawl/build.sh"
bench_build "$build" varnholt-sitemap
program="${PROGRAM:-$build/bin/varnholt-sitemap}"

work="$(mktemp -d "${TMPDIR:-/tmp}/varnholt-recrawl-bench.XXXXXX")"
chmod 755 "$work"
nginx_pid=""
cleanup() {
  [ -z "$nginx_pid" ] || { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  if [ -n "${KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=../nginx.sh
source "$root/bench/nginx.sh"
# The status of every answer, one a line, to count the second crawls' 304s.
nginx_start "$work" 'types { text/html html; } sendfile on; tcp_nopush on; log_format status_only $status;' \
  "root $pydoc_dir; index index.html; access_log $work/status.log status_only;" || exit 1
url="http://127.0.0.1:$nginx_port/index.html"
say "nginx serves $pydoc_dir at $url"

store="$work/py.sqlite"
# crawl OUTPUT: one crawl on the store; prints its wall seconds.
crawl() {
  local started ended
  started="$EPOCHREALTIME"
  "$program" --cli --quiet --threads "$threads" --state "$store" -o "$1" "$url"
  ended="$EPOCHREALTIME"
  awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f\n", b - a }'
}
fastest() { sort -n | head -n 1; }

first_walls=()
second_walls=()
for run in $(seq "$repeat"); do
  rm -f "$store" "$store"-wal "$store"-shm "$store".lock
  first_walls+=("$(crawl "$work/first.xml")")
  : >"$work/status.log"
  second_walls+=("$(crawl "$work/second.xml")")
  cp "$work/status.log" "$work/status-second-$run.log"
done
first="$(printf '%s\n' "${first_walls[@]}" | fastest)"
second="$(printf '%s\n' "${second_walls[@]}" | fastest)"

# The lines of a site map that name a page or its date, in one order.
entries() { tr -d '\r' <"$1" | grep -E '<(loc|lastmod)>' | paste - - | sort; }
pages="$(entries "$work/first.xml" | wc -l)"
same="no"
cmp -s <(entries "$work/first.xml") <(entries "$work/second.xml") && same="yes"
answers="$(sort "$work/status-second-$repeat.log" | uniq -c | awk '{ printf "%s%s x %s", sep, $2, $1; sep = ", " }')"

printf 'Re-crawl of the Python manual, %s clients, fastest of %s runs\n' "$threads" "$repeat"
printf '  first crawl (fresh store)   %8.3f s  %s pages\n' "$first" "$pages"
printf '  second crawl (unchanged)    %8.3f s\n' "$second"
awk -v a="$second" -v b="$first" 'BEGIN { printf "  second / first               %8.3f  (goal: at most 0.6)\n", a / b }'
printf '  answers to the last second crawl: %s\n' "$answers"
printf '  same site map (pages and lastmod): %s\n' "$same"
