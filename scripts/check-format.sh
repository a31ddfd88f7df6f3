#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says; lists the files that
# are not. `scripts/check-format.sh --fix` rewrites them instead. New files count before they are
# added to git (those git ignores do not).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "Not formatted as .clang-format says (scripts/check-format.sh --fix rewrites them):" >&2
    grep -oE '^[^: ]+\.(cpp|h):' <<<"$report" | sort -u | sed 's/:$//; s/^/  /' >&2
    exit 1
fi
