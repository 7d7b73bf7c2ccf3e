#!/usr/bin/env python3
"""Serves the built page (build-web/) as scripts/web runs it.

Every answer is revalidated (Cache-Control: no-cache, with an ETag), so that a new build shows
at the next load while an unchanged file costs a 304; a file with a .gz beside it (scripts/web
writes them) goes out gzip-compressed to a browser that takes gzip; a path under the page that
names no file (a deep link) is sent to the page itself; nothing outside the folder is served.
With --cert and --key it speaks HTTPS.
"""

import argparse
import email.utils
import http.server
import os
import ssl
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
}


def takes_gzip(header):
    """Whether an Accept-Encoding header lets gzip through (and not with q=0)."""
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            q = params.strip()
            return not (q.startswith("q=") and float(q[2:] or 0) == 0)
    return False


class PageHandler(http.server.BaseHTTPRequestHandler):
    root = "."
    quiet = False
    server_version = "quelm-web"
    protocol_version = "HTTP/1.1"  # keeps the connection for the page's many small files
    # Headers and body go out as they are written: with Nagle's algorithm a small body waits for
    # the browser's delayed acknowledgement of the headers, some 40 ms a file.
    disable_nagle_algorithm = True
    sys_version = ""

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        if not self.quiet:
            super().log_message(format, *args)

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_GET(self):
        self.answer(send_body=True)

    def local_path(self):
        """The file a request names inside the root, None for one outside it."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = [part for part in path.split("/") if part not in ("", ".")]
        if any(part == ".." or "\\" in part or "\0" in part for part in parts):
            return None
        local = os.path.join(self.root, *parts)
        if os.path.isdir(local):
            local = os.path.join(local, "index.html")
        return local

    def answer(self, send_body):
        local = self.local_path()
        if local is None:
            self.send_error(400, "The path leaves the page's folder")
            return
        if not os.path.isfile(local):
            name = os.path.basename(local)
            # A deep link opened in the browser: the page lives at the top. A script's request
            # (the sign panel asking for a sign service's /status) is told there is no such file.
            navigation = self.headers.get("Sec-Fetch-Mode", "navigate") == "navigate"
            if "." not in name and navigation:
                self.send_response(302)
                self.send_header("Location", "/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_error(404, "No such file in the page")
            return
        compressed = local + ".gz"
        gzip = os.path.isfile(compressed) and takes_gzip(self.headers.get("Accept-Encoding"))
        body_path = compressed if gzip else local
        stat = os.stat(body_path)
        tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-gz" if gzip else ""}"'
        kind = TYPES.get(os.path.splitext(local)[1].lower(), "application/octet-stream")
        if os.path.basename(local) == "manifest.json":
            kind = "application/manifest+json"
        headers = {
            "Content-Type": kind,
            "Cache-Control": "no-cache",
            "ETag": tag,
            "Last-Modified": email.utils.formatdate(stat.st_mtime, usegmt=True),
            "Vary": "Accept-Encoding",
            "X-Content-Type-Options": "nosniff",
        }
        if gzip:
            headers["Content-Encoding"] = "gzip"
        if tag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]:
            self.send_response(304)
            for name, value in headers.items():
                if name not in ("Content-Type", "Content-Encoding"):
                    self.send_header(name, value)
            self.end_headers()
            return
        self.send_response(200)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if send_body:
            with open(body_path, "rb") as body:
                self.wfile.write(body.read())


def main():
    parser = argparse.ArgumentParser(description="Serves the built page.")
    parser.add_argument("--root", required=True, help="the built page (build-web/)")
    parser.add_argument("--bind", default="127.0.0.1", help="the address to listen on")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", help="the certificate for HTTPS (PEM)")
    parser.add_argument("--key", help="its private key (PEM)")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    options = parser.parse_args()
    if bool(options.cert) != bool(options.key):
        parser.error("--cert and --key go together")
    PageHandler.root = os.path.abspath(options.root)
    PageHandler.quiet = options.quiet
    family_server = http.server.ThreadingHTTPServer
    if ":" in options.bind:
        class V6Server(http.server.ThreadingHTTPServer):
            address_family = __import__("socket").AF_INET6
        family_server = V6Server
    try:
        server = family_server((options.bind, options.port), PageHandler)
    except OSError as error:
        print(f"web: cannot listen on {options.bind} port {options.port}: {error.strerror}",
              file=sys.stderr)
        return 1
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        try:
            context.load_cert_chain(options.cert, options.key)
        except (OSError, ssl.SSLError) as error:
            print(f"web: the certificate {options.cert} with the key {options.key} cannot be "
                  f"used: {error}", file=sys.stderr)
            return 2
        server.socket = context.wrap_socket(server.socket, server_side=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
