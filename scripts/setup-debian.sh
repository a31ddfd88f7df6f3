#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing:
#   setup-debian.sh run    what builds the program and runs it on its embedded database (SQLite)
#   setup-debian.sh test   everything: the build, the tests on SQLite and PostgreSQL, the layout
#                          check, the sanitizers, the fuzzers and the benchmarks
set -euo pipefail

# The build and the program's libraries, with both database drivers: the embedded SQLite and a
# PostgreSQL server named in the connection settings.
run_packages=(cmake ninja-build g++ pkg-config
              qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev libsqlite3-dev
              libfreexl-dev libxlsxwriter-dev libexpat1-dev fonts-dejavu-core)
# Besides those: the PostgreSQL server, the test and benchmark libraries, what the tests write
# and read their files with, the layout check, and clang's fuzzer and sanitizers.
test_packages=("${run_packages[@]}"
               postgresql-15
               libgtest-dev libbenchmark-dev libssl-dev poppler-utils python3-xlwt clang-format
               clang libclang-rt-14-dev llvm-14)

case "${1:-}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${test_packages[@]}") ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac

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
