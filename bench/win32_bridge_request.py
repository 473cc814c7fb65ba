#!/usr/bin/env python3
"""win32_bridge_request.py BUILD-FOLDER [REQUESTS]

How long one refused bridge request takes through the Windows host: the real
quelmira.exe under Wine with the stand-in runtime, which raises
WebResourceRequested for POST http://ipc.localhost/<window command> from the
clinic origin with the right invoke key and times it until the request's
answer (the engine's wait: the shell's reading of the request, the trip to
the event loop, the bridge's refusal and the trip back to the UI thread).
The stand-in's control channel is outside the timed span. Prints the median
and the 90th percentile in microseconds; compare with the shell-side-only
figure of bench/bridge_bench.cpp (Linux).
"""

import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "win32", "host"))
import quelmira_host_test as host  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    requests = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    source = os.path.join(HERE, "..")
    args = (os.path.join(source, "scripts", "wine-run.sh"), os.path.join(build, "quelmira_probe.exe"),
            os.path.join(build, "quelmira.exe"), os.path.join(build, "standin", "EmbeddedBrowserWebView.dll"),
            os.path.join(source, "tests", "win32", "standin", "setup-prefix.sh"))
    with tempfile.TemporaryDirectory(prefix="quelmira-bench-") as work:
        session = host.Session(work, args, "stable")
        try:
            session.start()
            session.control.wait_ready()
            session.log.wait_for(lambda r: r["method"] == "navigation", what="the first navigation")
            scripts = [r["args"]["script"] for r in session.log.calls("AddScriptToExecuteOnDocumentCreated")]
            key = host.invoke_key_of(scripts)
            headers = [["Content-Type", "application/json"], ["Quelmira-Invoke-Key", key or ""],
                       ["Origin", host.LOGIN_ORIGIN], ["Quelmira-Callback", "1"], ["Quelmira-Error", "2"]]
            command = {"command": "web_resource_requested", "method": "POST", "headers": headers, "body": "{}",
                       "uri": "http://ipc.localhost/plugin%3Awindow%7Cinternal_toggle_maximize", "context": 8}
            times = []
            for _ in range(requests):
                answer = session.control.command(command)
                response = answer.get("response") or {}
                if "not allowed by ACL" not in host.body_of(response):
                    print(f"unexpected answer: {answer}", file=sys.stderr)
                    return 1
                times.append(answer["elapsed_us"])
            times.sort()
            print(f"refused bridge request through the stand-in: median {statistics.median(times):.0f} us, "
                  f"90th percentile {times[int(len(times) * 0.9) - 1]:.0f} us ({requests} requests)")
            main_window = session.probe("window", "Quelmira")
            session.probe("close", main_window["hwnd"])
            session.finish()
        finally:
            session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
