#!/usr/bin/env bash
# Crawl benchmark: our command line against wget and wget2 (--max-threads=30), on the same
# sites, in the same run:
#   1. a generated site of PAGES static pages (10,000) served by nginx on 127.0.0.1 (its own
#      configuration in a temporary folder, stopped at the end);
#   2. the Python 3.11 manual (Debian's python3.11-doc, installed when missing) from the same
#      nginx, with the machine's floor: fetching the same URLs over one keep-alive connection
#      (h2load --h1 -c 1), reading the manual's pages with our tokenizer on one core
#      (tokenizer_bench), start-up (--cli --version); floor = the longer of fetching and
#      reading, plus start-up; and the same manual from a location of that nginx that
#      closes every connection (keepalive_timeout 0), as many servers and proxies do;
#   3. GEN_PAGES pages (0: skipped) made on the fly by bench/crawl/site_server.cpp;
#   4. the remote-like check: PROXY_PAGES generated pages (1000; 0: skipped) through
#      bench/crawl/delay_proxy.cpp, which adds 50 ms to every request, with 1 and 30 clients
#      (PROXY_CONNECT_MS: also to every new connection, as a remote handshake; default 0);
#      then through the same proxy closing every connection, with 30 clients and wget2's 30
#      threads (wget, one request at a time, would take minutes there).
#
#   bash bench/crawl/run.sh
#   PAGES=100000 bash bench/crawl/run.sh    # shows how memory grows with the site
#   THREADS="1 10 30" REPEAT=5 KEEP=1 bash bench/crawl/run.sh
#   GEN_PAGES=1000000 PYDOC=0 PROXY_PAGES=0 bash bench/crawl/run.sh
#   PAGES=120000 THREADS=30 REPEAT=1 XML_GZ=1 NO_WGET=1 PYDOC=0 PROXY_PAGES=0 bash bench/crawl/run.sh
#
# XML_GZ=1 also crawls the static site once saving map.xml.gz and checks the set: beyond
# 50,000 pages an index and its parts, each accepted by xmllint --noout, every page once; its
# row (time, peak RSS) stands beside the text crawl's. NO_WGET=1 leaves wget and wget2 out.
# Each crawl runs REPEAT times
# (3) and the fastest run counts. Prints pages, seconds, pages/s, CPU seconds per 1,000 pages
# and peak RSS for every crawl, and the ratios the goals are stated in.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
pages="${PAGES:-10000}"
threads_list="${THREADS:-10 30}"
backends="curl"  # the label of our rows: the one HTTP backend
gen_pages="${GEN_PAGES:-0}"
proxy_pages="${PROXY_PAGES:-1000}"
proxy_connect_ms="${PROXY_CONNECT_MS:-0}"
proxy_connect_note=""
[ "$proxy_connect_ms" = 0 ] || proxy_connect_note=" and $proxy_connect_ms ms per connection"
pydoc="${PYDOC:-1}"
pydoc_dir=/usr/share/doc/python3.11/html
build="${VARNHOLT_BENCH_BUILD:-$root/build-bench}"

say() { echo "bench: $*" >&2; }

# --- tools: nginx, wget, GNU time --------------------------------------------------------
need=()
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || need+=(nginx)
command -v wget >/dev/null 2>&1 || need+=(wget)
command -v wget2 >/dev/null 2>&1 || need+=(wget2)
[ -x /usr/bin/time ] || need+=(time)
command -v h2load >/dev/null 2>&1 || need+=(nghttp2-client)
[ "$pydoc" = 0 ] || [ -f "$pydoc_dir/index.html" ] || need+=(python3.11-doc)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  say "installing ${need[*]}"
  # Keep the package from starting the system's nginx service: only ours runs.
  policy_added=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod +x /usr/sbin/policy-rc.d
    policy_added=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  status=0
  { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; } || status=$?
  [ -n "$policy_added" ] && $sudo rm -f /usr/sbin/policy-rc.d
  [ "$status" -eq 0 ] || { say "package installation failed"; exit 1; }
