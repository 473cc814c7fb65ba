#!/bin/sh
# The Linux program under Xvfb: its window's title, size, minimum-size
# hints, window class and icons as the X server sees them, the desktop entry
# (when the tree has one), closing it the way a window manager does
# (WM_DELETE_WINDOW), exit status 0, and the profile folder it creates.
program=$1
. "$(dirname "$0")/lib.sh"

start_xvfb
use_private_home

# Arguments other than --version and --help change nothing.
"$program" --fullscreen --url=https://elsewhere.example/ >"$e2e_work/out.log" 2>"$e2e_work/err.log" &
app=$!
e2e_pids="$e2e_pids $app"

wait_for "the Quelmira window" 120 find_window Quelmira
window=$(find_window Quelmira) || fail "the window went away"

# Title.
xprop -id "$window" WM_NAME | grep -q '= "Quelmira"' || fail "title: $(xprop -id "$window" WM_NAME)"

# Size: 1280 x 820 logical pixels at scale 1 (the window is mapped once it
# has its size).
wait_for "the window to be mapped at 1280x820" 60 sh -c \
    "xwininfo -id $window | grep -q 'Map State: IsViewable' && xwininfo -id $window | grep -q 'Width: 1280' && xwininfo -id $window | grep -q 'Height: 820'"

# Minimum size hints.
hints=$(xprop -id "$window" WM_NORMAL_HINTS) || fail "no size hints"
echo "$hints" | grep -q 'program specified minimum size: 380 by 600' || fail "minimum size hints: $hints"

# The application id and window class that the desktop entry names, so
# docks show the program's icon; and every size of the icon on the window.
wm_class=$(xprop -id "$window" WM_CLASS) || fail "no window class"
[ "$wm_class" = 'WM_CLASS(STRING) = "id.quelmira.klinik", "Quelmira"' ] || fail "window class: $wm_class"
# (GDK leaves images over 128 pixels out of the X property; the desktop takes
# larger ones from the installed icon theme.)
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
for size in 16 24 32 48 64 128; do
    echo "$icons" | grep -q "Icon ($size x $size)" || fail "no $size-pixel icon among: $icons"
done
entry="$QUELMIRA_SOURCE_DIR/packaging/linux/id.quelmira.klinik.desktop"
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    grep -qx 'StartupWMClass=Quelmira' "$entry" || fail "the desktop entry names another window class"
fi

# The profile folder exists (data and cache).
[ -d "$HOME/.local/share/id.quelmira.klinik" ] || fail "profile data folder missing"
[ -d "$HOME/.cache/id.quelmira.klinik" ] || fail "profile cache folder missing"

# Close as a window manager does.
"$QUELMIRA_X11_CLOSE" "$window" || fail "could not ask the window to close"
wait_exit "$app" 60
[ "$exit_status" = 0 ] || fail "exit status $exit_status (stderr: $(cat "$e2e_work/err.log"))"
# Nothing was written to the terminal on standard output.
[ ! -s "$e2e_work/out.log" ] || fail "wrote to standard output: $(cat "$e2e_work/out.log")"
echo "PASS"
