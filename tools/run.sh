#!/bin/sh
# Builds Brisallo and starts it, together with our local pairing service (unless one already
# answers on its port), so that the pairing QR code shows a token on a single machine.
set -eu
cd "$(dirname "$0")/.."

cmake -S . -B build
cmake --build build -j2

build/tools/pairing-service/brisallo-pairing-service &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT INT TERM

build/app/brisallo
