#!/bin/sh
# Builds and runs every test: the whole suite; the tests that run our code on several threads
# once more under ThreadSanitizer; and the whole suite once more in a clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer, together with a short run of each fuzz
# target (tools/run-fuzz.sh runs them for longer).
set -eu
cd "$(dirname "$0")/.."

cmake -S . -B build
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

cmake -S . -B build-tsan -DBRISALLO_TSAN=ON
cmake --build build-tsan -j2 --target thread_tests
ctest --test-dir build-tsan -L threads --output-on-failure

cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DBRISALLO_FUZZ=ON \
    -DBRISALLO_FUZZ_SECONDS=20
cmake --build build-asan -j2 --target all_tests fuzz_targets
ctest --test-dir build-asan --output-on-failure -j2
