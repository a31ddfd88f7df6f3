#!/usr/bin/env bash
# Builds the program and starts it on its embedded database (in the user's data folder,
# or in BRENIT_DATA_DIR when that is set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target brenit
exec build/release/app/brenit "$@"
