#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would get it: lintian, the desktop entry
# and AppStream validators, then the package unpacked into a scratch root (dpkg -x), whose
# program must answer --version and crawl the demo site exactly as the build tree's does.
# Usage: scripts/package-check.sh [BUILD_DIR]     (default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
deb="$(bash "$root/scripts/package.sh" "$build")"
fail() { echo "package-check: $*" >&2; exit 1; }

lintian --fail-on error,warning "$deb" >&2 || fail "lintian found problems in $deb"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
usr="$scratch/root/usr"
for file in bin/varnholt-sitemap share/applications/varnholt-sitemap.desktop \
    share/icons/hicolor/scalable/apps/varnholt-sitemap.svg share/man/man1/varnholt-sitemap.1.gz \
    share/bash-completion/completions/varnholt-sitemap; do
  [ -e "$usr/$file" ] || fail "the package lacks /usr/$file"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -s "$usr/share/icons/hicolor/${size}x${size}/apps/varnholt-sitemap.png" ] || fail "no ${size}px icon"
done
desktop-file-validate "$usr/share/applications/varnholt-sitemap.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net --explain "$usr"/share/metainfo/*.metainfo.xml >&2 || fail "metainfo refused"
bash -n "$usr/share/bash-completion/completions/varnholt-sitemap" || fail "completion script does not parse"

[ -n "$(find "$usr/lib" -path '*/varnholt-sitemap/varnholt-sitemap-window.so' -type f)" ] ||
  fail "the package lacks the window module"

installed="$usr/bin/varnholt-sitemap"
version="$("$installed" --version)"
[ "$version" = "$("$build/bin/varnholt-sitemap" --version)" ] || fail "installed --version says \"$version\""
echo "package-check: installed program: $version" >&2
# The installed program finds its window module and opens the window (still open after 3 s).
status=0
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
  timeout 3 "$installed" >/dev/null 2>"$scratch/window.err" || status=$?
[ "$status" -eq 124 ] || fail "the installed window did not open (exit $status): $(cat "$scratch/window.err")"

VARNHOLT_BUILD="$build" VARNHOLT_PROGRAM="$installed" \
  bash "$root/scripts/demo.sh" --quiet --format txt --sort url >"$scratch/installed.txt"
VARNHOLT_BUILD="$build" bash "$root/scripts/demo.sh" --quiet --format txt --sort url >"$scratch/built.txt"
pages="$(grep -c '^http://127\.0\.0\.1:' "$scratch/installed.txt" || true)"
[ "$pages" -gt 1 ] || fail "the installed program's demo crawl listed $pages pages"
# The two runs had servers on different ports; the paths must agree.
sed 's|^http://127\.0\.0\.1:[0-9]*/||' "$scratch/installed.txt" >"$scratch/a"
sed 's|^http://127\.0\.0\.1:[0-9]*/||' "$scratch/built.txt" >"$scratch/b"
cmp -s "$scratch/a" "$scratch/b" || fail "the installed program's demo crawl differs from the build tree's"
echo "package-check: $(basename "$deb") passed; its demo crawl listed $pages pages" >&2
