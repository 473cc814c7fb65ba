#!/bin/sh
# The local content scheme on the real engine: a page of the (stand-in)
# clinic site fetches app-local URLs and reports status, content type and
# the body's start; every path yields the local page. The fetches are
# cross-origin, so each one that succeeds has also passed the engine's CORS
# check of the "Access-Control-Allow-Origin" answer (which a page cannot read).
. "$(dirname "$0")/lib.sh"
begin_site_test
cat >"$site/page.html" <<'HTML'
<!doctype html>
<title>local content test</title>
<script>
async function probe(path) {
  try {
    const r = await fetch('quelmira://localhost' + path);
    const text = await r.text();
    return [path, r.status, r.headers.get('content-type'), text.startsWith('<!doctype html>'), text.includes('Memuat Quelmira')].join('|');
  } catch (e) {
    return path + '|error|' + e;
  }
}
(async () => {
  for (const p of ['/', '/index.html', '/index.html?x=1#y', '/missing.js', '/logo.svg', '/docs/', '/%69ndex.html'])
    await fetch('/report', {method: 'POST', body: await probe(p)});
  await fetch('/report', {method: 'POST', body: 'done'});
})();
</script>
HTML
start_page_server

"$harness" "$origin/page.html" 2>"$e2e_work/err.log" &
app=$!
e2e_pids="$e2e_pids $app"
wait_for "the page's report" 120 grep -q '^done$' "$site/reports.txt"

expect_report "/|200|text/html|true|true"
expect_report "/index.html|200|text/html|true|true"
expect_report "/index.html?x=1#y|200|text/html|true|true"
expect_report "/missing.js|200|text/html|true|true"
expect_report "/logo.svg|200|image/svg+xml|true|true"
expect_report "/docs/|200|text/html|true|true"
expect_report "/%69ndex.html|200|text/html|true|true"

close_and_expect_exit_zero "$app"
echo PASS
