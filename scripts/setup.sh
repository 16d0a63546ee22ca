#!/usr/bin/env bash
# Installs the Debian packages that building, testing, packaging and benchmarking need.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  g++ clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6network6 libqt6widgets6
  qt6-qpa-plugins libgl-dev
  libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liburiparser-dev
  libxxhash-dev
  libsqlite3-dev
  libre2-dev libpsl-dev
  zlib1g-dev
  fonts-dejavu-core
  dpkg-dev file lintian desktop-file-utils appstream
  libxml2-utils
  openssl
  python3-yaml systemd
  chromium                  # the rendering tests (--render-js); a Recommends of the package
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
