#!/bin/sh
# The desktop's dark preference. First from GTK's settings in the user's
# home (no desktop portal answers): the page's prefers-color-scheme is dark
# and GTK draws the program's own widgets dark (seen on our permission
# prompt, since no window manager draws a title bar here). Then from a desktop portal on a private
# session bus, which beats GTK's settings and whose change while the program
# runs reaches the page.
. "$(dirname "$0")/lib.sh"
begin_site_test
mkdir -p "$HOME/.config/gtk-3.0"
printf '[Settings]\ngtk-application-prefer-dark-theme=1\n' >"$HOME/.config/gtk-3.0/settings.ini"
cat >"$site/page.html" <<'HTML'
<!doctype html><title>theme test</title>
<script>
let chain = Promise.resolve();
const report = (line) => { chain = chain.then(() => fetch('/report', {method: 'POST', body: line})); };
const query = matchMedia('(prefers-color-scheme: dark)');
report('dark ' + query.matches);
query.addEventListener('change', () => report('changed to dark ' + query.matches));
document.addEventListener('click', () => Notification.requestPermission());
</script>
HTML
start_page_server
start_app "$origin/page.html"
wait_for "the page" 120 grep -q '^dark ' "$site/reports.txt"
expect_report "dark true"
window=$(find_window Quelmira)
click "$window" 300 300
wait_for "the permission prompt" 60 find_window "Permission request"
prompt=$(find_window "Permission request")
# GTK's dark variant paints the dialog nearly black, the light one nearly
# white.
level=""
prompt_is_dark() {
    level=$(brightness "$prompt" 100x40+0+0) && [ -n "$level" ] && awk -v l="$level" 'BEGIN { exit !(l < 0.35) }'
}
wait_for "a dark prompt" 60 prompt_is_dark
xdotool windowfocus --sync "$prompt" key Escape
close_and_expect_exit_zero "$app"

# The portal says dark while GTK's settings say light; then the desktop
# switches to light.
printf '[Settings]\ngtk-application-prefer-dark-theme=0\n' >"$HOME/.config/gtk-3.0/settings.ini"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$e2e_work/bus" --print-address=3 \
    3>"$e2e_work/bus-address" &
e2e_pids="$e2e_pids $!"
wait_for "the session bus" 30 test -s "$e2e_work/bus-address"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$e2e_work/bus-address")
export DBUS_SESSION_BUS_ADDRESS
"$QUELMIRA_FAKE_PORTAL" 1 "$e2e_work/portal-ready" &
portal=$!
e2e_pids="$e2e_pids $portal"
wait_for "the portal" 30 test -s "$e2e_work/portal-ready"

: >"$site/reports.txt"
start_app "$origin/page.html"
# The portal's first answer may come before or after the page's first
# look; either way the page ends up dark.
wait_for "a dark page from the portal" 120 grep -qE '^(dark true|changed to dark true)$' "$site/reports.txt"
kill -USR1 "$portal"
wait_report "the switch to light" "changed to dark false"
close_and_expect_exit_zero "$app"
echo PASS
