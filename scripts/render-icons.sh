#!/usr/bin/env bash
# Renders the program's icon (data/icons/varnholt-sitemap.svg) into the PNG sizes of the
# hicolor theme under data/icons/hicolor/. The PNGs are kept in the repository, so building
# never needs this; run it after changing the SVG. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/data/icons"
command -v rsvg-convert >/dev/null || { echo "render-icons: needs rsvg-convert (apt install librsvg2-bin)" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$icons/varnholt-sitemap.svg" -o "$icons/hicolor/${size}x${size}/apps/varnholt-sitemap.png"
done
