#!/bin/sh
# The web view behaves as on Windows: zoom shortcuts and Ctrl+wheel do not
# zoom; window.open opens nothing and returns null; HTML fullscreen makes the
# window fill the screen and Escape restores it; window.close() from the page
# removes the view but keeps the window and the program.
. "$(dirname "$0")/lib.sh"
begin_site_test
cat >"$site/page.html" <<'HTML'
<!doctype html><title>view test</title>
<body style="margin:0;height:100vh;background:#ff0000">
<script>
let chain = Promise.resolve();
const report = (line) => { chain = chain.then(() => fetch('/report', {method: 'POST', body: line})); };
const size = () => 'innerWidth=' + innerWidth + ' dpr=' + devicePixelRatio;
document.addEventListener('keydown', (e) => {
  if (e.ctrlKey) requestAnimationFrame(() => requestAnimationFrame(() => report('after ctrl+' + e.key + ' ' + size())));
});
document.addEventListener('wheel', (e) => {
  if (e.ctrlKey) requestAnimationFrame(() => requestAnimationFrame(() => report('after ctrl+wheel ' + size())));
}, {passive: true});
document.addEventListener('fullscreenchange', () => {
  report(document.fullscreenElement ? 'fullscreen on' : 'fullscreen off');
});
// Each click runs the next step, so every step has the user's gesture.
const steps = [
  () => report('window.open gave ' + String(window.open('/page.html?second', '_blank'))),
  () => document.documentElement.requestFullscreen().catch((e) => report('fullscreen refused ' + e)),
  () => { report('closing'); chain.then(() => window.close()); },
];
let step = 0;
document.addEventListener('click', () => { if (step < steps.length) steps[step++](); });
report('ready ' + size());
</script>
HTML
start_page_server
start_app "$origin/page.html"
wait_for "the page" 120 grep -q '^ready ' "$site/reports.txt"
window=$(find_window Quelmira)
ready=$(grep '^ready ' "$site/reports.txt" | sed 's/^ready //')
xdotool mousemove --window "$window" 300 300 click 1 mousemove --window "$window" 600 400
wait_report "window.open's answer" "window.open gave null"

# Zoom keys and Ctrl+wheel reach the page and change nothing.
xdotool key ctrl+plus ctrl+equal ctrl+minus
xdotool keydown ctrl click 4 click 4 click 5 keyup ctrl
wait_for "the page's Ctrl+wheel report" 60 grep -q '^after ctrl+wheel' "$site/reports.txt"
wait_for "the page's Ctrl+minus report" 60 grep -q '^after ctrl+-' "$site/reports.txt"
grep '^after ' "$site/reports.txt" | grep -v " $ready\$" && fail "the page zoomed (was $ready)"

# Nothing opened: the program shows one window.
visible=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)
[ "$visible" = 1 ] || fail "$visible visible windows"

# Fullscreen fills the 1920x1200 screen; Escape restores the window.
click "$window" 300 300
wait_report "the page in fullscreen" "fullscreen on"
has_size() { [ "$(window_geometry "$window")" = "$1" ]; }
wait_for "the window to fill the screen" 60 has_size 1920x1200
xdotool key Escape
wait_report "the page out of fullscreen" "fullscreen off"
wait_for "the window's own size again" 60 has_size 1280x820

# window.close(): the red page goes, the window and the program stay.
shows_red_page() {
    g=$(screen_format "$window" '%[fx:mean.g]' 200x200+500+300) && [ -n "$g" ] || return 1
    awk -v g="$g" 'BEGIN { exit !(g < 0.1) }'
}
wait_for "the red page on screen" 60 shows_red_page
click "$window" 300 300
wait_report "the page's last words" "closing"
# The page is red; once the view is gone the window shows its own grey.
view_gone() {
    g=$(screen_format "$window" '%[fx:mean.g]' 200x200+500+300) && [ -n "$g" ] || return 1
    awk -v g="$g" 'BEGIN { exit !(g > 0.5) }'
}
wait_for "the view to go" 60 view_gone
kill -0 "$app" 2>/dev/null || fail "the program ended"
find_window Quelmira >/dev/null || fail "the window is gone"
close_and_expect_exit_zero "$app"
echo PASS
