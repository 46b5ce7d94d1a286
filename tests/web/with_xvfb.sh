#!/bin/sh
# Runs a command on a virtual display of its own: Xvfb picks a free display number and tells
# it through a pipe; the server is stopped by its PID when the command ends.
# Usage: tests/web/with_xvfb.sh COMMAND [ARGS...]
set -eu

dir=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number < "$dir/display"
[ -n "$number" ] || { echo "with_xvfb: Xvfb did not start" >&2; exit 1; }

DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
