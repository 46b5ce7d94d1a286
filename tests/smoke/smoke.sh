#!/bin/sh
# End-to-end check of the real program on a virtual display: it starts over a fixture folder
# (left panel in list mode, right panel in brief mode), the cursor moves with the arrow key,
# the mode keys reach the processor, a new tab is made, and the program quits cleanly keeping
# its window frame and its tabs for the next run.
#
# Usage: tests/smoke/smoke.sh [path/to/jup] [folder for the screenshots]
# Needs Xvfb, xdotool and ImageMagick (import, compare).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
jup=${1:-$here/../../build/bin/jup}
shots=${2:-}
work=$(mktemp -d)
xvfb_pid=
jup_pid=

cleanup() {
    [ -n "$jup_pid" ] && kill "$jup_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "smoke: FAIL: $*" >&2
    [ -f "$work/jup.log" ] && tail -20 "$work/jup.log" >&2
    exit 1
}

# Waits, polling every tenth of a second, until the command succeeds; fails with the message
# after 60 s, which only a real fault reaches.
wait_for() {
    message=$1
    shift
    tries=0
    until "$@"; do
        tries=$((tries + 1)); [ $tries -lt 600 ] || fail "$message"; sleep 0.1
    done
}
logged() { grep -q -- "$1" "$work/jup.log"; }

# The fixture: a folder, a hidden file, a recent file and some plain ones.
fx="$work/fixture"
mkdir -p "$fx/Documents" "$work/config/jup"
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo "$i" > "$fx/file_$i.txt"; done
echo h > "$fx/.hidden_file"
echo r > "$fx/recent.txt"
touch -d '-73 hours' "$fx"/file_*.txt "$fx/.hidden_file" "$fx/Documents"
cat > "$work/config/jup/jup.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<view1020><path>$fx</path><brief_mode>false</brief_mode></view1020>
<view1024><path>$fx</path><brief_mode>true</brief_mode></view1024>
<preferences><show_hidden_files>true</show_hidden_files></preferences>
XML

start_xvfb 1280x800x24
display_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }
wait_for "Xvfb did not start" display_up

# The suite runs with the offscreen platform; this check needs the real one.
QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" "$jup" > "$work/jup.log" 2>&1 &
jup_pid=$!
window=
find_window() {
    window=$(xdotool search --onlyvisible --name '^jUP$' 2>/dev/null | head -1 || true)
    [ -n "$window" ]
}
wait_for "no main window" find_window
xdotool windowfocus --sync "$window" 2>/dev/null || true
# The panel has its listing and the keyboard focus before the keys are sent.
wait_for "the panel got no cursor" logged "cursor moves to row 0"
wait_for "the panel got no focus" logged "file view becomes first responder"

import -window root "$work/start.png"
xdotool key Down Down Down
wait_for "the cursor did not move" logged "cursor moves to row 3"
# The cursor is drawn where it went: the screen differs from the one before the keys.
redrawn() {
    import -window root "$work/moved.png"
    changed=$(compare -metric AE "$work/start.png" "$work/moved.png" null: 2>&1 || true)
    [ "${changed%% *}" -gt 0 ] 2>/dev/null
}
wait_for "the moved cursor was not drawn" redrawn

# The core's Control is the Super key on this desktop (Ctrl stands for Command).
xdotool key super+2
xdotool key super+1
# A second tab on the left (Command+t), kept for the next run.
xdotool key ctrl+t
wait_for "Command+t made no tab" logged "loading view...: 1028"
xdotool key ctrl+q
ended() { ! kill -0 "$jup_pid" 2>/dev/null; }
wait_for "the program did not quit" ended
wait "$jup_pid" || fail "the program exited with an error"
jup_pid=

grep -q "brief_view called" "$work/jup.log" || fail "Super+2 did not reach the processor"
grep -q "list_view called" "$work/jup.log" || fail "Super+1 did not reach the processor"
if grep -q "localize not found" "$work/jup.log"; then fail "untranslated texts"; fi
grep -q "Lorvanta" "$work/config/jup/jup.conf" || fail "the window frame was not kept"
grep -q "loading view...: 1028" "$work/jup.log" || fail "Command+t made no tab"
grep -q "<left_view_set><entries><values>1020</values><values>1028</values>" \
    "$work/config/jup/jup.xml" || fail "the tabs were not stored"

# The next run brings the tabs back.
QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" "$jup" > "$work/jup2.log" 2>&1 &
jup_pid=$!
wait_for "the stored tab did not come back" grep -q "loading view...: 1028" "$work/jup2.log"
kill "$jup_pid" 2>/dev/null || true
wait "$jup_pid" 2>/dev/null || true
jup_pid=
if [ -n "$shots" ]; then
    mkdir -p "$shots"
    cp "$work/start.png" "$work/moved.png" "$shots/"
fi
echo "smoke: ok"
