#!/bin/sh
# The page bridge on the real engine. A page of the (stand-in) clinic site
# calls shell commands through the bridge object, first over the ipc custom
# scheme and then, in a page whose content security policy blocks that
# scheme, over the web-message fallback; every command is refused with the
# permission table's text, and the window keeps its title.
. "$(dirname "$0")/lib.sh"
begin_site_test

probe_script='
<script>
async function report(line) { await fetch("/report", {method: "POST", body: line}); }
async function call(tag, cmd, args, options) {
  try {
    const value = await window.__QUELMIRA_BRIDGE__.invoke(cmd, args, options);
    await report(tag + "|" + cmd + "|resolved|" + JSON.stringify(value));
  } catch (e) {
    await report(tag + "|" + cmd + "|rejected|" + (typeof e === "string" ? e : JSON.stringify(e)));
  }
}
async function run(tag) {
  await report(tag + "|bridge|" + typeof window.__QUELMIRA_BRIDGE__.invoke);
  // Whether this page can reach the ipc scheme with fetch() at all.
  let reachable = true;
  try { await fetch("ipc://localhost/probe", {method: "OPTIONS"}); } catch (e) { reachable = false; }
  await report(tag + "|ipc scheme reachable|" + reachable);
  await call(tag, "plugin:window|set_title", {title: "changed by page"});
  await call(tag, "plugin:event|listen", {event: "quelmira://close-requested", target: {kind: "Any"}, handler: 1});
  await call(tag, "plugin:nothing|x", {});
  await call(tag, "do_something", {});
  await call(tag, "plugin:quelmira-channels|fetch", null);
  await report(tag + "|done");
}
</script>'

cat >"$site/custom.html" <<HTML
<!doctype html><title>bridge test</title>$probe_script
<script>run("custom").then(() => { location.href = "/fallback.html"; });</script>
HTML
# connect-src keeps fetch() away from the ipc scheme: the transport's first
# call fails and the page falls back to web messages.
cat >"$site/fallback.html" <<HTML
<!doctype html><meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<title>bridge fallback test</title>$probe_script
<script>run("fallback");</script>
HTML

start_page_server

"$harness" "$origin/custom.html" 2>"$e2e_work/err.log" &
app=$!
e2e_pids="$e2e_pids $app"
wait_for "the fallback page's report" 120 grep -q '^fallback|done$' "$site/reports.txt"

expect_report "custom|ipc scheme reachable|true"
expect_report "fallback|ipc scheme reachable|false"
for tag in custom fallback; do
    expect_report "$tag|bridge|function"
    expect_report "$tag|plugin:window|set_title|rejected|Command plugin:window|set_title not allowed by ACL"
    expect_report "$tag|plugin:event|listen|rejected|Command plugin:event|listen not allowed by ACL"
    expect_report "$tag|plugin:nothing|x|rejected|Command plugin:nothing|x not allowed by ACL"
    expect_report "$tag|do_something|rejected|Command do_something not allowed by ACL"
    expect_report "$tag|plugin:quelmira-channels|fetch|rejected|missing channel id header"
done

close_and_expect_exit_zero "$app"
echo PASS
