#!/bin/sh
# What a page sends that the shell must survive and still answer correctly,
# on the real engine:
# - a body far over the limit, sent over the ipc scheme: a 500 with the
#   limit's text, which rejects the call; a web message over the limit: the
#   parser's console error; the shell answers the next call as before;
# - a header name that fetch() refuses: the call falls back to a web message
#   and is refused by the permission table like any other;
# - calls from an iframe over web messages: answered in the iframe, and an
#   iframe cannot settle the top document's callbacks;
# - requests with a wrong invoke key get no answer (what the page then sees
#   is reported, not required) and leave the shell working.
. "$(dirname "$0")/lib.sh"
begin_site_test

common='
<script>
let chain = Promise.resolve();
const report = (line) => { chain = chain.then(() => fetch("/report", {method: "POST", body: line})); return chain; };
const bridge = window.__QUELMIRA_BRIDGE__;
const outcome = (tag, promise) => promise.then(
  (value) => report(tag + "|resolved|" + JSON.stringify(value)),
  (error) => report(tag + "|rejected|" + (typeof error === "string" ? error : String(error))));
// The parser complaints the port writes to the console reach the test.
const consoleError = console.error.bind(console);
console.error = (...args) => { report(TAG + "|console.error|" + args.join(" ")); consoleError(...args); };
</script>'

cat >"$site/top.html" <<HTML
<!doctype html><title>hostile top</title>
<script>const TAG = "top";</script>$common
<script>
(async () => {
  await outcome("top|huge body", bridge.invoke("plugin:window|set_title", new Uint8Array(16 * 1024 * 1024)));
  await outcome("top|odd header", bridge.invoke("plugin:window|set_title", {}, {headers: {"a b": "1"}}));
  // A request with a wrong key, straight to the scheme: no answer comes.
  const wrongKey = fetch("ipc://localhost/plugin%3Awindow%7Cset_title", {method: "POST", body: "{}", headers: {
    "Content-Type": "application/json", "Quelmira-Invoke-Key": "x".repeat(20),
    "Quelmira-Callback": "1", "Quelmira-Error": "2"}}).then((r) => "answered " + r.status, (e) => "failed: " + e);
  const waited = new Promise((resolve) => setTimeout(() => resolve("no answer after 3 s"), 3000));
  await report("top|wrong key|" + await Promise.race([wrongKey, waited]));
  await outcome("top|after all that", bridge.invoke("plugin:window|set_title", {}));
  location.href = "/fallback.html";
})();
</script>
HTML

# connect-src keeps fetch() away from the ipc scheme: every call of this
# page and of its iframe goes over web messages.
cat >"$site/fallback.html" <<HTML
<!doctype html><meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<title>hostile fallback</title>
<script>const TAG = "fallback";</script>$common
<script>
// A callback of the top document that nothing may run but its own call.
window.topCallback = bridge.transformCallback((value) => report("fallback|top callback ran|" + JSON.stringify(value)));
window.addEventListener("message", async (event) => {
  if (event.data !== "iframe done") return;
  await outcome("fallback|own call", bridge.invoke("plugin:window|set_title", {}));
  // A message over the limit: the parser's complaint, and no answer.
  window.ipc.postMessage(JSON.stringify({cmd: "x", callback: 1, error: 2, payload: "y".repeat(8 * 1024 * 1024)}));
  await outcome("fallback|after the huge message", bridge.invoke("plugin:window|set_title", {}));
  await report("fallback|done");
});
</script>
<iframe src="/frame.html"></iframe>
HTML

cat >"$site/frame.html" <<HTML
<!doctype html><meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<title>frame</title>
<script>const TAG = "frame";</script>$common
<script>
(async () => {
  // Posts a call naming the top document's callback: its answer must come
  // back here, where no such callback exists, and never run the top's.
  const id = parent.topCallback;
  await outcome("frame|own call", bridge.invoke("plugin:window|set_title", {}));
  bridge.postMessage({cmd: "plugin:window|set_title", callback: id, error: id, payload: {}, options: {}});
  await outcome("frame|second call", bridge.invoke("plugin:window|set_title", {}));
  parent.postMessage("iframe done", "*");
})();
</script>
HTML
start_page_server

"$harness" "$origin/top.html" 2>"$e2e_work/err.log" &
app=$!
e2e_pids="$e2e_pids $app"
wait_for "the fallback page's report" 120 grep -q '^fallback|done$' "$site/reports.txt"

refused='rejected|Command plugin:window|set_title not allowed by ACL'
expect_report "top|huge body|rejected|request body is larger than the 4 MiB limit"
expect_report "top|odd header|$refused"
expect_report "top|after all that|$refused"
expect_report "frame|own call|$refused"
expect_report "frame|second call|$refused"
expect_report "fallback|own call|$refused"
expect_report "fallback|console.error|web message is larger than the 4 MiB limit"
expect_report "fallback|after the huge message|$refused"
if grep -q 'top callback ran' "$site/reports.txt"; then
    fail "an iframe's answer ran a callback of the top document: $(cat "$site/reports.txt")"
fi
echo "what a page sees for a request with a wrong key: $(grep '^top|wrong key|' "$site/reports.txt")"
close_and_expect_exit_zero "$app"
echo PASS
