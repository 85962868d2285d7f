#!/usr/bin/env python3
"""A small fake Nextcloud on 127.0.0.1 for the tests, for what Apache's WebDAV lacks: folder
ETags that change with their members, the trash, Login Flow v2 and the OCS APIs. It writes its
port as the first line of its output. Users are given as --user login:password:user_id:display.

The WebDAV side lives in fake_nextcloud_dav.py, Login Flow, status.php, the user and app
password APIs in fake_nextcloud_ocs.py, the sharing APIs in fake_nextcloud_shares.py;
each module offers handle(server_state, request) -> bool (True when it answered the request).
A test may steer the server through its control address /_test/... (see the modules)."""
import argparse, json, ssl, sys, threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import fake_nextcloud_dav as dav
import fake_nextcloud_ocs as ocs
import fake_nextcloud_shares as shares


class State:
    """Everything the server knows, under one lock."""
    def __init__(self, args):
        self.lock = threading.RLock()
        self.args = args
        self.users = {}  # login -> {"password", "user_id", "display", "app_passwords": set()}
        for spec in args.user or []:
            login, password, user_id, display = (spec.split(":") + ["", "", ""])[:4]
            self.users[login] = {"password": password, "user_id": user_id or login,
                                 "display": display or login, "app_passwords": set()}
        self.log = []  # (method, path) of every request, for tests that count requests
        self.base_url = ""  # set once the port is known
        dav.init(self)
        ocs.init(self)
        shares.init(self)

    def authenticate(self, header):
        """The login whose password or app password the Basic header carries, or None."""
        import base64
        if not header or not header.startswith("Basic "):
            return None
        try:
            login, _, password = base64.b64decode(header[6:]).decode().partition(":")
        except Exception:
            return None
        user = self.users.get(login)
        if user and (password == user["password"] or password in user["app_passwords"]):
            return login
        return None


class Request:
    def __init__(self, handler, method):
        self.handler = handler
        self.method = method
        self.path = handler.path
        self.headers = handler.headers
        length = int(handler.headers.get("Content-Length") or 0)
        self.body = handler.rfile.read(length) if length else b""

    def answer(self, status, body=b"", headers=None):
        h = self.handler
        if isinstance(body, str):
            body = body.encode()
        h.send_response(status)
        for k, v in (headers or {}).items():
            h.send_header(k, v)
        h.send_header("Content-Length", str(len(body)))
        h.end_headers()
        if self.method != "HEAD":
            h.wfile.write(body)

    def answer_json(self, status, value, headers=None):
        hs = {"Content-Type": "application/json"}
        hs.update(headers or {})
        self.answer(status, json.dumps(value), hs)


STATE = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def dispatch(self, method):
        req = Request(self, method)
        with STATE.lock:
            STATE.log.append((method, req.path))
        if req.path == "/_test/log":
            with STATE.lock:
                req.answer_json(200, [list(x) for x in STATE.log])
            return
        for module in (ocs, shares, dav):
            if module.handle(STATE, req):
                return
        req.answer(404, b"not found")

    def do_GET(self): self.dispatch("GET")
    def do_HEAD(self): self.dispatch("HEAD")
    def do_POST(self): self.dispatch("POST")
    def do_PUT(self): self.dispatch("PUT")
    def do_DELETE(self): self.dispatch("DELETE")
    def do_MKCOL(self): self.dispatch("MKCOL")
    def do_MOVE(self): self.dispatch("MOVE")
    def do_PROPFIND(self): self.dispatch("PROPFIND")


def main():
    global STATE
    p = argparse.ArgumentParser()
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", action="append")
    args = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    scheme = "http"
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    STATE = State(args)
    STATE.base_url = f"{scheme}://127.0.0.1:{server.server_address[1]}"
    print(server.server_address[1], flush=True)
    server.serve_forever()


main()
