#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the Debian package built from it
# (validated, unpacked and run), a sanitizer build (AddressSanitizer +
# UndefinedBehaviorSanitizer), the tests of the page reader's threads under ThreadSanitizer
# and a short run of each fuzz target.
# Usage: scripts/test.sh [--quick]   (--quick: the normal build's tests only)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== include direction of the layers" >&2
bash scripts/check-layers.sh

echo "== build and test" >&2
# The benchmarks are built too (not run), so a change that breaks one is seen at once.
bash scripts/build.sh "$root/build" -DVARNHOLT_BENCH=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

if [ "${1:-}" = "--quick" ]; then exit 0; fi

echo "== Debian package" >&2
bash scripts/package-check.sh "$root/build"

echo "== sanitizer build and test" >&2
bash scripts/build.sh "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVARNHOLT_SANITIZE=ON
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== page reader threads under ThreadSanitizer" >&2
# The reader's own test and the crawls against a local server, whose pages are read on the
# reader's threads.
tsan_tests=(crawl_page_reader_test crawl_crawl_engine_crawl_test)
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNHOLT_SANITIZE_THREAD=ON >/dev/null
cmake --build "$root/build-tsan" --parallel "$jobs" --target "${tsan_tests[@]}"
for test in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$root/build-tsan/tests/crawl/$test" --gtest_brief=1
done

echo "== fuzz targets" >&2
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
