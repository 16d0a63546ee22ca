#!/usr/bin/env bash
# Builds the Debian package varnholt-sitemap_<version>_amd64.deb into build-package/ with
# CPack, from the normal build tree (configured and built here when needed).
# Usage: scripts/package.sh [BUILD_DIR]     (default build/)
# Install it with: sudo apt install ./build-package/varnholt-sitemap_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="$root/build-package"
bash "$root/scripts/build.sh" "$build" >&2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; echo "package: cpack failed" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
shopt -s nullglob
debs=("$out"/varnholt-sitemap_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] || { cat "$out/cpack.log" >&2; echo "package: expected one .deb in $out" >&2; exit 1; }
echo "${debs[0]}"
