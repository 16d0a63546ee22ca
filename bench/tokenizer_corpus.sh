#!/usr/bin/env bash
# Tokenizer benchmark over real HTML: installs Debian's cmake-doc (its HTML manual is the
# corpus) when missing, builds the benchmarks in build-bench and runs the tokenizer one.
# Usage: bench/tokenizer_corpus.sh [benchmark arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${VARNHOLT_HTML_CORPUS:-/usr/share/doc/cmake-doc/html}"
if [ -z "${VARNHOLT_HTML_CORPUS:-}" ] && ! dpkg -s cmake-doc >/dev/null 2>&1; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends cmake-doc
fi
build="$root/build-bench"
gen=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build/Makefile" ]; then gen=(-G Ninja); fi
cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DVARNHOLT_BENCH=ON >/dev/null
# Only this benchmark: the rest of the tree need not build for it.
cmake --build "$build" --parallel "$(nproc)" --target tokenizer_bench
VARNHOLT_HTML_CORPUS="$corpus" "$build/bench/tokenizer_bench" "$@"
