#!/bin/sh
# Builds the pictures under resources/image/ and the desktop icons under resources/desktop/
# from the Tango icon theme (public domain).
# Run once by hand after changing the choice of pictures; the outputs are committed, so
# neither the build nor CI needs the theme or ImageMagick.
#   apt-get install tango-icon-theme imagemagick librsvg2-bin && tools/make-icons.sh
set -eu

TANGO=/usr/share/icons/Tango
T32=$TANGO/32x32
T16=$TANGO/16x16
OUT="$(cd "$(dirname "$0")/.." && pwd)/resources/image"
CONVERT=/usr/bin/convert
RSVG=/usr/bin/rsvg-convert
[ -x "$CONVERT" ] || { echo "ImageMagick is missing: apt-get install imagemagick" >&2; exit 1; }
[ -x "$RSVG" ] || { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
[ -d "$T32" ] || { echo "Tango is missing: apt-get install tango-icon-theme" >&2; exit 1; }
mkdir -p "$OUT"

# Plain copies: resource name, then the picture in the 32x32 theme folder.
while read -r name source; do
    # -strip drops the timestamps, so re-running gives the same bytes.
    "$CONVERT" "$T32/$source" -strip "PNG32:$OUT/$name"
done <<EOF
add.png actions/folder-new.png
plus.png actions/list-add.png
delete.png actions/process-stop.png
no.png status/dialog-error.png
file.png mimetypes/text-x-generic-template.png
text.png mimetypes/text-x-generic.png
image.png mimetypes/image-x-generic.png
word.png mimetypes/x-office-document.png
excel.png mimetypes/x-office-spreadsheet.png
lock.png emblems/emblem-readonly.png
sync.png actions/view-refresh.png
save.png actions/document-save.png
compress.png mimetypes/package-x-generic.png
mobile.png devices/multimedia-player.png
computer.png devices/computer.png
folder.png places/folder.png
password.png actions/system-lock-screen.png
document.png apps/accessories-text-editor.png
photo.png devices/camera-photo.png
sound.png mimetypes/audio-x-generic.png
other.png categories/applications-other.png
action-undo.png actions/edit-undo.png
action-redo.png actions/edit-redo.png
clipboard-cut.png actions/edit-cut.png
clipboard-copy.png actions/edit-copy.png
clipboard-paste.png actions/edit-paste.png
help.png apps/help-browser.png
options.png categories/preferences-system.png
right_green.png actions/go-next.png
EOF

# Sync "phone <- computer" goes red: the green arrow turned by a hue rotation.
"$CONVERT" "$T32/actions/go-previous.png" -modulate 100,100,48 -strip "PNG32:$OUT/left_red.png"

# Grey variants of the delete and file pictures (disabled buttons).
for name in delete file; do
    "$CONVERT" "$OUT/$name.png" -modulate 100,0 -strip "PNG32:$OUT/${name}_gray.png"
done

# Dimmed archive kinds: grey and half transparent, for rows that are not selected.
for name in password document photo sound other; do
    "$CONVERT" "$OUT/$name.png" -modulate 115,0 -channel A -evaluate multiply 0.5 +channel \
        -strip "PNG32:$OUT/${name}_0.png"
done

# Zoom: the magnifier with a plus or minus badge over its lens.
"$CONVERT" "$T32/actions/system-search.png" "$T16/actions/list-add.png" -geometry +4+4 \
    -composite -strip "PNG32:$OUT/zoom-in.png"
"$CONVERT" "$T32/actions/system-search.png" "$T16/actions/list-remove.png" -geometry +4+4 \
    -composite -strip "PNG32:$OUT/zoom-out.png"

# Confirm: a green tick in the theme's green, dark outline under a light stroke.
"$CONVERT" -size 32x32 xc:none -fill none -stroke '#4e9a06' -strokewidth 6 \
    -draw "stroke-linecap round stroke-linejoin round polyline 6,17 13,24 26,8" \
    -stroke '#8ae234' -strokewidth 2.5 \
    -draw "stroke-linecap round stroke-linejoin round polyline 6,17 13,24 26,8" \
    -strip "PNG32:$OUT/check.png"

# Program icon: a folder with a padlock, the safe. The padlock is drawn for a 32x32 canvas
# and scaled to each size; the folder is the theme's picture of that size, or its scalable
# one where the theme has no picture of the size. The window icon is the 32x32 one; the
# desktop gets every size in the hicolor layout of resources/desktop/.
PADLOCK='<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<g transform="translate(15,13)">
<path d="M 4.5,9 V 6 A 3.5,3.5 0 0 1 11.5,6 V 9" fill="none" stroke="#555753" stroke-width="2.5"/>
<rect x="1.5" y="8.5" width="13" height="8.5" rx="2" fill="#edd400" stroke="#c4a000"/>
<rect x="7" y="11" width="2" height="3" fill="#8f5902"/>
</g></svg>'
DESKTOP="$(dirname "$OUT")/desktop/hicolor"
program_icon() { # size, output file
    layers=$(mktemp -d)
    folder="$TANGO/${1}x${1}/places/folder.png"
    if [ ! -f "$folder" ]; then
        folder="$layers/folder.png"
        "$RSVG" -w "$1" -h "$1" -o "$folder" "$TANGO/scalable/places/folder.svg"
    fi
    printf '%s' "$PADLOCK" | "$RSVG" -w "$1" -h "$1" -o "$layers/padlock.png"
    "$CONVERT" "$folder" "$layers/padlock.png" -composite -strip "PNG32:$2"
    rm -r "$layers"
}
program_icon 32 "$OUT/zorvan.png"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$DESKTOP/${size}x${size}/apps"
    program_icon "$size" "$DESKTOP/${size}x${size}/apps/brisallo.png"
done

# Waiting animation: the theme's spinner strip cut into frames; the first cell is the
# idle picture and is left out. GIF has no partial transparency, so the soft dots are laid
# on the dialogs' light grey first and only that grey is made transparent.
frames=$(mktemp -d)
"$CONVERT" "$T32/animations/process-working.png" -crop 32x32 +repage "$frames/f_%02d.png"
rm "$frames/f_00.png"
for frame in "$frames"/f_*.png; do
    "$CONVERT" "$frame" -background '#efefef' -flatten "$frame"
done
"$CONVERT" -delay 4 -dispose Background "$frames"/f_*.png -transparent '#efefef' -loop 0 \
    "$OUT/wait.gif"
rm -r "$frames"

ls "$OUT" | grep -c -v LICENSE.md
