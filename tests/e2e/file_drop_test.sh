#!/bin/sh
# File drops never reach the page: a file dragged from another program onto
# the clinic page raises no HTML drag event there. As a control, the same
# drag with the interception switched off (dragDropEnabled false) does reach
# the page, which shows that the drag itself happened.
. "$(dirname "$0")/lib.sh"
begin_site_test
echo "patient data" >"$e2e_work/secret.txt"
cat >"$site/page.html" <<'HTML'
<!doctype html><title>drop test</title>
<body style="margin:0;height:100vh">
<script>
// Reports go out one after another, so the server sees them in event order.
let chain = Promise.resolve();
const report = (line) => { chain = chain.then(() => fetch('/report', {method: 'POST', body: line})); };
const seen = {};
for (const type of ['dragenter', 'dragover', 'drop', 'mousemove']) {
  document.addEventListener(type, (e) => {
    e.preventDefault();
    if (!seen[type]) { seen[type] = true; report('page saw ' + type); }
  });
}
report('ready');
</script>
HTML
start_page_server

"$QUELMIRA_DRAG_SOURCE" "$e2e_work/secret.txt" &
e2e_pids="$e2e_pids $!"
wait_for "the drag source" 60 find_window "drag source"

# drag_file: presses on the source, moves in steps onto the Quelmira window
# and releases there, then moves the pointer once more. The page sees no
# mouse move while the drag lasts, so its first one comes after the drop
# has been handled: waiting for it replaces waiting for a fixed time.
drag_file() {
    xdotool mousemove --sync 1500 200 mousedown 1
    for x in 1450 1300 1100 900 700 600 500; do xdotool mousemove --sync "$x" 300; sleep 0.1; done
    xdotool mouseup 1
    for _ in $(seq 100); do
        xdotool mousemove --sync 400 400 mousemove --sync 410 410
        grep -qx 'page saw mousemove' "$site/reports.txt" && return 0
        sleep 0.3
    done
    fail "the page saw no mouse move after the drag"
}

run_case() {
    : >"$site/reports.txt"
    "$harness" "$origin/page.html" $1 2>"$e2e_work/err.log" &
    app=$!
    e2e_pids="$e2e_pids $app"
    wait_for "the page" 120 grep -qx ready "$site/reports.txt"
    drag_file
    cp "$site/reports.txt" "$e2e_work/reports-$2.txt"
    close_and_expect_exit_zero "$app"
}

run_case --engine-drops control
grep -qx 'page saw drop' "$e2e_work/reports-control.txt" \
    || fail "control: the drag never reached the engine, so the test shows nothing: $(cat "$e2e_work/reports-control.txt")"

run_case "" intercepted
if grep -qE '^page saw (dragenter|dragover|drop)$' "$e2e_work/reports-intercepted.txt"; then
    fail "the page received drag events: $(cat "$e2e_work/reports-intercepted.txt")"
fi
echo PASS
