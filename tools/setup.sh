#!/usr/bin/env bash
# Installs the Debian packages quorix needs: "build" for building and the demo, "test" also for
# the test suite (ffmpeg, mkvtoolnix, dvdauthor, tstools, mencoder, jq, the DejaVu font for the
# subtitle sample and network namespaces for the end-to-end tests, systemd-analyze for the timer
# recipe's units, clang and its sanitizer and libFuzzer runtimes for the fuzz targets).
set -euo pipefail
what=${1:-test}
packages=(cmake ninja-build g++ make pkg-config libzvbi-dev)
if [ "$what" = test ]; then
  packages+=(libgtest-dev libgmock-dev ffmpeg mkvtoolnix dvdauthor lsdvd tstools iproute2 util-linux procps jq mencoder fonts-dejavu-core clang libclang-rt-dev systemd)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
