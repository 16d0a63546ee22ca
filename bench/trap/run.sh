#!/usr/bin/env bash
# Crawler-trap benchmark: nginx on 127.0.0.1 answers every path with a page that links 20
# new URLs (a calendar that never ends), and our command line crawls it.
#
#   bash bench/trap/run.sh                       # --max-pages 100000, then Ctrl+C timing
#   MAX_PAGES=20000 INTERRUPT_AFTER=20 bash bench/trap/run.sh
#
# Part 1: a crawl with --max-pages MAX_PAGES (100000): seconds, pages, peak RSS, exit status.
# Part 2: a crawl with the default page limit interrupted (SIGINT) after INTERRUPT_AFTER
# seconds (60): the rows written and the seconds from the signal to the exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VARNHOLT_BENCH_BUILD:-$root/build-bench}"
max_pages="${MAX_PAGES:-100000}"
interrupt_after="${INTERRUPT_AFTER:-60}"
threads="${THREADS:-10}"
say() { echo "trap: $*" >&2; }

# shellcheck source=../nginx.sh
source "$root/bench/nginx.sh"
[ -x "$nginx_bin" ] || { say "nginx is needed"; exit 1; }
[ -x /usr/bin/time ] || { say "GNU time is needed"; exit 1; }

gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DVARNHOLT_TESTS=OFF >/dev/null
cmake --build "$build" --target varnholt-sitemap >/dev/null
program="$build/bin/varnholt-sitemap"
[ -x "$program" ] || program="$(find "$build" -type f -name varnholt-sitemap -perm -u+x | head -n 1)"

work="$(mktemp -d)"
chmod 755 "$work"
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Every page: its own title and 20 links under a fresh request id, so no URL repeats.
links=""
for k in $(seq -w 0 19); do links="$links<a href=\\\"/d/\$request_id/$k\\\">$k</a> "; done
nginx_start "$work" "" "location / { return 200 \"<html><head><title>Day \$request_id</title></head><body>$links</body></html>\"; }" || exit 1
port="$nginx_port"
base="http://127.0.0.1:$port/"

# Part 1: the page limit.
status=0
/usr/bin/time -v -o "$work/time1" "$program" --cli --threads "$threads" --max-pages "$max_pages" --format txt \
  -o "$work/limited.txt" "$base" 2>"$work/err1" || status=$?
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$work/time1")
rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time1")
rows=$(wc -l <"$work/limited.txt")
echo "max-pages $max_pages: exit $status, $rows pages, ${wall} s, peak RSS $((rss / 1024)) MB"
grep -v "Command being timed" "$work/err1" | sed 's/^/  stderr: /' | head -n 5

# Part 2: Ctrl+C with the default limit.
"$program" --cli --threads "$threads" --format txt -o "$work/interrupted.txt" "$base" 2>"$work/err2" &
pid=$!
sleep "$interrupt_after"
rss2=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
signalled=$(date +%s.%N)
kill -INT "$pid"
status=0
wait "$pid" || status=$?
ended=$(date +%s.%N)
rows=$(wc -l <"$work/interrupted.txt")
echo "interrupted after ${interrupt_after} s: exit $status, $rows pages written, RSS at the signal $((rss2 / 1024)) MB," \
  "$(awk -v a="$signalled" -v b="$ended" 'BEGIN {printf "%.3f", b - a}') s from SIGINT to exit"
