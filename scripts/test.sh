#!/bin/sh
# Installs what is missing, builds both targets and runs every test:
# native unit tests, end-to-end tests and the .deb/.rpm package tests of the
# Linux build, then the Windows tests and the setup tests under Wine. Exits
# non-zero when anything fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" = 0 ]; then "$root/scripts/install-deps.sh"; fi
"$root/scripts/build.sh" all

# Tests that open windows each start their own Xvfb and Wine prefix, so two
# can run side by side even on a small machine.
jobs=${QUELMIRA_TEST_JOBS:-2}
status=0
QUELMIRA_WINDOWS_EXE="$root/build/windows/quelmira.exe"
export QUELMIRA_WINDOWS_EXE
(cd "$root/build/linux" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$root/build/windows" && ctest --output-on-failure -j "$jobs") || status=1
if [ "$status" = 0 ]; then echo "All tests passed."; else echo "Some tests failed." >&2; fi
exit "$status"
