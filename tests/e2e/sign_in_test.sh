#!/bin/sh
# HTTP sign-in and untrusted certificates get native dialogs instead of a
# blank page: a page behind basic authentication asks through our sign-in
# dialog and loads once the user signs in; a site with a self-signed
# certificate is not opened, our certificate dialog says why and the retry
# page stands in for it.
. "$(dirname "$0")/lib.sh"
begin_site_test
mkdir -p "$site/private"
cat >"$site/private/page.html" <<'HTML'
<!doctype html><title>private</title>
<script>fetch('/report', {method: 'POST', body: 'signed in'});</script>
HTML
start_page_server 0 --basic-auth klinik:rahasia
start_app "$origin/private/page.html"
# sign_in: fills in the dialog and sends it. On a loaded machine keys can
# reach the dialog before its field has the focus; a wrong password only
# brings the dialog back, so the test signs in again then.
sign_in() {
    wait_for "the sign-in dialog" 120 find_window "Sign in"
    dialog=$(find_window "Sign in")
    xdotool windowfocus --sync "$dialog"
    wait_for "the dialog to take keys" 30 sh -c "xdotool getwindowfocus | grep -qx $dialog"
    xdotool key ctrl+a type --delay 20 klinik
    xdotool key Tab ctrl+a type --delay 20 rahasia
    xdotool key Return
    wait_for "the dialog to close" 30 sh -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable"
}
signed_in_or_asked_again() {
    grep -qxF "signed in" "$site/reports.txt" 2>/dev/null || find_window "Sign in" >/dev/null
}
for attempt in 1 2 3; do
    sign_in
    wait_for "the private page or a new question" 60 signed_in_or_asked_again
    grep -qxF "signed in" "$site/reports.txt" 2>/dev/null && break
done
wait_report "the private page" "signed in"
close_and_expect_exit_zero "$app"
kill "$server_pid"

# A self-signed certificate: never accepted.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$e2e_work/key.pem" -out "$e2e_work/cert.pem" 2>/dev/null
: >"$site/reports.txt"
cat >"$site/page.html" <<'HTML'
<!doctype html><title>clinic</title>
<script>fetch('/report', {method: 'POST', body: 'insecure page loaded'});</script>
HTML
start_page_server 0 --tls "$e2e_work/cert.pem" "$e2e_work/key.pem"
secure_origin=$(echo "$origin" | sed 's/^http:/https:/')
start_app "$secure_origin/page.html"
wait_for "the certificate dialog" 120 find_window "Connection not secure"
grep -q "cannot reach $secure_origin/page.html" "$e2e_work/err.log" || fail "no failure reported: $(cat "$e2e_work/err.log")"
dialog=$(find_window "Connection not secure")
xdotool windowfocus --sync "$dialog" key Escape
wait_for "the dialog to close" 30 sh -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable"
# A retry later the dialog is not shown again for the same address.
wait_for "a retry" 60 sh -c "[ \$(grep -c 'cannot reach' '$e2e_work/err.log') -ge 2 ]"
find_window "Connection not secure" >/dev/null && fail "the certificate dialog came back on a retry"
[ ! -s "$site/reports.txt" ] || fail "the page behind the bad certificate loaded"
close_and_expect_exit_zero "$app"
echo PASS
