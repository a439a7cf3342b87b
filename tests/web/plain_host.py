"""A plain static host for the page's tests: a folder served under a path (/games/zigzo/) the way
any web server serves one, with Last-Modified and no Cache-Control, no compression and none of
the page's own server's care. The folder's address without its slash is either redirected to it
(`slash="redirect"`, as most servers do) or answered with its index.html as it stands
(`slash="serve"`, as nginx's `try_files $uri $uri/index.html` does). Extra pages (a site that
frames the game) are served from `pages`, by path.
"""
import email.utils
import http.server
import mimetypes
import os
import threading


class PlainHost:
    def __init__(self, folder, prefix="/", slash="redirect", pages=None):
        self.folder, self.prefix, self.slash, self.pages = str(folder), prefix.rstrip("/") + "/", slash, pages or {}
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0].split("#", 1)[0]
                if path in host.pages:
                    return self.answer(200, "text/html; charset=utf-8", host.pages[path].encode(), None)
                if path + "/" == host.prefix and host.prefix != "/":
                    if host.slash == "redirect":
                        self.send_response(301)
                        self.send_header("Location", host.prefix)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return None
                    path = host.prefix
                if not path.startswith(host.prefix):
                    return self.answer(404, "text/plain", b"Not found\n", None)
                relative = path[len(host.prefix):] or "index.html"
                if relative.endswith("/"):
                    relative += "index.html"
                full = os.path.realpath(os.path.join(host.folder, relative))
                if not full.startswith(os.path.realpath(host.folder) + os.sep) or not os.path.isfile(full):
                    return self.answer(404, "text/plain", b"Not found\n", None)
                with open(full, "rb") as file:
                    data = file.read()
                kind = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                        ".js": "text/javascript"}.get(os.path.splitext(full)[1])
                kind = kind or mimetypes.guess_type(full)[0] or "application/octet-stream"
                return self.answer(200, kind, data, os.stat(full).st_mtime)

            def answer(self, status, kind, data, modified):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                if modified is not None:
                    self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
                self.end_headers()
                self.wfile.write(data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}{self.prefix}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
