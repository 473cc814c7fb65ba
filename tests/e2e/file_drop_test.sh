#!/bin/sh
# File drops never reach the page: a file dragged from another program onto
# the clinic page raises no HTML drag event there. As a control, the same
# drag with the interception switched off (dragDropEnabled false) does reach
# the page, which shows that the drag itself happened.
#
# The shell's own drag events are checked too. The product lets no page
# listen to them, so the harness grants the listen command to the test site
# (--pages-may-listen) and the page reports every shell event it hears: a
# dropped file gives drag-enter with the path, drag-over without paths, then
# drag-drop with the path and no drag-leave; a drag cancelled with Escape
# ends in drag-leave instead; a drag of text raises nothing at all.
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
// Where the shell lets this page listen, every shell drag event is reported.
const bridge = window.__QUELMIRA_BRIDGE__;
const names = ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'];
Promise.all(names.map((name) => bridge.invoke('plugin:event|listen', {
  event: 'quelmira://' + name,
  target: {kind: 'Any'},
  handler: bridge.transformCallback((e) => report('shell ' + e.event + ' ' + JSON.stringify(e.payload)))
}))).then(() => report('listening'), (error) => report('not listening: ' + error))
  .then(() => report('ready'));
</script>
HTML
start_page_server

# drag SOURCE-ARGS ENDING: starts a drag source, presses on it, moves in steps
# onto the Quelmira window and ends the drag there (ENDING: "drop" releases
# the button, "escape" cancels first), then moves the pointer once more. The
# page sees no mouse move while the drag lasts, so its first one comes after
# the drag has been handled: waiting for it replaces waiting for a fixed time.
drag() {
    "$QUELMIRA_DRAG_SOURCE" $1 &
    source_pid=$!
    e2e_pids="$e2e_pids $source_pid"
    wait_for "the drag source" 60 find_window "drag source"
    xdotool mousemove --sync 1500 200 mousedown 1
    for x in 1450 1300 1100 900 700 600 500; do xdotool mousemove --sync "$x" 300; sleep 0.1; done
    if [ "$2" = escape ]; then xdotool key Escape; sleep 0.2; fi
    xdotool mouseup 1
    for _ in $(seq 100); do
        xdotool mousemove --sync 400 400 mousemove --sync 410 410
        grep -qx 'page saw mousemove' "$site/reports.txt" && break
        sleep 0.3
    done
    grep -qx 'page saw mousemove' "$site/reports.txt" || fail "the page saw no mouse move after the drag"
    kill "$source_pid" 2>/dev/null || true
    wait "$source_pid" 2>/dev/null || true
}

# run_case NAME HARNESS-OPTIONS SOURCE-ARGS ENDING
run_case() {
    : >"$site/reports.txt"
    "$harness" "$origin/page.html" $2 2>"$e2e_work/err.log" &
    app=$!
    e2e_pids="$e2e_pids $app"
    wait_for "the page" 120 grep -qx ready "$site/reports.txt"
    drag "$3" "$4"
    cp "$site/reports.txt" "$e2e_work/reports-$1.txt"
    close_and_expect_exit_zero "$app"
}

# The shell events of a case, one per line, with every drag-over folded
# into one "over" line per run (their number depends on the pointer).
shell_events() {
    sed -n 's/^shell quelmira:\/\///p' "$e2e_work/reports-$1.txt" |
        sed 's/^drag-over {"position":{"x":[0-9.e+-]*,"y":[0-9.e+-]*}}$/over/' | uniq
}

page_saw_drag_events() {
    grep -qE '^page saw (dragenter|dragover|drop)$' "$e2e_work/reports-$1.txt"
}

run_case control --engine-drops "$e2e_work/secret.txt" drop
grep -qx 'page saw drop' "$e2e_work/reports-control.txt" \
    || fail "control: the drag never reached the engine, so the test shows nothing: $(cat "$e2e_work/reports-control.txt")"

run_case intercepted "" "$e2e_work/secret.txt" drop
page_saw_drag_events intercepted && fail "the page received drag events: $(cat "$e2e_work/reports-intercepted.txt")"

path_json=$(printf '%s' "$e2e_work/secret.txt" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')
position='"position":{"x":[0-9.e+-]*,"y":[0-9.e+-]*}'

run_case dropped --pages-may-listen "$e2e_work/secret.txt" drop
grep -qx listening "$e2e_work/reports-dropped.txt" || fail "the page could not listen: $(cat "$e2e_work/reports-dropped.txt")"
page_saw_drag_events dropped && fail "the page received drag events: $(cat "$e2e_work/reports-dropped.txt")"
shell_events dropped >"$e2e_work/events-dropped.txt"
printf '%s\n' "drag-enter {\"paths\":\[$path_json\],$position}" over "drag-drop {\"paths\":\[$path_json\],$position}" \
    >"$e2e_work/expected-dropped.txt"
[ "$(wc -l <"$e2e_work/events-dropped.txt")" = 3 ] &&
    paste -d '\n' "$e2e_work/expected-dropped.txt" "$e2e_work/events-dropped.txt" |
    while read -r pattern && read -r line; do echo "$line" | grep -qx "$pattern" || exit 1; done ||
    fail "shell events of a drop: expected enter, over..., drop; got:
$(shell_events dropped)"

echo "shell events of a drop:"; sed 's/^/  /' "$e2e_work/events-dropped.txt"

run_case cancelled --pages-may-listen "$e2e_work/secret.txt" escape
shell_events cancelled >"$e2e_work/events-cancelled.txt"
[ "$(wc -l <"$e2e_work/events-cancelled.txt")" = 3 ] &&
    head -n 1 "$e2e_work/events-cancelled.txt" | grep -qx "drag-enter {\"paths\":\[$path_json\],$position}" &&
    sed -n 2p "$e2e_work/events-cancelled.txt" | grep -qx over &&
    sed -n 3p "$e2e_work/events-cancelled.txt" | grep -qx 'drag-leave null' ||
    fail "shell events of a cancelled drag: expected enter, over..., leave; got:
$(shell_events cancelled)"

echo "shell events of a cancelled drag:"; sed 's/^/  /' "$e2e_work/events-cancelled.txt"

run_case text --pages-may-listen "--text some-words" drop
[ -z "$(shell_events text)" ] || fail "a drag of text raised shell events:
$(shell_events text)"
page_saw_drag_events text && fail "the page received drag events for text: $(cat "$e2e_work/reports-text.txt")"
echo PASS
