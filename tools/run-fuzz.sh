#!/bin/sh
# Runs the fuzz targets for longer than the test command does: each for the given number of
# seconds (default 600), two at a time, in the sanitizer build build-asan/.
#
#   tools/run-fuzz.sh [seconds] [target-regex]
#
# What each target finds is kept in build-asan/fuzz/bin/<target>/corpus and replayed by later
# runs; an input that breaks something is written beside it as crash-<hash> (or leak-, timeout-)
# and can be replayed with build-asan/fuzz/bin/<target>/<target> <file>. The length stays set
# in build-asan/ until the test command sets it back to 20 seconds.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
targets=${2:-fuzz_}

cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DBRISALLO_FUZZ=ON \
    -DBRISALLO_FUZZ_SECONDS="$seconds"
cmake --build build-asan -j2 --target fuzz_targets
ctest --test-dir build-asan -L fuzz -R "$targets" --output-on-failure -j2
