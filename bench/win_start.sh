#!/bin/sh
# win_start.sh [--windows DIR] [--rounds N] [--figures FILE]
# The Windows program's start under Wine, from exec to the moment it asks the
# web engine's runtime to create the environment (the stand-in runtime's
# record of its export being called), next to bench/minimal_win32.c (a
# window, then the same runtime library loaded and its export found) in the
# same run, in alternating rounds. Both run in one Wine prefix with the
# stand-in runtime installed as a stable runtime, with one wineserver and
# Wine's desktop process kept running, so neither pays for starting Wine's
# own services; the start of
# each process is what is measured. The stand-in holds the environment
# creation, so nothing runs after the moment measured.
# DIR is a built Windows tree (quelmira.exe and standin/ in it; default
# build/windows); it is only read. Prints the medians and the ratio; with
# --figures, appends "win_start.quelmira MS" / "win_start.minimal MS" lines.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
windows="$root/build/windows"
rounds=5
figures=
while [ $# -gt 0 ]; do
    case "$1" in
        --windows) windows=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --figures) figures=$2; shift 2 ;;
        *) echo "usage: $0 [--windows DIR] [--rounds N] [--figures FILE]" >&2; exit 2 ;;
    esac
done
windows=$(cd "$windows" && pwd)
exe="$windows/quelmira.exe"
standin="$windows/standin/EmbeddedBrowserWebView.dll"
[ -f "$exe" ] && [ -f "$standin" ] || { echo "win_start: build quelmira.exe and webview2_standin in $windows first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -d "$work/prefix" ]; then
        WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$work/prefix" wineserver -w >/dev/null 2>&1 || true
    fi
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

x86_64-w64-mingw32-gcc -O2 -mwindows -o "$work/minimal_win32.exe" "$root/bench/minimal_win32.c"

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX="$work/prefix" HOME="$work/home"
mkdir -p "$HOME"
# The prefix as the Wine tests have it: reporting Windows 10, the stand-in
# installed as a stable runtime.
wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
QUELMIRA_STANDIN_DLL="$standin" QUELMIRA_STANDIN_VARIANT=stable "$root/tests/win32/standin/setup-prefix.sh"
library='C:\Program Files (x86)\Microsoft\EdgeWebView\Application\143.0.3650.58\EBWebView\x64\EmbeddedBrowserWebView.dll'
# One wineserver for the whole run, and Wine's desktop process kept up by a
# window that stays open: that process ends a little after the last window
# closes, and whether a start found it running or had to wait for it decided
# a run more than either program did (the minimal program took 300 or
# 700-1000 ms by that alone).
wineserver -w
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
wine notepad >/dev/null 2>&1 &
for _ in $(seq 300); do
    xdotool search --name Notepad >/dev/null 2>&1 && break
    sleep 0.1
done

winpath() { echo "Z:$1" | tr / '\\'; }
export QUELMIRA_STANDIN_HOLD=environment

# measure NAME: starts the contender, prints milliseconds from exec until
# its line appears, then ends it and waits for it to go.
measure() {
    marker="$work/marker-$1.txt"
    rm -f "$marker"
    case "$1" in
        quelmira)
            set -- env QUELMIRA_STANDIN_LOG="$(winpath "$marker")" wine "$exe"
            needle=CreateWebViewEnvironmentWithOptionsInternal ;;
        minimal)
            set -- wine "$work/minimal_win32.exe" "$library" "$(winpath "$marker")"
            needle=ready ;;
    esac
    python3 - "$marker" "$needle" "$@" <<'PY'
import os, subprocess, sys, time
marker, needle, command = sys.argv[1], sys.argv[2], sys.argv[3:]
t0 = time.monotonic()
process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
elapsed = None
while time.monotonic() - t0 < 120:
    try:
        with open(marker, encoding="utf-8", errors="replace") as f:
            if needle in f.read():
                elapsed = (time.monotonic() - t0) * 1000
                break
    except FileNotFoundError:
        pass
    if process.poll() is not None:
        break
    time.sleep(0.002)
process.terminate()
try:
    process.wait(30)
except subprocess.TimeoutExpired:
    process.kill()
    process.wait()
if elapsed is None:
    sys.exit("the program ended or timed out before the moment measured")
print(f"{elapsed:.0f}")
PY
}

# One unmeasured start each: the system's file cache and Wine's own
# per-program set-up.
measure quelmira >/dev/null
measure minimal >/dev/null
order="quelmira minimal"
: >"$work/figures"
for _ in $(seq "$rounds"); do
    for c in $order; do
        echo "win_start.$c $(measure "$c")" >>"$work/figures"
    done
    order=$(echo "$order" | awk '{print $2, $1}')
done
[ -n "$figures" ] && cat "$work/figures" >>"$figures"
med() { awk -v k="$1" '$1 == k {print $2}' "$work/figures" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
q=$(med win_start.quelmira)
m=$(med win_start.minimal)
echo "Windows start to environment creation under Wine, median of $rounds: quelmira.exe $q ms, minimal Win32 program $m ms"
awk -v q="$q" -v m="$m" 'BEGIN { printf "ratio: %.2f\n", q / m }'
