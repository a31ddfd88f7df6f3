#!/usr/bin/env bash
# Checks the layout of the sources, builds everything and runs every test on both databases:
# SQLite, and a throwaway PostgreSQL cluster on a local socket that is stopped whatever happens.
# Then builds again with the address and undefined-behaviour sanitizers (any finding fails) and
# runs the SQLite half of the suite under them. BRENIT_SKIP_SANITIZERS=1 leaves that out.
# Last, fuzzes the file readers for a fixed time (scripts/fuzz.sh; BRENIT_SKIP_FUZZ=1 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test
scripts/check-format.sh

# Line tables only (-g1): a failure's stack trace keeps its files and lines, and the compiler
# spends a fifth less time than on full debug information.
debug_info=-DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --preset dev -DBRENIT_WERROR=ON "$debug_info" >/dev/null
cmake --build --preset dev

pgbin=/usr/lib/postgresql/15/bin
pgdir=$(mktemp -d /tmp/brenit-pg.XXXXXX)
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$pgdir"
    as_pg=(runuser -u postgres --)
fi
# The tests' temporary files, their SQLite databases among them, go to memory when the machine
# has a shared-memory file system with room for them (a container's may have only 64 MB): every
# commit of a test syncs its database file, and on a disk those syncs, not the tests' work, took
# most of the time of the SQLite cases.
tmp_root=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
    [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -ge $((2 * 1024 * 1024)) ]; then
    tmp_root=/dev/shm
fi
testtmp=$(mktemp -d "$tmp_root/brenit-tests.XXXXXX")
stop_pg() {
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$pgdir" "$testtmp"
}
trap stop_pg EXIT

"${as_pg[@]}" "$pgbin/initdb" -D "$pgdir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w \
    -o "-k $pgdir -p 55432 -c listen_addresses='' -c fsync=off -c max_connections=200" start >/dev/null

export BRENIT_TEST_PG_URL="postgresql://postgres@/postgres?host=$pgdir&port=55432"
TMPDIR=$testtmp ctest --preset dev -j "$(nproc)" "$@"

if [ "${BRENIT_SKIP_SANITIZERS:-}" != 1 ]; then
    cmake --preset asan -DBRENIT_WERROR=ON "$debug_info" >/dev/null
    cmake --build --preset asan
    env -u BRENIT_TEST_PG_URL TMPDIR="$testtmp" ctest --preset asan -j "$(nproc)" -E '/PostgreSQL' "$@"
fi

if [ "${BRENIT_SKIP_FUZZ:-}" != 1 ]; then
    scripts/fuzz.sh
fi
