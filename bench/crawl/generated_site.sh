# Sourced by the large-site benchmarks: builds the program and bench_site_server, makes a work
# folder that is removed at exit, and serves GEN_PAGES generated pages (1,000,000) on a free
# local port. Sets build, program, work, port and say(); the caller sets root and its folder's
# name (bench_name).
build="${VARNHOLT_BENCH_BUILD:-$root/build-bench}"
say() { echo "bench: $*" >&2; }

# shellcheck source=build.sh
source "$root/bench/crawl/build.sh"
bench_build "$build" varnholt-sitemap bench_site_server
program="${PROGRAM:-$build/bin/varnholt-sitemap}"

work="$(mktemp -d "${TMPDIR:-/tmp}/varnholt-$bench_name-bench.XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$build/bench/bench_site_server" "${GEN_PAGES:-1000000}" 0 4 >"$work/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port="$(awk '/^port / { print $2; exit }' "$work/server.out")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { say "bench_site_server did not start"; cat "$work/server.out" >&2; exit 1; }