fi

# --- the program, optimised -----------------------------------------------------------------
# shellcheck source=build.sh
source "$root/bench/crawl/build.sh"
bench_build "$build" varnholt-sitemap bench_site_server bench_delay_proxy tokenizer_bench
program="${PROGRAM:-$build/bin/varnholt-sitemap}"  # PROGRAM: another build of the command line
site_server="$build/bench/bench_site_server"
delay_proxy="$build/bench/bench_delay_proxy"

work="$(mktemp -d "${TMPDIR:-/tmp}/varnholt-crawl-bench.XXXXXX")"
chmod 755 "$work"  # nginx workers run as another user when started by root
nginx_pid=""
helper_pids=()
cleanup() {
  local pid
  for pid in "${helper_pids[@]}" $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the site: deterministic, every page has a title and about ten links ----------------------
# Page 0 is /index.html; page i > 0 lives at /sNN/tM/p<i>.html (20 x 10 folders). Each page
# links to the next one (so every page is reachable) and to nine others spread over the
# site, half as root-relative and half as "../../" relative links. Each page also links
# to pages of the site in other spellings that name the same URL: with dot segments
# ("/s01/../s01/t2/./p.html"), "./", "../", and an escaped unreserved letter ("/%73..").
# The start page adds what has its own URLs: a list page reached by "?page=N" links, a
# file name with a space (linked raw and escaped), extensionless pages (a clean-URL blog
# whose posts link each other by plain relative names) and "/docs", a folder that nginx
# answers with 301 to "/docs/", whose index links "page.html".
site="$work/site"
say "generating $pages pages"
mkdir -p "$site" "$site/blog" "$site/docs"
[ "$pydoc" = 0 ] || ln -s "$pydoc_dir" "$site/py"  # the manual, from the same nginx
for s in $(seq -w 0 19); do for t in $(seq 0 9); do mkdir -p "$site/s$s/t$t"; done; done
awk -v n="$pages" -v root="$site" '
  function path(i) { return i == 0 ? "index.html" : sprintf("s%02d/t%d/p%d.html", i % 20, int(i / 20) % 10, i) }
  function dotted(j) { return j == 0 ? "/./index.html" : sprintf("/s%02d/../s%02d/t%d/./p%d.html", j % 20, j % 20, int(j / 20) % 10, j) }
  function escaped(j) { return j == 0 ? "/%69ndex.html" : sprintf("/%%73%02d/t%d/p%d.html", j % 20, int(j / 20) % 10, j) }
  function page(file, title, body) {
    printf "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>%s</title>\n</head><body>\n%s</body></html>\n", title, body > file
    close(file)
  }
  BEGIN {
    text = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat."
    for (i = 0; i < n; i++) {
      file = root "/" path(i)
      up = i == 0 ? "" : "../../"
      printf "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>Page %d - Benchmark site</title>\n</head><body>\n<h1>Page %d</h1>\n<p>%s</p>\n<ul>\n", i, i, text > file
      for (k = 0; k < 10; k++) {
        j = k == 0 ? (i + 1) % n : (i * 7919 + k * 104729 + k * k * 31) % n
        href = k % 2 == 0 ? "/" path(j) : up path(j)
        printf "<li><a href=\"%s\">Page %d</a></li>\n", href, j > file
      }
      j = (i * 31 + 7) % n
      printf "<li><a href=\"%s\">Again %d</a></li>\n", dotted(j), j > file
      j = (i * 17 + 3) % n
      printf "<li><a href=\"%s\">Again %d</a></li>\n", escaped(j), j > file
      if (i > 0 && i + 200 < n) printf "<li><a href=\"./p%d.html\">Same folder</a></li>\n", i + 200 > file
      if (i > 0 && i + 20 < n) printf "<li><a href=\"../t%d/p%d.html\">Next folder</a></li>\n", (int(i / 20) + 1) % 10, i + 20 > file
      if (i == 0) {
        printf "<li><a href=\"list.html?page=1\">List</a> <a href=\"a b.html\">Space</a> <a href=\"/a%%20b.html\">Space</a></li>\n" > file
        printf "<li><a href=\"about\">About</a> <a href=\"blog/my-post\">Blog</a> <a href=\"/docs\">Docs</a></li>\n" > file
      }
      printf "</ul>\n<p>%s</p>\n</body></html>\n", text > file
      close(file)
    }
    list = ""
    for (k = 1; k <= 5; k++) list = list sprintf("<a href=\"?page=%d\">%d</a>\n", k, k)
    page(root "/list.html", "List", list "<a href=\"index.html\">Home</a>\n")
    page(root "/a b.html", "Space", "<a href=\"./a%20b.html\">Self</a>\n")
    page(root "/about", "About", "<a href=\"index.html\">Home</a>\n")
    page(root "/blog/my-post", "My post", "<a href=\"other-post\">Other</a>\n")
    page(root "/blog/other-post", "Other post", "<a href=\"my-post\">Mine</a> <a href=\"../about\">About</a>\n")
    page(root "/docs/index.html", "Docs", "<a href=\"page.html\">Page</a>\n")
    page(root "/docs/page.html", "Docs page", "<a href=\"../index.html\">Home</a>\n")
  }'
# The URLs that name a page, each once: the generated pages, list.html?page=1 to 5,
# "a b.html", about, the two blog posts, /docs/ (the target of /docs) and /docs/page.html.
reachable=$((pages + 11))
say "reachable pages: $reachable"

# --- nginx on a free port -----------------------------------------------------------------------
# shellcheck source=../nginx.sh
source "$root/bench/nginx.sh"
# /py-close/ serves the manual again, closing the connection after every response. No ETag:
# the generated pages, written in the same second with the same sizes, would share one, and
# wget2 does not read a page whose ETag it has seen.
closing_location=""
[ "$pydoc" = 0 ] || closing_location="location /py-close/ { alias $pydoc_dir/; keepalive_timeout 0; }"
nginx_start "$work" 'types { text/html html; } sendfile on; tcp_nopush on; etag off;' \
  "root $site; index index.html; $closing_location" || exit 1
port="$nginx_port"
base="http://127.0.0.1:$port"
say "nginx serves $site at $base/"

# --- measuring ------------------------------------------------------------------------------------
# Reads GNU time -v output: wall seconds, CPU seconds (user + system), peak RSS in KB. The
# wall time is the run's own clock reading (FILE.wall, to the microsecond) where there is one,
# else GNU time's (to the hundredth); the peak is the median of the runs (FILE.rss) where
# they were kept, so that one lucky or unlucky run does not decide it.
read_time() {
  local wall="" rss=""
  [ -f "$1.wall" ] && wall="$(cat "$1.wall")"
  [ -f "$1.rss" ] && rss="$(sort -n "$1.rss" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  awk -F': ' -v own_wall="$wall" -v median_rss="$rss" '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0; for (i = 1; i <= n; i++) wall = wall * 60 + p[i] }
    /User time/ { cpu += $2 } /System time/ { cpu += $2 }
    /Maximum resident set size/ { rss = $2 }
    END { if (own_wall != "") wall = own_wall; if (median_rss != "") rss = median_rss
          printf "%s %s %s\n", wall, cpu, rss }' "$1"
}
row() {  # name pages wall cpu rss_kb
  awk -v name="$1" -v pages="$2" -v wall="$3" -v cpu="$4" -v rss="$5" 'BEGIN {
    rate = (wall > 0) ? pages / wall : 0
    cost = (pages > 0) ? cpu * 1000 / pages : 0
    printf "%-22s %8d pages %8.3f s %9.1f pages/s %7.3f CPU s/1000 pages %8.1f MB peak RSS\n",
           name, pages, wall, rate, cost, rss / 1024 }'
}
rate_of() { awk -v pages="$1" -v wall="$2" 'BEGIN { printf "%.3f", (wall > 0) ? pages / wall : 0 }'; }

