#!/bin/sh
# --version and --help answer on standard output and exit 0 before any
# window system is needed: they run without a display.
program=$1
. "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY || true

"$program" --version >"$e2e_work/out" 2>"$e2e_work/err" || fail "--version exit status $?"
grep -qx 'Quelmira [0-9]*\.[0-9]*\.[0-9]*' "$e2e_work/out" || fail "--version printed: $(cat "$e2e_work/out")"
[ ! -s "$e2e_work/err" ] || fail "--version wrote to standard error: $(cat "$e2e_work/err")"

for option in --help -h; do
    "$program" "$option" >"$e2e_work/out" 2>"$e2e_work/err" || fail "$option exit status $?"
    grep -q '^Usage: .*quelmira \[--version | --help\]$' "$e2e_work/out" || fail "$option printed: $(cat "$e2e_work/out")"
done

# Without either option the program needs a display and says so.
status=0
"$program" --something-else >"$e2e_work/out" 2>"$e2e_work/err" || status=$?
[ "$status" != 0 ] || fail "started without a display"
echo PASS
