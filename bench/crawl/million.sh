#!/usr/bin/env bash
# The large-site benchmark: GEN_PAGES generated pages (1,000,000) made on the fly by
# bench_site_server, crawled by our command line with THREADS clients (30) and saved as the XML
# site map. Prints pages, wall seconds, pages/s, CPU seconds per 1,000 pages, peak RSS (GNU
# time -v) and the seconds from the end of the crawl ("Indexing pages has been finished!" on
# stderr) to the end of the process, which is the time to build and save the site map, and the
# peak RSS at that moment (VmHWM), before the site map is built.
#
#   bash bench/crawl/million.sh
#   GEN_PAGES=100000 bash bench/crawl/million.sh       # for the linear growth
#   PROGRAM=/path/to/varnholt-sitemap bash bench/crawl/million.sh   # another build of the program
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
pages="${GEN_PAGES:-1000000}"
threads="${THREADS:-30}"
bench_name=million
# shellcheck source=generated_site.sh
source "$root/bench/crawl/generated_site.sh"

# stderr goes through a reader that stamps each line with the time it arrived.
/usr/bin/time -v -o "$work/time.txt" "$program" --cli --threads "$threads" -o "$work/map.xml" \
  "http://127.0.0.1:$port/index.html" 2>&1 >/dev/null |
  while IFS= read -r line; do
    printf '%s %s\n' "$(date +%s.%N)" "$line"
    # The peak so far, before the site map is built.
    if [[ "$line" == "Indexing pages has been finished!" ]]; then
      pid="$(pgrep -x -f "$program --cli --threads $threads -o $work/map.xml http://127.0.0.1:$port/index.html" | head -n 1 || true)"
      [ -z "$pid" ] || printf 'crawl-peak %s\n' "$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")"
    fi
  done >"$work/stderr.txt"
ended="$(date +%s.%N)"
crawled="$(awk '/Indexing pages has been finished!/ { print $1; exit }' "$work/stderr.txt")"
crawl_peak="$(awk '$1 == "crawl-peak" { print $2; exit }' "$work/stderr.txt")"
# Beyond 50,000 pages map.xml is an index of parts map-<tag>-1.xml, map-<tag>-2.xml, ...: count the
# entries of the parts, and the bytes of the whole set.
shopt -s nullglob
maps=("$work"/map-*.xml)
[ ${#maps[@]} -gt 0 ] || maps=("$work/map.xml")
listed="$(cat "${maps[@]}" | grep -o '<url>' | wc -l)"
set_bytes="$(cat "$work"/map*.xml | wc -c)"
[ "$listed" -eq "$pages" ] || { say "warning: $listed of $pages pages listed"; sed 's/^[^ ]* //' "$work/stderr.txt" >&2; }

awk -F': ' -v pages="$listed" -v threads="$threads" -v save="$(awk -v a="$crawled" -v b="$ended" 'BEGIN { print b - a }')" \
    -v bytes="$set_bytes" -v crawlpeak="${crawl_peak:-0}" '
  /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0; for (i = 1; i <= n; i++) wall = wall * 60 + p[i] }
  /User time/ { cpu += $2 } /System time/ { cpu += $2 }
  /Maximum resident set size/ { rss = $2 }
  END {
    printf "%d pages, %d clients: %.2f s, %.0f pages/s, %.3f CPU s/1000 pages, peak RSS %.1f MB (%.0f bytes/page)\n",
           pages, threads, wall, pages / wall, cpu * 1000 / pages, rss / 1024, rss * 1024 / pages
    printf "peak RSS when the crawl ended (VmHWM): %.1f MB\n", crawlpeak / 1024
    printf "site map: %.1f MB of XML (index and parts) built and saved in %.2f s after the crawl ended\n", bytes / 1048576, save
  }' "$work/time.txt"
