#!/usr/bin/env python3
"""A single-page application of N routes for the rendering benchmarks, on 127.0.0.1.

Every route (/, /r/1 ... /r/N-1) answers the same shell: a title, an empty mount point, a
style sheet, an image and /app.js. The script asks /api/links.json?from=K for the route's
links (K*2 and K*2+1, a binary tree, so every route is reachable) and writes them, with the
route's title. With "wide" the starting page links every route instead, so that as many
pages can render at once as are allowed. Usage: spa_server.py PORT [ROUTES [wide]]
"""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

ROUTES = int(sys.argv[2]) if len(sys.argv) > 2 else 500
WIDE = len(sys.argv) > 3 and sys.argv[3] == "wide"

SHELL = b"""<!doctype html><html><head><title>Loading</title>
<link rel="stylesheet" href="/style.css"></head>
<body><div id="app"></div><img src="/logo.png"><script src="/app.js"></script></body></html>"""

APP = b"""
const here = location.pathname === '/' ? 0 : Number(location.pathname.split('/').pop());
fetch('/api/links.json?from=' + here).then(r => r.json()).then(routes => {
  const app = document.getElementById('app');
  for (const route of routes) {
    const a = document.createElement('a');
    a.href = route;
    a.textContent = route;
    app.appendChild(a);
  }
  document.title = 'Route ' + here;
});
"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urlparse(self.path)
        if url.path == "/app.js":
            return self.send(200, "text/javascript", APP)
        if url.path == "/api/links.json":
            here = int(parse_qs(url.query).get("from", ["0"])[0])
            if WIDE:
                links = ["/r/%d" % k for k in range(1, ROUTES)] if here == 0 else []
            else:
                links = ["/r/%d" % k for k in (here * 2, here * 2 + 1) if 0 < k < ROUTES]
            return self.send(200, "application/json", json.dumps(links).encode())
        if url.path in ("/style.css", "/logo.png", "/robots.txt"):
            return self.send(404, "text/plain", b"")
        if url.path == "/" or (url.path.startswith("/r/") and url.path[3:].isdigit() and int(url.path[3:]) < ROUTES):
            return self.send(200, "text/html", SHELL)
        return self.send(404, "text/html", b"<title>Not found</title>")


ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
