#!/bin/sh
# Installs every Debian package needed to build, test and run Brisallo.
# Idempotent: returns quickly when everything is already present.
set -eu

PACKAGES="
build-essential cmake pkg-config git dpkg-dev
qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qt5-image-formats-plugins
qttranslations5-l10n
libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
libsqlcipher-dev sqlcipher libsodium-dev
libqrencode-dev zlib1g-dev liboath-dev libzbar-dev
libcpp-httplib-dev libssl-dev
libcsv-dev libzxcvbn-dev wamerican
libgtest-dev libbenchmark-dev
clang libclang-rt-14-dev llvm
xvfb xauth zbar-tools x11-utils xdotool imagemagick dbus-daemon trayer
fonts-wqy-zenhei
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
