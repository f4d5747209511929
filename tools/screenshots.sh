#!/bin/sh
# Takes the README's pictures from the real program under Xvfb: the pairing dialog, the
# comparison dialog once the phone stand-in has paired, the main window after the
# synchronisation, the item list of an archive with a note, a password entry and a picture,
# and the viewer of each (the password editor, with the entry's user name, address and
# two-step code, and its generator), the check-up, and the menu of the tray icon (a tray of
# trayer's in the screen's bottom right corner). Writes them to docs/.
# Needs port 10086 free (the program's sync server).
set -eu
cd "$(dirname "$0")/.."
. tools/sample-folders.sh

cmake -S . -B build >/dev/null
cmake --build build -j2 --target brisallo brisallo-phone brisallo-pairing-service \
    brisallo-sample-archive >/dev/null

work=$(mktemp -d /tmp/brisallo-shots.XXXXXX)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# wait_for <what> <command...>: runs the command every half second until it succeeds.
wait_for() {
    what=$1
    shift
    for _ in $(seq 60); do
        if "$@"; then return 0; fi
        sleep 0.5
    done
    echo "screenshots: no $what after 30 s" >&2
    exit 1
}

window_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

x_ready() {
    xdpyinfo >/dev/null 2>&1
}

has_window() {
    [ -n "$(window_named "$1")" ]
}

shoot() {
    import -silent -window "$(window_named "$1")" "$2"
}

# Shoots the pairing dialog until the picture holds a code a phone can read.
shoot_code() {
    shoot 扫描二维码 "$work/pairing.png" &&
        zbarimg -q --raw "$work/pairing.png" 2>/dev/null | grep -m 1 '^ZORVA' >"$work/code"
}

# Presses a key in the named window (there is no window manager to give it the focus).
press() {
    id=$(window_named "$1")
    xdotool windowfocus --sync "$id" key "$2"
}

# A copy of the program keeps its vault ("data" beside it) apart from the build's.
cp build/app/brisallo "$work/"
# 个人资料 (a note, a password entry and a picture) is the first row of the archive list.
make_sample_folders "$work/phone" "$work/data" >/dev/null
# Passwords brought from a browser, for the check-up: a weak one, one reused from 个人资料 and
# an empty one. Its file name sorts last.
"$sample_archive" "$work/data/ffffffffffffffffffffffffffffffff.dat" --name "从 Chrome/Edge 导入" \
    --kind password --time "2024-05-04 09:00:00" \
    --text "路由器.pass=[pass]admin123[pass]账号：admin" \
    --text "论坛.pass=[pass]K7#rq9!mZ2[pass]账号：me" \
    --text "旧邮箱.pass=[pass][pass]网址：https://mail.example.com" >/dev/null

# Our pairing service on a free port, named in the settings of this run only.
build/tools/pairing-service/brisallo-pairing-service --port 0 >"$work/service.log" &
pids="$pids $!"
wait_for "pairing service" grep -q listening "$work/service.log"
base=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$work/service.log")
mkdir -p "$work/config/Brisallo"
printf '[General]\ncloudBaseUrl=%skestrova/\n' "$base" >"$work/config/Brisallo/Brisallo.ini"
export XDG_CONFIG_HOME="$work/config"

display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
export DISPLAY=":$display"
wait_for "X server" x_ready
# The tray is there before the program starts, which looks for it once.
trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
    >"$work/trayer.log" 2>&1 &
pids="$pids $!"

"$work/brisallo" >"$work/brisallo.log" 2>&1 &
pids="$pids $!"
wait_for "pairing dialog" has_window 扫描二维码
wait_for "pairing code" shoot_code
mkdir -p docs
cp "$work/pairing.png" docs/pairing-dialog.png

build/tools/phone/brisallo-phone --token "$(cat "$work/code")" --folder "$work/phone" \
    --interval 200 >"$work/phone.log" &
phone=$!
pids="$pids $phone"
wait_for "comparison dialog" has_window 手机端与电脑端比较
sleep 1
shoot 手机端与电脑端比较 docs/compare-dialog.png

# 开始同步 sits in the middle of the dialog's header row.
compare=$(window_named 手机端与电脑端比较)
eval "$(xdotool getwindowgeometry --shell "$compare")"
xdotool mousemove --window "$compare" $((WIDTH / 2)) 30 click 1
wait_for "start question" has_window 同步提示
press 同步提示 Return
wait_for "completion message" has_window 同步
press 同步 Return
wait "$phone"
wait_for "main window" has_window Brisallo
sleep 1
shoot Brisallo docs/main-window.png

# click_at <window title> <x> <y> [clicks]: clicks inside the named window.
click_at() {
    xdotool mousemove --window "$(window_named "$1")" "$2" "$3" \
        click --repeat "${4:-1}" --delay 80 1
}

# 个人资料, the first archive row, lists its note, password entry and picture (70 pixels a row).
click_at Brisallo 140 95
sleep 1
shoot Brisallo docs/item-list.png
note="购物清单.txt - 个人资料"
click_at Brisallo 600 120 2
wait_for "text viewer" has_window "$note"
sleep 1
shoot "$note" docs/text-viewer.png
press "$note" Escape
entry="邮箱.pass - 个人资料"
click_at Brisallo 600 190 2
wait_for "password editor" has_window "$entry"
sleep 1
shoot "$entry" docs/password-editor.png
# 生成密码 stands in the password row, right of 显示密码, under the 账号 row.
click_at "$entry" 430 234
wait_for "password generator" has_window 生成密码
sleep 1
shoot 生成密码 docs/password-generator.png
press 生成密码 Escape
press "$entry" Escape
picture="西湖.png - 个人资料"
click_at Brisallo 600 260 2
wait_for "image viewer" has_window "$picture"
sleep 1
shoot "$picture" docs/image-viewer.png
press "$picture" Escape
# 密码体检 is the fifth entry of the tools menu (工具, at the right of the tool bar) that can be
# chosen: the keys skip the separators.
click_at Brisallo 935 25
sleep 1
xdotool key Down Down Down Down Down Return
wait_for "check-up" has_window 密码体检
sleep 1
shoot 密码体检 docs/checkup.png
# The program's icon is the tray's only one: its menu opens above the pointer. A modal window
# would keep it shut.
press 密码体检 Escape
sleep 1
eval "$(xdotool getdisplaygeometry --shell)"
xdotool mousemove $((WIDTH - 12)) $((HEIGHT - 16)) click 3
sleep 1
import -silent -window root -crop 260x110+$((WIDTH - 260))+$((HEIGHT - 110)) +repage \
    docs/tray-menu.png
xdotool key Escape
echo "screenshots: docs/pairing-dialog.png docs/compare-dialog.png docs/main-window.png" \
    "docs/item-list.png docs/text-viewer.png docs/password-editor.png" \
    "docs/password-generator.png docs/image-viewer.png docs/checkup.png docs/tray-menu.png"
