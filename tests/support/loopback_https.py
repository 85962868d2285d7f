#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the tests: it serves the routes of a JSON file (read
again for every request, so a test may change them), writes its port as the first line of its
output and logs each request as "path<TAB>Authorization" to the log file. A route with
"stall" answers nothing for "stall_s" seconds (30), one with
"chunk_delay_ms" sends its body in pieces of "chunk_size" bytes with that pause before each."""
import argparse, json, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

args = None

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_GET(self):
        auth = self.headers.get("Authorization", "none")
        if args.log:
            with open(args.log, "a") as f:
                f.write(f"{self.path}\t{auth}\n")
        try:
            with open(args.routes) as f:
                routes = json.load(f)
        except OSError:
            routes = {}
        route = routes.get(self.path.split("?")[0])
        if route is None:
            self.answer(404, {}, b"no such route")
            return
        if route.get("stall"):
            time.sleep(route.get("stall_s", 30))
            return
        if route.get("echo_auth"):
            body = auth.encode()
        elif "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        elif "repeat_bytes" in route:
            body = b"x" * route["repeat_bytes"]
        else:
            body = route.get("body", "").encode()
        headers = route.get("headers", {})
        length = route.get("declared_length", len(body))
        self.answer(route.get("status", 200), headers, body, length, route.get("chunk_delay_ms", 0),
                    route.get("chunk_size", 4096))

    def answer(self, status, headers, body, length=None, chunk_delay_ms=0, chunk_size=4096):
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        if length is not None and length >= 0:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            if chunk_delay_ms > 0:
                # A slow line: the body in pieces with a pause before each.
                for at in range(0, len(body), chunk_size):
                    time.sleep(chunk_delay_ms / 1000.0)
                    self.wfile.write(body[at:at + chunk_size])
                    self.wfile.flush()
            else:
                self.wfile.write(body)
                self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--routes", required=True)
    p.add_argument("--log")
    args = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()

main()
