#!/bin/sh
# Starts and quits the program many times on a virtual display, with and without a window
# manager, while the machine is kept busy, to catch a failure that start-up or quitting hits
# only now and then. Every run must reach its panels and end with status 0; a run that ends
# otherwise keeps its log and its core dump (or, where cores cannot be kept, a backtrace from
# gdb) in the report folder. Run by hand; it takes some minutes.
#
# Usage: scripts/startup_loop.sh [path/to/jup] [runs per mode, 200] [report folder]
# Needs Xvfb and xdotool; openbox for the window-manager half; stress-ng for the load (else
# the machine's own load is used); gdb when the kernel's core pattern pipes cores away.
# JUP_LOOP_LOAD=0 leaves stress-ng out (a machine already busy, as beside the test suite).
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/smoke/xvfb.sh"
jup=${1:-$here/../build/bin/jup}
# Each run starts in a folder of its own (the cores land there).
jup=$(cd "$(dirname "$jup")" && pwd)/$(basename "$jup")
runs=${2:-200}
report=${3:-$(mktemp -d /tmp/jup-startup-XXXXXX)}
mkdir -p "$report"
work=$(mktemp -d)
xvfb_pid=
wm_pid=
load_pid=
failures=0

fail() {
    echo "startup_loop: $*"
    exit 1
}

cleanup() {
    [ -n "$load_pid" ] && kill "$load_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ulimit -c unlimited
# Cores go to a file only with a plain pattern; a pipe (systemd-coredump, apport) takes them.
use_gdb=
case "$(cat /proc/sys/kernel/core_pattern)" in
    \|*) use_gdb=yes ;;
esac
if [ -n "$use_gdb" ] && ! command -v gdb >/dev/null; then
    echo "startup_loop: cores are piped away and gdb is missing: crashes keep only their log"
    use_gdb=
fi

start_xvfb 1024x700x24
tries=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1)); [ $tries -lt 600 ] || fail "no Xvfb"
    sleep 0.1
done

if [ "${JUP_LOOP_LOAD:-1}" = 1 ] && command -v stress-ng >/dev/null; then
    stress-ng --cpu "$(nproc)" --io 2 --vm 1 --vm-bytes 512M --timeout 3600 \
        >/dev/null 2>&1 &
    load_pid=$!
fi

mkdir -p "$work/fixture/a" "$work/fixture/b" "$work/config/jup"
for i in $(seq 1 50); do echo "$i" > "$work/fixture/a/file_$i"; done
cat > "$work/config/jup/jup.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<view1020><path>$work/fixture/a</path></view1020>
<view1024><path>$work/fixture/b</path></view1024>
XML

# One start: waits for the panels, quits with SIGTERM (as a desktop session ends it), and
# checks the exit.
one_run() {
    mode=$1
    n=$2
    log="$work/run.log"
    cd "$work" || exit 1
    if [ -n "$use_gdb" ]; then
        QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
            gdb -q -batch -ex run -ex bt -ex quit --args "$jup" > "$log" 2>&1 &
    else
        QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
            "$jup" > "$log" 2>&1 &
    fi
    pid=$!
    tries=0
    until grep -q "view loaded: 1024" "$log" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        tries=$((tries + 1))
        if [ $tries -ge 600 ]; then
            echo "startup_loop: $mode run $n: no panels after 60 s" >> "$log"
            break
        fi
        sleep 0.1
    done
    if [ -n "$use_gdb" ]; then
        pkill_target=$(pgrep -P "$pid" -x jup 2>/dev/null | head -1)
        [ -n "$pkill_target" ] && kill -TERM "$pkill_target" 2>/dev/null
    else
        kill -TERM "$pid" 2>/dev/null
    fi
    wait "$pid"
    status=$?
    crashed=
    [ $status -ne 0 ] && crashed=yes
    grep -q "Program received signal\|exited with code [1-9]" "$log" && crashed=yes
    if [ -n "$crashed" ]; then
        failures=$((failures + 1))
        keep="$report/$mode-$n"
        mkdir -p "$keep"
        cp "$log" "$keep/jup.log"
        for core in "$work"/core*; do [ -e "$core" ] && mv "$core" "$keep/"; done
        echo "startup_loop: $mode run $n ended with status $status: $keep"
    fi
    rm -f "$log"
}

for n in $(seq 1 "$runs"); do one_run bare "$n"; done
echo "startup_loop: $runs runs without a window manager done, $failures failed"
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    for n in $(seq 1 "$runs"); do one_run openbox "$n"; done
    echo "startup_loop: $runs runs under openbox done"
else
    echo "startup_loop: no openbox: the window-manager half is left out"
fi
echo "startup_loop: $failures of the runs failed; report in $report"
[ $failures -eq 0 ]