# Runs a crawl $repeat times and keeps the fastest run (the least disturbed by other load):
# its GNU time report goes to $2 (with its wall time in $2.wall and every run's peak RSS in
# $2.rss), its page count comes from the function named in $3.
repeat="${REPEAT:-3}"
fastest_of() {
  local label="$1" keep="$2" count="$3"
  shift 3
  local best="" run wall started
  rm -f "$keep.rss"
  for run in $(seq "$repeat"); do
    rm -f "$work/time-run.txt.wall"
    started="$EPOCHREALTIME"
    "$@"
    awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }' >"$work/time-run.txt.wall"
    read -r wall _ rss < <(read_time "$work/time-run.txt")
    echo "$rss" >>"$keep.rss"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best="$wall"
      cp "$work/time-run.txt" "$keep"
      cp "$work/time-run.txt.wall" "$keep.wall"
      "$count" >"$keep.pages"
    fi
    say "$label run $run: $wall s"
  done
}

results=()
declare -A rate

# crawl_row LABEL BACKEND THREADS URL [OPTIONS...]: our crawl; sets found and last_rate and
# leaves the site map (one URL a line) in $work/map.txt.
map="$work/map.txt"
# Beyond 50,000 pages the text list is split into map-1.txt, map-2.txt, ... (and no map.txt);
# the parts are removed once counted, so parts found belong to the run just made.
count_map() {
  local parts=("$work"/map-*.txt)
  if [ -e "${parts[0]}" ]; then
    cat "${parts[@]}" | grep -c . || true
    rm -f "${parts[@]}" "$map"
  else
    grep -c . "$map" || true
  fi
}
crawl_row() {
  local label="$1" backend="$2" threads="$3" url="$4" wall cpu rss
  shift 4
  fastest_of "$label" "$work/time-best.txt" count_map \
    /usr/bin/time -v -o "$work/time-run.txt" \
    "$program" --cli --quiet --threads "$threads" --format txt -o "$map" "$@" "$url"
  found="$(cat "$work/time-best.txt.pages")"
  read -r wall cpu rss < <(read_time "$work/time-best.txt")
  results+=("$(row "$label" "$found" "$wall" "$cpu" "$rss")")
  last_rate="$(rate_of "$found" "$wall")"
  last_wall="$wall"
}

