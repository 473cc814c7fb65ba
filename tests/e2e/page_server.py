#!/usr/bin/env python3
"""A stand-in for the clinic web system in end-to-end tests.

page_server.py FOLDER PORT-FILE [PORT]: serves the files of FOLDER on a free
loopback port, or on PORT when given (written to PORT-FILE), and appends the body of every POST to
/report as one line to FOLDER/reports.txt, so a test page can tell the test
what it saw. GET /slow?seconds=N answers after N seconds, for a page that is
to stay loading.
"""
import http.server
import os
import sys
import time
import urllib.parse

folder, port_file = sys.argv[1], sys.argv[2]
port = int(sys.argv[3]) if len(sys.argv) > 3 else 0


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/slow":
            seconds = float(urllib.parse.parse_qs(url.query).get("seconds", ["30"])[0])
            time.sleep(seconds)
            self.send_response(204)
            self.end_headers()
            return
        super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        if self.path == "/report":
            with open(os.path.join(folder, "reports.txt"), "a", encoding="utf-8") as out:
                out.write(body.replace("\n", " ") + "\n")
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer.allow_reuse_address = True
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
