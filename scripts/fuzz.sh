#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in a tree of their own (build-fuzz: clang, ASan and UBSan) and
# runs each for the given number of seconds (default 600) on its seeds, on at most half the cores.
# New corpus entries go to build-fuzz/corpus-work/, never into the repo.
#
# A crash, a leak, an allocation or a resident size over 512 MB, an input that takes over 10 s or any
# sanitizer report fails the run: the input is kept in build-fuzz/artifacts/<target>/ and printed with
# the command that replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Text commands ask the GL driver for the largest texture size, which needs a display: without one the
# whole run goes under a virtual display.
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

seconds=${1:-600}
tree=build-fuzz
targets=(fuzz_script fuzz_expression fuzz_archive fuzz_entry_decoder fuzz_xml fuzz_save_slot)
slots=$(($(nproc) / 2))
((slots >= 1)) || slots=1

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths below the checkout hash alike, so a fresh clone elsewhere still hits the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
fi
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_FUZZ=ON -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCH=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$tree" --target kestrin_fuzzers -j "${KESTRIN_BUILD_JOBS:-$(nproc)}"

seedsOf() {
    # The archive seeds are packed at configure time under the build's key.
    local folder
    for folder in "fuzz/corpus/$1" "$tree/fuzz/corpus/$1"; do
        if [[ -d "$folder" ]]; then echo "$folder"; fi
    done
}

# Leak checking is on wherever the GL driver stays unloaded. The script, expression and save-slot targets
# load it (text commands and the slot's character sizes ask for the largest texture size; the expression
# target's run loads it too), and the driver's allocations read as leaks from an unknown module that no
# suppression can name, so those targets run without it, as the ASan test tree does.
leakCheckOf() {
    case $1 in
    fuzz_script | fuzz_expression | fuzz_save_slot) echo 0 ;;
    *) echo 1 ;;
    esac
}

run() {
    local target=$1 work="$tree/corpus-work/$1" artifacts="$tree/artifacts/$1/"
    local leaks
    leaks=$(leakCheckOf "$target")
    mkdir -p "$work" "$artifacts"
    # The targets' game folders live in memory where possible: scripts save the global file on every
    # jump to another file, and a disk turns that into most of the time of an input. A smaller
    # quarantine keeps freed memory from counting against the 512 MB that an input may use. One
    # allocation may be larger than that: an LZMA entry's dictionary is sized by its header before any
    # data is decoded (bounded by the entry's declared size, at most 2 GiB), and only the pages that the
    # data fills become resident.
    TMPDIR="$fixtures" \
    ASAN_OPTIONS="detect_leaks=$leaks:allocator_may_return_null=0:quarantine_size_mb=64" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$tree/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=2048 \
        -detect_leaks="$leaks" -dict=fuzz/kestrin.dict -artifact_prefix="$artifacts" -print_final_stats=1 \
        -close_fd_mask=3 \
        "$work" $(seedsOf "$target") >"$tree/logs/$target.log" 2>&1
}

report() {
    local target=$1 status=$2 log="$tree/logs/$1.log"
    if [[ $status -eq 0 ]]; then
        # The last status line: "#N DONE cov: C ft: F corp: K/SIZE ...".
        local figures
        figures=$(grep -a -E '^#[0-9]+' "$log" | tail -1 |
            sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/.*/coverage \1 edges (\2 features), corpus \3 inputs/')
        echo "fuzz: $target ok: $(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1) exec/s, $figures"
        return 0
    fi
    echo "fuzz: $target FAILED (exit $status); its output ends:"
    tail -n 60 "$log"
    for input in "$tree/artifacts/$target"/*; do
        [[ -f "$input" ]] || continue
        echo "--- reproducer $input ($(stat -c %s "$input") bytes), replay: $tree/fuzz/$target $input"
        od -A d -c "$input" | head -n 40
    done
    return 1
}

mkdir -p "$tree/logs"
# The targets' game folders go into one folder of this run, removed at its end also when a target
# ended too abruptly to remove its own.
memory=${TMPDIR:-/tmp}
if [[ -d /dev/shm && -w /dev/shm ]]; then memory=/dev/shm; fi
fixtures=$(mktemp -d "$memory/kestrin-fuzz-run-XXXXXX")
trap 'rm -rf "$fixtures"' EXIT
rm -rf "$tree/artifacts"
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $slots at a time"
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= slots)); do
        wait -n || true
    done
    (
        status=0
        run "$target" || status=$?
        echo "$status" >"$tree/logs/$target.status"
    ) &
done
wait

failed=0
for target in "${targets[@]}"; do
    report "$target" "$(cat "$tree/logs/$target.status")" || failed=$((failed + 1))
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
((failed == 0))
