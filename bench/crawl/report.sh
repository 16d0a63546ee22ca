#!/usr/bin/env bash
# The audit report's cost: the same crawl of GEN_PAGES generated pages (1,000,000) made on the
# fly by bench/crawl/site_server.cpp, with --report and --broken-links and without, in turn,
# REPEAT times (3) each, THREADS clients (30), under STATE (no-state: --no-state, so the report
# comes from a temporary store; state: a fresh state file for every run). Prints the median
# wall seconds and peak RSS of both and their ratios, and the report's rows and bytes.
#
#   bash bench/crawl/report.sh
#   GEN_PAGES=100000 STATE=state bash bench/crawl/report.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
gen_pages="${GEN_PAGES:-1000000}"
threads="${THREADS:-30}"
repeat="${REPEAT:-3}"
state="${STATE:-no-state}"
bench_name=report
# shellcheck source=generated_site.sh
source "$root/bench/crawl/generated_site.sh"
url="http://127.0.0.1:$port/index.html"

# One crawl under GNU time: prints "wall_seconds peak_kib".
timed() {
  local store=(--no-state)
  if [ "$state" = state ]; then rm -f "$work/state.sqlite"*; store=(--state "$work/state.sqlite"); fi
  TMPDIR="$work" /usr/bin/time -f '%e %M' -o "$work/time.txt" "$program" --cli -q --threads "$threads" \
    -o "$work/map.xml" "${store[@]}" "$@" "$url" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
  cat "$work/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

on_wall=() off_wall=() on_rss=() off_rss=()
for _ in $(seq "$repeat"); do
  read -r -a line <<<"$(timed --report "$work/report.csv.gz" --broken-links "$work/broken.csv")"
  on_wall+=("${line[0]}"); on_rss+=("${line[1]}")
  read -r -a line <<<"$(timed)"
  off_wall+=("${line[0]}"); off_rss+=("${line[1]}")
done
ow="$(printf '%s\n' "${on_wall[@]}" | median)"; fw="$(printf '%s\n' "${off_wall[@]}" | median)"
orss="$(printf '%s\n' "${on_rss[@]}" | median)"; frss="$(printf '%s\n' "${off_rss[@]}" | median)"
rows="$(gzip -dc "$work/report.csv.gz" | wc -l)"
printf '%s\n' "$gen_pages generated pages, --$state: $((rows - 1)) report rows ($(stat -c %s "$work/report.csv.gz") bytes gzip), $(($(wc -l <"$work/broken.csv") - 1)) broken links"
printf '  wall  report %7.2f s   none %7.2f s   ratio %.3f\n' "$ow" "$fw" "$(echo "$ow / $fw" | bc -l)"
printf '  RSS   report %7.1f MiB none %7.1f MiB ratio %.3f\n' "$(echo "$orss / 1024" | bc -l)" \
  "$(echo "$frss / 1024" | bc -l)" "$(echo "$orss / $frss" | bc -l)"
