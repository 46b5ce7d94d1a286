# Sourced by the checks that need a real X server. `start_xvfb WxHxD` starts Xvfb on a display
# number it picks itself and tells through a pipe, so two checks started at the same moment
# never share a display; it sets `xvfb_pid` and exports DISPLAY. Needs `$work` (a private
# folder) and a `fail` function from the script that sources it.
start_xvfb() {
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    number=
    read -r number < "$work/display" || true
    [ -n "$number" ] || fail "Xvfb did not start"
    export DISPLAY=":$number"
}
