#!/bin/sh
# The keyboard after a command, under a real window manager (openbox on a virtual display):
# once a copy's dialog and progress window are gone the panel that had the focus takes the
# keys again, and closing a dialog does not make the panels read their folders again (only
# the application's own activation does).
#
# Usage: tests/smoke/focus.sh [path/to/jup]
# Needs Xvfb, openbox and xdotool.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
jup=${1:-$here/../../build/bin/jup}
work=$(mktemp -d)
xvfb_pid=
wm_pid=
jup_pid=
log="$work/jup.log"

cleanup() {
    [ -n "$jup_pid" ] && kill "$jup_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "focus: FAIL: $*" >&2
    [ -f "$log" ] && tail -30 "$log" >&2
    exit 1
}

# Waits (60 s at most, which only a real fault reaches) until the log has a line matching $1
# after its line $2.
wait_for() {
    tries=0
    until tail -n +"$(($2 + 1))" "$log" | grep -q -- "$1"; do
        tries=$((tries + 1)); [ $tries -lt 600 ] || fail "no \"$1\" in the log"; sleep 0.1
    done
}

lines() { wc -l < "$log"; }

fx="$work/fixture"
mkdir -p "$fx/left" "$fx/right" "$work/config/jup"
for i in 1 2 3; do echo "$i" > "$fx/left/file_$i.txt"; done
# Big enough for the progress window to show and take the focus before it goes.
head -c 300M /dev/urandom > "$fx/left/file_1.txt"
cat > "$work/config/jup/jup.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<view1020><path>$fx/left</path><brief_mode>false</brief_mode></view1020>
<view1024><path>$fx/right</path><brief_mode>false</brief_mode></view1024>
XML

start_xvfb 1024x700x24
openbox >/dev/null 2>&1 &
wm_pid=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "openbox did not start"; sleep 0.1
done

QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" "$jup" \
    > "$log" 2>&1 &
jup_pid=$!
wait_for "file view becomes first responder" 0
window=
tries=0
while [ -z "$window" ]; do
    window=$(xdotool search --onlyvisible --name '^jUP$' 2>/dev/null | head -1 || true)
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "no main window"; sleep 0.1
done
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for "processor view is activated: 1020" 0

# F5 of the first file: its dialog, then its progress window come and go.
mark=$(lines)
xdotool key Down
xdotool key F5
wait_for "copy/move files called" "$mark"
tries=0
until [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" != jUP ]; do
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "no copy dialog"; sleep 0.1
done
xdotool key Return
wait_for "copy_files: removed" "$mark"
[ -f "$fx/right/file_1.txt" ] || fail "the first copy did not arrive"
wait_for "file view becomes first responder" "$mark"

# The cursor moves on, and the next F5 copies the second file.
mark=$(lines)
xdotool key Down
xdotool key F5
wait_for "copy/move files called" "$mark"
tries=0
until [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" != jUP ]; do
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "no copy dialog after the first copy"
    sleep 0.1
done
xdotool key Return
wait_for "copy_files: removed" "$mark"
[ -f "$fx/right/file_2.txt" ] || fail "Down after a copy did not move the cursor"
# The target panel reads its folder again on a road of its own, which may end after the
# command has gone: what follows counts only what the dialog does.
wait_for "content changed: 1024" "$mark"

# A dialog closed with Escape reads no folder again.
mark=$(lines)
xdotool key ctrl+n
wait_for "create_directory called" "$mark"
tries=0
until [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" != jUP ]; do
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "no folder dialog"; sleep 0.1
done
xdotool key Escape
wait_for "file view becomes first responder" "$mark"
# A key that the panel answers with a log line: everything before it has been handled.
xdotool key super+1
wait_for "list_view called" "$mark"
if tail -n +"$((mark + 1))" "$log" | sed "/list_view called/q" | grep -q "content changed"; then
    fail "closing a dialog read the panels again"
fi
if tail -n +"$((mark + 1))" "$log" | grep -q "activate notification is received"; then
    fail "closing a dialog was taken for the application's activation"
fi

xdotool key ctrl+q
tries=0
while kill -0 "$jup_pid" 2>/dev/null; do
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "the program did not quit"; sleep 0.1
done
wait "$jup_pid" || fail "the program exited with an error"
jup_pid=
echo "focus: ok"
