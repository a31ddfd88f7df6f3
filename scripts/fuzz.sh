#!/usr/bin/env bash
# Builds the fuzz programs of the file readers (the fuzz preset: clang's libFuzzer with the
# address and undefined-behaviour sanitizers) and runs each for FUZZ_SECONDS seconds (45 when
# not set) on a copy of its seed inputs in a temporary folder; nothing is written into the tree.
# Names given as arguments (`scripts/fuzz.sh sheet loader`) build and fuzz only those readers.
# A crash, a leak, a hang or any sanitizer finding fails the run: the input that caused it stays
# in the temporary folder, and its path and the command that replays it are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh test

seconds=${FUZZ_SECONDS:-45}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2
    exit 2
fi

# Each reader's fuzz program with the largest input it is given, in bytes, in the order of the report.
readers=(tradefile riskparam loader ratefile ps03 exposure cn mg13 mdfile cashfile bhavcopy opening balance
         holding contract limits sheet commodity userids transfer)
declare -A max_len=(
    [tradefile]=$((64 * 1024)) [riskparam]=$((256 * 1024)) [loader]=$((128 * 1024)) [ratefile]=$((128 * 1024))
    [ps03]=$((128 * 1024)) [exposure]=$((128 * 1024)) [cn]=$((128 * 1024)) [mg13]=$((64 * 1024))
    [mdfile]=$((64 * 1024)) [cashfile]=$((64 * 1024)) [bhavcopy]=$((64 * 1024)) [opening]=$((64 * 1024))
    [balance]=$((64 * 1024)) [holding]=$((64 * 1024)) [contract]=$((128 * 1024)) [limits]=$((64 * 1024))
    [sheet]=$((64 * 1024)) [commodity]=$((64 * 1024)) [userids]=$((64 * 1024))
    [transfer]=$((64 * 1024))
)
targets=()
if [ "$#" -gt 0 ]; then
    for name in "$@"; do
        if [ -z "${max_len[$name]:-}" ]; then
            echo "No fuzz program for '$name'; the readers: ${readers[*]}" >&2
            exit 2
        fi
        targets+=(--target "fuzz_$name")
    done
    readers=("$@")
fi

cmake --preset fuzz -DBRENIT_WERROR=ON >/dev/null
cmake --build --preset fuzz "${targets[@]}"

sanitizer_options=halt_on_error=1:print_stacktrace=1
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then
    sanitizer_options+=:external_symbolizer_path=$symbolizer
fi
# Shadow memory is cleared in place rather than mapped anew: a large input's buffer would
# otherwise have its shadow remapped on every run. (The line source itself takes no more than
# what is left of an input, so small inputs cost small buffers.)
export ASAN_OPTIONS=$sanitizer_options:detect_leaks=1:clear_shadow_mmap_threshold=1073741824
export UBSAN_OPTIONS=$sanitizer_options

work=$(mktemp -d /tmp/brenit-fuzz.XXXXXX)

# run <reader> <largest input in bytes>: fuzzes the reader, leaves its exit status in the folder.
run() {
    local name=$1 max_len=$2 dir=$work/$1
    mkdir -p "$dir/corpus" "$dir/findings"
    cp fuzz/corpus/"$name"/* "$dir/corpus/"
    local status=0
    # An input that takes longer than -timeout seconds is a hang, reported like a crash.
    build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
        -rss_limit_mb=2048 -detect_leaks=1 -dict=fuzz/"$name".dict -artifact_prefix="$dir/findings/" \
        -print_final_stats=1 "$dir/corpus" >"$dir/log" 2>&1 || status=$?
    echo "$status" >"$dir/status"
}

# report <reader>: a line when nothing was found, else the end of the log and the reproducers.
report() {
    local name=$1 dir=$work/$1
    local program=build/fuzz/fuzz/fuzz_$name status findings
    status=$(cat "$dir/status" 2>/dev/null || echo "none")
    findings=$(find "$dir/findings" -type f | sort)
    if [ "$status" = 0 ] && [ -z "$findings" ]; then
        echo "fuzz_$name: $(grep -m1 -E '^Done [0-9]+ runs' "$dir/log" || echo 'done'), nothing found"
        return 0
    fi
    echo "fuzz_$name FAILED (exit status $status); the end of its log ($dir/log):" >&2
    tail -n 80 "$dir/log" >&2
    grep -m1 'INFO: Seed:' "$dir/log" >&2 || true
    local finding
    while IFS= read -r finding; do
        if [ -n "$finding" ]; then
            echo "Reproducer: $finding (replay: $program $finding)" >&2
        fi
    done <<<"$findings"
    return 1
}

# The readers side by side: the run takes FUZZ_SECONDS, not that times the number of readers.
for name in "${readers[@]}"; do
    run "$name" "${max_len[$name]}" &
done
wait

failed=0
for name in "${readers[@]}"; do
    report "$name" || failed=1
done
if [ "$failed" -ne 0 ]; then
    echo "Fuzzing found a fault; the inputs and logs stay in $work" >&2
    exit 1
fi
rm -rf "$work"