# peer_row TOOL LABEL URL [OPTIONS...]: wget or wget2 --spider -r on the same site, wget2
# with 30 threads; sets last_rate.
mkdir -p "$work/wget"
run_peer() {
  local status=0 threads=()
  [ "$peer_tool" = wget2 ] && threads=(--max-threads=30)
  rm -f "$work/wget.log"
  (cd "$work/wget" && /usr/bin/time -v -o "$work/time-run.txt" \
    "$peer_tool" --spider -r -l inf -nd -e robots=off "${threads[@]}" "${peer_options[@]}" -o "$work/wget.log" "$peer_url") ||
    status=$?
  # Both end with 8 when they met any error response; the crawl itself still ran through.
  [ "$status" -eq 0 ] || [ "$status" -eq 8 ] || { say "$peer_tool failed ($status)"; tail -n 20 "$work/wget.log" >&2; exit 1; }
}
# Every URL of the site the peer asked for, once (in spider mode each sends HEAD and then GET
# for a page).
count_peer() {
  local origin
  origin="$(grep -oE '^https?://[^/]+' <<<"$peer_url")"
  if [ "$peer_tool" = wget2 ]; then
    grep -oE "^\[[0-9]+\] (Checking|Downloading) '$origin/[^']+'" "$work/wget.log" | awk -F"'" '{ print $2 }'
  else
    grep -oE "^--[0-9: -]+--  $origin/[^ ]+" "$work/wget.log" | awk '{ print $NF }'
  fi | sort -u | wc -l
}
peer_row() {
  local label="$2" wall cpu rss
  peer_tool="$1"
  peer_url="$3"
  shift 3
  peer_options=("$@")
  fastest_of "$label" "$work/time-wget.txt" count_peer run_peer
  local pages
  pages="$(cat "$work/time-wget.txt.pages")"
  read -r wall cpu rss < <(read_time "$work/time-wget.txt")
  results+=("$(row "$label" "$pages" "$wall" "$cpu" "$rss")")
  last_rate="$(rate_of "$pages" "$wall")"
  last_wall="$wall"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
notes=()

# start_helper VAR COMMAND...: starts a bench server in the background and puts its port in VAR.
start_helper() {
  local var="$1" out="$work/helper-${#helper_pids[@]}.out"
  shift
  "$@" >"$out" 2>&1 &
  helper_pids+=($!)
  for _ in $(seq 100); do
    if grep -q '^port ' "$out"; then printf -v "$var" '%s' "$(awk '/^port / { print $2; exit }' "$out")"; return 0; fi
    sleep 0.05
  done
  say "$* did not start"; cat "$out" >&2; exit 1
}

# --- 1. the static site ---------------------------------------------------------------------------
results+=("" "Crawl of $pages generated static pages ($reachable reachable URLs) from nginx on 127.0.0.1")
for backend in $backends; do
  for threads in $threads_list; do
    crawl_row "$backend --threads $threads" "$backend" "$threads" "$base/index.html"
    rate[$backend,$threads]="$last_rate"
    [ "$found" -eq "$reachable" ] || say "warning: $found rows for $reachable reachable pages ($backend, $threads clients)"
  done
done
last="${threads_list##* }"
if [ -z "${NO_WGET:-}" ]; then
  peer_row wget "wget --spider" "$base/index.html"
  wget_rate="$last_rate"
  peer_row wget2 "wget2, 30 threads" "$base/index.html"
  wget2_rate="$last_rate"
  for backend in $backends; do
    notes+=("static site, $backend $last clients / wget pages/s: $(ratio "${rate[$backend,$last]}" "$wget_rate") (goal: at least 6); / wget2 (30 threads) pages/s: $(ratio "${rate[$backend,$last]}" "$wget2_rate")")
  done
fi

# The same site saved as map.xml.gz: the set of files search engines are given.
if [ -n "${XML_GZ:-}" ]; then
  command -v xmllint >/dev/null 2>&1 || { say "xmllint is missing (libxml2-utils)"; exit 1; }
  rm -f "$work"/map*.xml.gz
  /usr/bin/time -v -o "$work/time-xml.txt" \
    "$program" --cli --quiet --threads "$last" --format xml -o "$work/map.xml.gz" "$base/index.html"
  read -r wall cpu rss < <(read_time "$work/time-xml.txt")
  files=("$work"/map*.xml.gz)
  mkdir -p "$work/unzipped"
  bad=0
  for file in "${files[@]}"; do
    out="$work/unzipped/$(basename "$file" .gz)"
    gzip -dc "$file" >"$out"
    xmllint --noout "$out" || bad=$((bad + 1))
  done
  # The index names the parts; the parts (or the one file) hold the page URLs.
  parts=("$work"/unzipped/map-*.xml)
  index_entries=0
  if [ -e "${parts[0]}" ]; then
    index_entries="$(grep -c "<sitemap>" "$work/unzipped/map.xml" || true)"
  else
    parts=("$work/unzipped/map.xml")
  fi
  grep -h -o "<loc>[^<]*</loc>" "${parts[@]}" >"$work/locs.txt"
  locs="$(wc -l <"$work/locs.txt")"
  repeated="$(sort "$work/locs.txt" | uniq -d | wc -l)"
  results+=("$(row "xml.gz --threads $last" "$locs" "$wall" "$cpu" "$rss")")
  notes+=("xml.gz set: ${#files[@]} files (${files[*]##*/}), index of $index_entries parts, $locs URLs of $reachable, $repeated repeated, $bad refused by xmllint")
  [ "$bad" -eq 0 ] && [ "$repeated" -eq 0 ] && [ "$locs" -eq "$reachable" ] || say "warning: the XML set is not as expected"
fi

# --- 2. the Python manual and the machine's floor ---------------------------------------------------
if [ "$pydoc" != 0 ]; then
  results+=("" "The Python 3.11 manual ($pydoc_dir) from nginx on 127.0.0.1")
  declare -A pywall
  for backend in $backends; do
    crawl_row "$backend --threads $last" "$backend" "$last" "$base/py/index.html"
    rate[py,$backend]="$last_rate"
    pywall[$backend]="$last_wall"
    tr -d '\r' <"$map" >"$work/py-urls.txt"  # the text site map ends its lines with CR LF
  done
  # The floor: every page of the crawl over one kept-alive connection, nothing else done.
  url_count="$(grep -c . "$work/py-urls.txt")"
  best_floor=""
  for run in $(seq "$repeat"); do
    floor="$(h2load --h1 -c 1 -n "$url_count" -i "$work/py-urls.txt" 2>&1 |
      awk '/^finished in/ { v = $3; if (v ~ /ms,?$/) { sub(/ms,?/, "", v); v /= 1000 } else sub(/s,?/, "", v); print v }')"
    if [ -z "$best_floor" ] || awk -v a="$floor" -v b="$best_floor" 'BEGIN { exit !(a < b) }'; then best_floor="$floor"; fi
  done
  results+=("$(printf '%-22s %8d pages %8.3f s (h2load --h1 -c 1 over the same URLs)' "fetch floor" "$url_count" "$best_floor")")
  # Reading the pages: our tokenizer with the page handlers over the manual's HTML files,
  # read into memory first, on one core (the fastest of its repetitions).
  tokenize="$(VARNHOLT_HTML_CORPUS="$pydoc_dir" "$build/bench/tokenizer_bench" --benchmark_filter='^BM_TokenizeCorpus$' \
      --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"BM_TokenizeCorpus\"" { ms = $3; if ($5 == "us") ms /= 1e3; else if ($5 == "ns") ms /= 1e6
                                                 if (best == "" || ms < best) best = ms }
             END { printf "%.3f", best / 1000 }')"
  corpus_files="$(find "$pydoc_dir" -name '*.htm*' -type f | wc -l)"
  results+=("$(printf '%-22s %8d pages %8.3f s (tokenizer and page handlers on one core)' "reading floor" "$corpus_files" "$tokenize")")
  # Start-up: the program answering --version (the fastest of the runs).
  startup=""
  for run in $(seq "$repeat"); do
    t0="$EPOCHREALTIME"
    "$program" --cli --version >/dev/null
    t="$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')"
    if [ -z "$startup" ] || awk -v a="$t" -v b="$startup" 'BEGIN { exit !(a < b) }'; then startup="$t"; fi
  done
  results+=("$(printf '%-22s %8s       %8.3f s (--cli --version)' "start-up" "" "$startup")")
  # The floor of the whole crawl: fetching and reading overlap at best, then start-up.
  whole_floor="$(awk -v f="$best_floor" -v t="$tokenize" -v s="$startup" 'BEGIN { printf "%.3f", (f > t ? f : t) + s }')"
  results+=("$(printf '%-22s %8s       %8.3f s (the longer of fetching and reading, plus start-up)' "floor" "" "$whole_floor")")
  if [ -z "${NO_WGET:-}" ]; then
    peer_row wget "wget --spider -np" "$base/py/index.html" -np
    wget_rate="$last_rate"
    peer_row wget2 "wget2 -np, 30 threads" "$base/py/index.html" -np
    for backend in $backends; do
      notes+=("Python manual, $backend $last clients: $(ratio "${rate[py,$backend]}" "$wget_rate") times wget's pages/s (goal: at least 15), $(ratio "${rate[py,$backend]}" "$last_rate") times wget2's (30 threads)")
    done
  fi
  for backend in $backends; do
    notes+=("Python manual, $backend $last clients: $(ratio "${pywall[$backend]}" "$whole_floor") times the floor (goal: at most 1.5; $(ratio "${pywall[$backend]}" "$best_floor") times the fetch floor alone)")
  done

  # The same manual from a server that closes every connection: each request needs a
  # connection of its own, so the clients must open them side by side.
  results+=("" "The Python 3.11 manual from nginx closing every connection (keepalive_timeout 0)")
  for backend in $backends; do
    crawl_row "$backend --threads $last" "$backend" "$last" "$base/py-close/index.html"
    rate[pyclose,$backend]="$last_rate"
    [ "$found" -eq "$url_count" ] || say "warning: $found rows from the closing server, $url_count kept alive ($backend)"
  done
  if [ -z "${NO_WGET:-}" ]; then
    peer_row wget "wget --spider -np" "$base/py-close/index.html" -np
    wget_rate="$last_rate"
    peer_row wget2 "wget2 -np, 30 threads" "$base/py-close/index.html" -np
    for backend in $backends; do
      notes+=("closing server, $backend $last clients: $(ratio "${rate[pyclose,$backend]}" "${rate[py,$backend]}") times its pages/s with keep-alive, $(ratio "${rate[pyclose,$backend]}" "$wget_rate") times wget's, $(ratio "${rate[pyclose,$backend]}" "$last_rate") times wget2's (30 threads)")
    done
  fi
