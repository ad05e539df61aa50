# Sourced by the checks that drive vek-host on a real X server. Needs $work (a folder of the
# check's own), fail and await defined by the check, and the host, the module and the database
# tool as arguments of x_session_start. Copies the host and the module into $work (so that the
# error log goes beside the executable there), makes $work/demo.fdb, starts Xvfb and points
# DISPLAY at it; the check's cleanup stops it ($xvfb).
xvfb=""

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
