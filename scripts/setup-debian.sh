#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config
          qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
          postgresql-15 libpq-dev libsqlite3-dev
          libfreexl-dev libxlsxwriter-dev libpugixml-dev libexpat1-dev
          libgtest-dev libbenchmark-dev libssl-dev fonts-dejavu-core poppler-utils python3-xlwt clang-format
          clang libclang-rt-14-dev llvm-14)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages (run as root): ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends --no-upgrade "${missing[@]}"; then
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends --no-upgrade "${missing[@]}"
fi
