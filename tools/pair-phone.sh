#!/bin/sh
# Pairs our phone stand-in with the Brisallo that tools/run.sh started, on the same machine:
# makes a sample phone folder (and two sample archives in the desktop vault), reads the
# pairing code from the screen as a phone camera would, and lets the phone synchronise.
#
#   tools/pair-phone.sh              scan the code on the screen (an X11 desktop)
#   tools/pair-phone.sh ZORVA<token> use the code's text read another way (any QR reader)
set -eu
cd "$(dirname "$0")/.."
. tools/sample-folders.sh

cmake --build build -j2 --target brisallo-phone brisallo-sample-archive >/dev/null

phone=$(mktemp -d /tmp/brisallo-phone.XXXXXX)
make_sample_folders "$phone" build/app/data

# The code appears once the pairing service has answered; it changes every two minutes.
scan_code() {
    shot="$phone.png"
    for _ in $(seq 30); do
        if import -silent -window root "$shot" 2>/dev/null &&
            zbarimg -q --raw "$shot" 2>/dev/null | grep -m 1 '^ZORVA'; then
            rm -f "$shot"
            return 0
        fi
        sleep 1
    done
    rm -f "$shot"
    return 1
}

code=${1:-}
if [ -z "$code" ] && ! code=$(scan_code); then
    echo "No pairing code found on the screen. Start Brisallo with tools/run.sh first; on a"
    echo "desktop that cannot be captured, read the code with any QR reader and run"
    echo "  tools/pair-phone.sh ZORVA<token>"
    exit 1
fi

echo "Phone folder: $phone"
echo "The phone announces its archives; choose the directions in Brisallo's comparison"
echo "dialog and press 开始同步."
build/tools/phone/brisallo-phone --token "$code" --folder "$phone" 127.0.0.1:10086
ls -l "$phone"
