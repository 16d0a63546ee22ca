#!/usr/bin/env bash
# The include-direction check on a small tree: an include into a higher layer, one
# between the two front ends and Qt below crawl are each reported; the allowed ones are not.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{text,discovery,output,crawl,cli,app}
printf '#include "text/A.h"\n#include <string>\n' > "$tree/discovery/Good.cpp"
printf '#include "crawl/CrawlEngine.h"\n' > "$tree/output/UpInclude.cpp"
printf '  #  include <QString>\n' > "$tree/text/QtBelow.h"
printf '#include "app/HttpDmo1.h"\n' > "$tree/cli/FrontEnds.cpp"
printf '#include <QUrl>\n#include "output/X.h"\n#include "varnholt/ProductInfo.h"\n' > "$tree/crawl/Fine.cpp"

if output="$(bash "$check" "$tree" 2>&1)"; then
  echo "FAIL: the check passed a tree with wrong includes" >&2
  exit 1
fi
expect() {
  if ! grep -qF "$1" <<<"$output"; then echo "FAIL: missing report: $1" >&2; echo "$output" >&2; exit 1; fi
}
expect "output/UpInclude.cpp:1: output includes crawl"
expect "text/QtBelow.h:1: text includes Qt"
expect "cli/FrontEnds.cpp:1: cli includes app"
if grep -qE "Good.cpp|Fine.cpp" <<<"$output"; then echo "FAIL: allowed includes reported" >&2; echo "$output" >&2; exit 1; fi
[ "$(grep -c . <<<"$output")" -eq 3 ] || { echo "FAIL: expected three reports" >&2; echo "$output" >&2; exit 1; }
echo "ok"
