#!/usr/bin/env bash
# Rendering benchmarks. Needs the build (bench on) and Chromium.
#  1. A single-page application of ROUTES routes (spa_server.py), every page rendered with
#     --render-js always and --render-clients CLIENTS: wall time, pages/s, pages listed and
#     the peak memory of the process tree (PSS summed over the program and every browser process).
#  2. The same site crawled by the Qt WebEngine candidate (webengine_probe), when built.
#  3. --render-js auto against never on a site that has no shells (the Python manual that
#     bench/nginx.sh serves on 18501 by default): no page may be rendered, paired wall times.
# Usage: bench/render/run.sh [BUILD_DIR] [ROUTES] [CLIENTS] [STATIC_SITE_URL]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
routes="${2:-500}"
clients="${3:-4}"
static_site="${4:-http://127.0.0.1:18501/}"
program="$build/bin/varnholt-sitemap"
port=18613
work="$(mktemp -d)"
python3 "$here/spa_server.py" "$port" "$routes" wide &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5

# The peak memory of a process and everything it started, sampled every 100 ms: the PSS
# summed over the program, its children and the browser's process group (PSS counts a page
# shared by several processes once, in parts, where RSS would count it in each).
peak_tree_memory() {
  local root=$1 peak=0
  while kill -0 "$root" 2>/dev/null; do
    local pids sum=0
    pids="$root $(pgrep -P "$root" | tr '\n' ' ')"
    for child in $(pgrep -P "$root"); do pids="$pids $(pgrep -g "$child" | tr '\n' ' ')"; done
    for pid in $(echo "$pids" | tr ' ' '\n' | sort -un); do
      local kb
      kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
      sum=$((sum + ${kb:-0}))
    done
    [ "$sum" -gt "$peak" ] && peak=$sum
    sleep 0.1
  done
  echo "$peak"
}

start=$(date +%s.%N)
"$program" --cli --no-state --render-js always --render-clients "$clients" --max-pages "$routes" \
  --format txt -o "$work/spa.txt" "http://127.0.0.1:$port/" 2>"$work/err" &
crawl=$!
peak=$(peak_tree_memory $crawl)
wait $crawl
end=$(date +%s.%N)
listed=$(wc -l <"$work/spa.txt")
awk -v s="$start" -v e="$end" -v n="$listed" -v p="$peak" -v c="$clients" \
  'BEGIN { printf "chromium: %d routes listed, %.1f s, %.2f pages/s with %d renderers, peak memory of the process tree %.0f MB (PSS)\n", n, e - s, n / (e - s), c, p / 1024 }'
grep -E "rendered|failed" "$work/err" | tail -2

if [ -x "$build/bench/webengine_probe" ]; then
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  QT_QPA_PLATFORM=offscreen "$build/bench/webengine_probe" "http://127.0.0.1:$port/" "$clients" "$routes" 2>/dev/null
fi

if curl -fs -o /dev/null "$static_site"; then
  for mode in never auto never auto; do
    start=$(date +%s.%N)
    "$program" --cli --no-state --render-js "$mode" -o "$work/static.xml" "$static_site" 2>"$work/err-$mode"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v m="$mode" 'BEGIN { printf "static site, --render-js %s: %.2f s\n", m, e - s }'
  done
  grep -E "rendered|seem" "$work/err-auto" "$work/err-never" || true
fi
