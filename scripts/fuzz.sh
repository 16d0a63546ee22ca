#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Fails on any crash, leak or sanitizer report.  Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="$root/build-fuzz"
bash "$root/scripts/build.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNHOLT_QT=OFF -DVARNHOLT_TESTS=OFF -DVARNHOLT_FUZZ=ON
shopt -s nullglob
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  echo "fuzz: $name for ${seconds}s" >&2
  (cd "$build" && "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"$build/$name.log") \
    || { tail -n 60 "$build/$name.log" >&2; echo "fuzz: $name FAILED" >&2; exit 1; }
done
