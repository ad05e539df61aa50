# Sourced by the checks that drive vek-host on a real X server: a folder of the check's own
# ($work), the host's process ($hostpid, set by the check) and Xvfb go when the check ends.
# x_session_start copies the host and the module into $work (so that the error log goes beside
# the executable there), makes $work/demo.fdb, starts Xvfb and points DISPLAY at it.
work=$(mktemp -d)
xvfb=""
hostpid=""
cleanup() {
    [ -n "$hostpid" ] && kill -KILL "$hostpid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; cat "$work/out" "$work/err" >&2 2>/dev/null; exit 1; }
# Waits up to a minute for a command to succeed: on a loaded machine, under the sanitizers, a
# box can take tens of seconds to come up.
await() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }

# The visible windows whose name matches a pattern.
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }

x_session_start() { # host, module, database tool
    cp "$1" "$2" "$work/" || fail "cannot copy the host"
    # The database tool is a helper, not code under test: no leak check at its exit.
    ASAN_OPTIONS=detect_leaks=0 "$3" "$work/demo.fdb" >/dev/null || fail "no demo database"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
    xvfb=$!
    await test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    export VEK_INI="$work/none.ini"
}

# The X window of the screen inside the host's main window (the first argument): a window of
# its own of the size the screen is designed for, 800 x 544. Its panel (719 wide) is centred in
# it: $panel_left is the panel's left edge in it.
screen_window() { # main window
    xwininfo -tree -id "$1" | awk '/ 800x544\+/ { print $1; exit }'
}
panel_left=$(( 800 / 2 - 719 / 2 ))

# A box is up: a window of the host's name smaller than its main window, which may itself not be
# mapped yet when the opening's box comes, or be named otherwise meanwhile.
boxes_up() {
    local window
    for window in $(windows '^vek-host$'); do
        eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
        [ "${WIDTH:-1000}" -lt 600 ] && return 0
    done
    return 1
}
