# Sourced by the crawl benchmarks: configures the optimised build tree (tests off, benchmarks
# on) and builds the targets named.
#
#   bench_build BUILD_DIR TARGET...
bench_build() {
  local build="$1"
  shift
  local gen=()
  if command -v ninja >/dev/null 2>&1 && [ ! -f "$build/Makefile" ]; then gen=(-G Ninja); fi
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DVARNHOLT_TESTS=OFF -DVARNHOLT_BENCH=ON >/dev/null
  cmake --build "$build" --parallel 4 --target "$@" >/dev/null
}
