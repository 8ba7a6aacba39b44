#!/usr/bin/env bash
# Builds a normal and an ASan+UBSan tree and runs the whole suite in both, under a virtual display, then
# runs every fuzz target for 30 seconds on its seeds (scripts/fuzz.sh builds their clang tree).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON -DKESTRIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

export KESTRIN_DIALOGS=no
export ALSOFT_DRIVERS=null
# Leak checking is off: Mesa unloads its driver before the leak check runs, so its allocations show up as
# leaks from an unknown module that no suppression can name. Every other ASan and UBSan check stays on.
export ASAN_OPTIONS="detect_leaks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A test that fails is run again, up to three times in all: under a full parallel run the one virtual
# display now and then refuses a connection or loses a window's focus to another test's window, which no
# single test can prevent. A real fault fails every time.
status=0
for tree in build build-asan; do
    echo "=== tests: $tree"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$tree" --output-on-failure -j "$jobs" --repeat until-pass:3 || status=1
done
echo "=== fuzz: 30 s per target"
bash scripts/fuzz.sh 30 || status=1
exit $status
