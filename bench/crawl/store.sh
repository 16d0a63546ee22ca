#!/usr/bin/env bash
# The crawl store's cost: the same crawl with a state file (a fresh one for every run) and
# with --no-state, in turn, REPEAT times (5) each, THREADS clients (30), on
#   1. the Python 3.11 manual (Debian's python3.11-doc) from nginx on 127.0.0.1 (PYDOC=0: skipped);
#   2. GEN_PAGES pages (10000) made on the fly by bench/crawl/site_server.cpp.
# Prints the median wall seconds and peak RSS of both, their ratios, and the state file's
# bytes per page and per link (the file after the crawl, WAL checkpointed at close).
#
#   bash bench/crawl/store.sh
#   GEN_PAGES=1000000 PYDOC=0 REPEAT=3 bash bench/crawl/store.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
gen_pages="${GEN_PAGES:-10000}"
threads="${THREADS:-30}"
repeat="${REPEAT:-5}"
pydoc="${PYDOC:-1}"
pydoc_dir=/usr/share/doc/python3.11/html
build="${VARNHOLT_BENCH_BUILD:-$root/build-bench}"
say() { echo "bench: $*" >&2; }

# shellcheck source=build.sh
source "$root/bench/crawl/build.sh"
bench_build "$build" varnholt-sitemap bench_site_server
program="$build/bin/varnholt-sitemap"

work="$(mktemp -d "${TMPDIR:-/tmp}/varnholt-store-bench.XXXXXX")"
server_pid=""
nginx_pid=""
cleanup() {
  for pid in $server_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One crawl under GNU time: prints "wall_seconds peak_kib".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$program" --cli -q --threads "$threads" -o "$work/map.xml" "$@" \
    2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
  cat "$work/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare NAME URL: the paired runs and their figures.
compare() {
  local name="$1" url="$2" on_wall=() off_wall=() on_rss=() off_rss=() line
  for _ in $(seq "$repeat"); do
    rm -f "$work/state.sqlite"*
    read -r -a line <<<"$(timed --state "$work/state.sqlite" "$url")"
    on_wall+=("${line[0]}"); on_rss+=("${line[1]}")
    read -r -a line <<<"$(timed --no-state "$url")"
    off_wall+=("${line[0]}"); off_rss+=("${line[1]}")
  done
  local ow fw orss frss pages links bytes
  ow="$(printf '%s\n' "${on_wall[@]}" | median)"; fw="$(printf '%s\n' "${off_wall[@]}" | median)"
  orss="$(printf '%s\n' "${on_rss[@]}" | median)"; frss="$(printf '%s\n' "${off_rss[@]}" | median)"
  pages="$(python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM urls WHERE last_fetched IS NOT NULL").fetchone()[0])' \
    "$work/state.sqlite")"
  # Each link is one id in its page's packed list: a byte below 128 ends an id.
  links="$(python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(sum(sum(1 for b in ids if b < 128) for (ids,) in db.execute("SELECT to_ids FROM links")))' "$work/state.sqlite")"
  bytes="$(stat -c %s "$work/state.sqlite")"
  printf '%s\n' "$name: $pages pages fetched, $links links"
  printf '  wall  store %6.2f s   --no-state %6.2f s   ratio %.3f\n' "$ow" "$fw" "$(echo "$ow / $fw" | bc -l)"
  printf '  RSS   store %6.1f MiB --no-state %6.1f MiB ratio %.3f\n' "$(echo "$orss / 1024" | bc -l)" \
    "$(echo "$frss / 1024" | bc -l)" "$(echo "$orss / $frss" | bc -l)"
  printf '  state file %d bytes: %.0f bytes per page, %.0f bytes per link\n' "$bytes" \
    "$(echo "$bytes / $pages" | bc -l)" "$(echo "$bytes / ($links + ($links == 0))" | bc -l)"
}

if [ "$pydoc" != 0 ]; then
  [ -f "$pydoc_dir/index.html" ] || { say "python3.11-doc is not installed (PYDOC=0 skips it)"; exit 1; }
  # shellcheck source=../nginx.sh
  source "$root/bench/nginx.sh"
  nginx_start "$work" 'types { text/html html; } sendfile on; tcp_nopush on;' "root $pydoc_dir; index index.html;" || exit 1
  compare "The Python 3.11 manual from nginx" "http://127.0.0.1:$nginx_port/index.html"
fi

if [ "$gen_pages" != 0 ]; then
  "$build/bench/bench_site_server" "$gen_pages" 0 4 >"$work/server.out" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port="$(awk '/^port / { print $2; exit }' "$work/server.out")"
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { say "the site server did not start"; exit 1; }
  compare "$gen_pages generated pages" "http://127.0.0.1:$port/index.html"
fi
