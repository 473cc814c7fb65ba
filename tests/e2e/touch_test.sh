#!/bin/sh
# Touch screens: two fingers do not zoom the page, one finger still scrolls
# it and reaches it. The fingers are GTK touch events that the harness feeds
# to the web view (Xvfb has no touch device). A control run with zoom allowed
# shows that the same pinch does zoom the engine, so the test can tell.
. "$(dirname "$0")/lib.sh"
begin_site_test
cat >"$site/page.html" <<'HTML'
<!doctype html><title>touch test</title>
<body style="margin:0;height:5000px;background:linear-gradient(#fff,#00f)">
<script>
let chain = Promise.resolve();
const report = (line) => { chain = chain.then(() => fetch('/report', {method: 'POST', body: line})); };
let most = 0;
addEventListener('touchstart', (e) => { most = Math.max(most, e.touches.length); }, {passive: true});
addEventListener("touchcancel", () => report("touchcancel"), {passive: true});
addEventListener('touchend', (e) => {
  if (e.touches.length) return;
  const fingers = most;
  most = 0;
  requestAnimationFrame(() => requestAnimationFrame(() =>
    report('touched fingers=' + fingers + ' scale=' + visualViewport.scale + ' scrolled=' + (scrollY > 0))));
}, {passive: true});
report('ready');
</script>
HTML
start_page_server

# touch_reports: how many gestures the page has reported.
touch_reports() {
    grep -c '^touched ' "$site/reports.txt"
}
has_touch_reports() {
    [ "$(touch_reports)" -ge "$1" ]
}

# run_case NAME HARNESS-OPTIONS: starts the program, pinches, then swipes;
# the page's two reports go to $e2e_work/touch-NAME.txt.
run_case() {
    : >"$site/reports.txt"
    "$harness" "$origin/page.html" --touch-on-signal $2 2>"$e2e_work/err.log" &
    app=$!
    e2e_pids="$e2e_pids $app"
    wait_report "the page" ready
    kill -USR2 "$app"
    wait_for "the page's pinch report" 60 has_touch_reports 1
    kill -WINCH "$app"
    wait_for "the page's swipe report" 60 has_touch_reports 2
    sed -n 's/^touched //p' "$site/reports.txt" >"$e2e_work/touch-$1.txt"
    close_and_expect_exit_zero "$app"
}

run_case control --zoom-on
scale=$(sed -n '1s/^fingers=2 scale=\([0-9.]*\) .*/\1/p' "$e2e_work/touch-control.txt")
[ -n "$scale" ] && awk -v s="$scale" 'BEGIN { exit !(s > 1.5) }' ||
    fail "control: the pinch did not zoom the engine ($(sed -n 1p "$e2e_work/touch-control.txt")), so the test shows nothing"

run_case zoom_off ""
printf '%s\n' "fingers=1 scale=1 scrolled=false" "fingers=1 scale=1 scrolled=true" >"$e2e_work/expected.txt"
diff -u "$e2e_work/expected.txt" "$e2e_work/touch-zoom_off.txt" >&2 ||
    fail "with zoom off, a pinch must reach the page as one finger and not zoom, and a swipe must still scroll"
echo PASS
