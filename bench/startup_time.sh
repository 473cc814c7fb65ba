#!/bin/sh
# startup_time.sh BUILD-FOLDER [RUNS]
# How long the Linux program takes from exec to its mapped window, next to a
# bare GTK window (the e2e drag source) started the same way in the same run,
# so the figure is a ratio that survives a noisy machine. Each run closes the
# window as a window manager does and waits for the exit.
set -eu
build=$(cd "$1" && pwd)
runs=${2:-5}
. "$(cd "$(dirname "$0")/../tests/e2e" && pwd)/lib.sh"
start_xvfb
use_private_home

now_ms() { date +%s%3N; }

# time_to_window TITLE COMMAND...: prints milliseconds until a window titled
# TITLE is viewable.
time_to_window() {
    title=$1
    shift
    t0=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    e2e_pids="$e2e_pids $pid"
    wait_for "$title" 120 window_viewable "$title"
    t1=$(now_ms)
    echo $((t1 - t0))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

window_viewable() {
    w=$(find_window "$1") && xwininfo -id "$w" | grep -q IsViewable
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: >"$e2e_work/shell"
: >"$e2e_work/base"
for _ in $(seq "$runs"); do
    time_to_window "drag source" "$build/drag_source" /dev/null >>"$e2e_work/base"
    time_to_window Quelmira "$build/quelmira" >>"$e2e_work/shell"
done
base=$(median <"$e2e_work/base")
shell=$(median <"$e2e_work/shell")
echo "median time to a mapped window over $runs runs: quelmira ${shell} ms, bare GTK window ${base} ms"
awk -v s="$shell" -v b="$base" 'BEGIN { printf "ratio quelmira / bare GTK window: %.2f\n", s / b }'
