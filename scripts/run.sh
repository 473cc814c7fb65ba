#!/bin/sh
# Installs what is missing, builds the Linux program and runs it. With no
# display, it runs under Xvfb for a few seconds, saves a screenshot under
# build/, prints its path and closes the program the way a window manager does.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" = 0 ]; then "$root/scripts/install-deps.sh"; fi
"$root/scripts/build.sh" linux
program="$root/build/linux/quelmira"

if [ -n "${DISPLAY:-}" ]; then
    exec "$program"
fi

exec "$root/scripts/run-headless.sh" "$program" "$root/build/screenshot.png"