fi

# --- 3. a generated site of GEN_PAGES pages, made on the fly -----------------------------------------
if [ "$gen_pages" != 0 ]; then
  start_helper gen_port "$site_server" "$gen_pages" 0 4
  results+=("" "Crawl of $gen_pages pages made on the fly by bench_site_server")
  for backend in $backends; do
    crawl_row "$backend --threads $last" "$backend" "$last" "http://127.0.0.1:$gen_port/index.html"
    [ "$found" -eq "$gen_pages" ] || say "warning: $found of $gen_pages pages listed ($backend)"
  done
fi

# --- 4. remote-like: 50 ms added to every request ------------------------------------------------------
if [ "$proxy_pages" != 0 ]; then
  start_helper slow_site_port "$site_server" "$proxy_pages" 0 2
  start_helper delay_port "$delay_proxy" "$slow_site_port" 50 0 "$proxy_connect_ms"
  results+=("" "Crawl of $proxy_pages generated pages through bench_delay_proxy (+50 ms per request${proxy_connect_note})")
  for backend in $backends; do
    crawl_row "$backend --threads 30" "$backend" 30 "http://127.0.0.1:$delay_port/index.html"
    many="$last_rate"
    saved_repeat="$repeat"
    repeat=1  # one client takes about PROXY_PAGES / 20 seconds
    crawl_row "$backend --threads 1" "$backend" 1 "http://127.0.0.1:$delay_port/index.html"
    repeat="$saved_repeat"
    notes+=("delayed site, $backend 30 clients / 1 client pages/s: $(ratio "$many" "$last_rate") (goal: at least 25)")
  done

  # Each request on a connection of its own: only clients that connect side by side keep
  # the 50 ms of every request from adding up.
  start_helper closing_port "$delay_proxy" "$slow_site_port" 50 0 "$proxy_connect_ms" 1
  results+=("" "The same $proxy_pages pages through bench_delay_proxy closing every connection (+50 ms per request${proxy_connect_note})")
  for backend in $backends; do
    crawl_row "$backend --threads 30" "$backend" 30 "http://127.0.0.1:$closing_port/index.html"
    rate[closing,$backend]="$last_rate"
    notes+=("delayed site closing every connection, $backend 30 clients: $(ratio "$last_rate" "$many") times its pages/s with keep-alive")
  done
  if [ -z "${NO_WGET:-}" ]; then
    peer_row wget2 "wget2, 30 threads" "http://127.0.0.1:$closing_port/index.html"
    for backend in $backends; do
      notes+=("delayed site closing every connection, $backend 30 clients / wget2 (30 threads) pages/s: $(ratio "${rate[closing,$backend]}" "$last_rate")")
    done
  fi
fi

echo
echo "$(nproc) CPUs, fastest of $repeat runs each (one run with 1 client through the delay proxy)"
printf '%s\n' "${results[@]}"
echo
printf '%s\n' "${notes[@]}"
