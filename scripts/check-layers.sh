#!/usr/bin/env bash
# Checks the include direction of the layers: every #include "layer/..." in src/ must name
# the file's own layer or one below it, and no layer below crawl includes Qt.
#   text < discovery < output < crawl < render, store, publish < cli, app
#   (render, store and publish never include each other, nor cli and app)
# Usage: scripts/check-layers.sh [SRC_DIR]     exit 0: clean; 1: lists every wrong include.
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"

# The layers a layer may include, its own first.
allowed() {
  case "$1" in
    text) echo "text" ;;
    discovery) echo "discovery text" ;;
    output) echo "output discovery text" ;;
    crawl) echo "crawl output discovery text" ;;
    render) echo "render crawl output discovery text" ;;
    store) echo "store crawl output discovery text" ;;
    publish) echo "publish crawl output discovery text" ;;
    cli) echo "cli publish store render crawl output discovery text" ;;
    app) echo "app publish store render crawl output discovery text" ;;
    *) echo "" ;;
  esac
}
layers="text discovery output crawl render store publish cli app"

status=0
for layer in $layers; do
  [ -d "$src/$layer" ] || continue
  ok=" $(allowed "$layer") "
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file="${hit%%:*}"; rest="${hit#*:}"; line="${rest%%:*}"; text="${rest#*:}"
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z]+)/ ]]; then
      target="${BASH_REMATCH[1]}"
      # Only the layer folders count; the generated "varnholt/" header is below them all.
      if [[ " $layers " == *" $target "* && "$ok" != *" $target "* ]]; then
        echo "$file:$line: $layer includes $target, a layer above it: $text" >&2
        status=1
      fi
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<Q ]]; then
      case "$layer" in
        text | discovery | output)
          echo "$file:$line: $layer includes Qt, which only crawl and above may: $text" >&2
          status=1
          ;;
      esac
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$src/$layer" --include='*.h' --include='*.cpp' --include='*.in' || true)
done
[ "$status" -eq 0 ] && echo "layers: include direction clean" >&2
exit "$status"
