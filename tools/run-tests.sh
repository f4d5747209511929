#!/bin/sh
# Builds and runs every test: the whole suite, then the tests that run our code on several
# threads once more in a ThreadSanitizer build of their own.
set -eu
cd "$(dirname "$0")/.."

cmake -S . -B build
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

cmake -S . -B build-tsan -DBRISALLO_TSAN=ON
cmake --build build-tsan -j2 --target thread_tests
ctest --test-dir build-tsan -L threads --output-on-failure
