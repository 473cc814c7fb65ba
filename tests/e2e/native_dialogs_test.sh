#!/bin/sh
# What WebView2 does by itself, done with native dialogs: a notification
# permission request shows our prompt and its answer reaches the page (Allow
# once, Block once); downloads land in the download folder under a new name,
# never over an existing file; window.print() opens the print dialog.
. "$(dirname "$0")/lib.sh"
begin_site_test
echo "rekap pasien" >"$site/rekap.txt"
cat >"$site/page.html" <<'HTML'
<!doctype html><title>dialogs test</title>
<body style="margin:0;height:100vh">
<script>
let chain = Promise.resolve();
const report = (line) => { chain = chain.then(() => fetch('/report', {method: 'POST', body: line})); };
const download = () => {
  const a = document.createElement('a');
  a.href = '/rekap.txt';
  a.download = 'rekap.txt';
  document.body.appendChild(a);
  a.click();
};
const steps = [
  async () => report('permission ' + await Notification.requestPermission()),
  () => { download(); report('downloaded one'); },
  () => { download(); report('downloaded two'); },
  // window.print() holds the page until the dialog closes: the report
  // goes out first.
  () => { report('printing'); chain = chain.then(() => { window.print(); }); report('print returned'); },
];
let step = 0;
// The download link's own click bubbles up here too; only the user's count.
document.addEventListener('click', (e) => { if (e.isTrusted && step < steps.length) steps[step++](); });
report('ready ' + Notification.permission);
</script>
HTML
mkdir -p "$HOME/Downloads"
echo "older file" >"$HOME/Downloads/rekap.txt"
start_page_server
start_app "$origin/page.html"
wait_report "the page" "ready default"
window=$(find_window Quelmira)

# answer_prompt KEY: waits for our prompt and presses KEY in it.
answer_prompt() {
    wait_for "the permission prompt" 60 find_window "Permission request"
    prompt=$(find_window "Permission request")
    xdotool windowfocus --sync "$prompt" key "$1"
    wait_for "the prompt to close" 30 sh -c "! xwininfo -id $prompt 2>/dev/null | grep -q IsViewable"
}

click "$window" 300 300
answer_prompt alt+a
wait_report "the page to be allowed" "permission granted"

# Two downloads of the same name: neither replaces the older file.
click "$window" 300 300
wait_for "the first download" 60 test -s "$HOME/Downloads/rekap (1).txt"
click "$window" 300 300
wait_for "the second download" 60 test -s "$HOME/Downloads/rekap (2).txt"
[ "$(cat "$HOME/Downloads/rekap.txt")" = "older file" ] || fail "an existing file was overwritten"
for copy in "rekap (1).txt" "rekap (2).txt"; do
    [ "$(cat "$HOME/Downloads/$copy")" = "rekap pasien" ] || fail "$copy: $(cat "$HOME/Downloads/$copy")"
done

# window.print(): GTK's print dialog; cancelling it lets the page go on.
click "$window" 300 300
wait_report "the page to print" "printing"
wait_for "the print dialog" 60 find_window Print
dialog=$(find_window Print)
xdotool windowfocus --sync "$dialog" key Escape
wait_report "window.print() to return" "print returned" 60
close_and_expect_exit_zero "$app"

# A new run asks again, and Block refuses.
: >"$site/reports.txt"
start_app "$origin/page.html"
wait_report "the page again" "ready default"
window=$(find_window Quelmira)
click "$window" 300 300
answer_prompt alt+b
wait_report "the page to be refused" "permission denied"
close_and_expect_exit_zero "$app"
echo PASS
