#!/bin/sh
# run-headless.sh PROGRAM SCREENSHOT [SECONDS]
# Starts PROGRAM on its own Xvfb display, waits for its "Quelmira" window,
# lets it draw for SECONDS (default 5), saves a screenshot, then closes the
# window with WM_DELETE_WINDOW and reports the program's exit status.
set -eu
program=$1
shot=$2
seconds=${3:-5}

work=$(mktemp -d)
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

"$program" &
app_pid=$!

window=""
for _ in $(seq 600); do
    # xdotool's name search ignores case and GTK's hidden leader window is
    # named "quelmira": take the window whose title is exactly "Quelmira".
    for candidate in $(xdotool search --name '^Quelmira$' 2>/dev/null || true); do
        if xprop -id "$candidate" WM_NAME 2>/dev/null | grep -q '= "Quelmira"$'; then window=$candidate; fi
    done
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "quelmira ended before showing its window" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no Quelmira window appeared" >&2; exit 1; }

sleep "$seconds"
mkdir -p "$(dirname "$shot")"
import -window root "$shot"
echo "screenshot: $shot"

# Close it as a window manager does: a WM_DELETE_WINDOW client message.
"${QUELMIRA_X11_CLOSE:-$(dirname "$program")/x11_close}" "$window"
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "quelmira exited with status $status"
exit "$status"
