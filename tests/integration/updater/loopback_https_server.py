#!/usr/bin/env python3
"""A loopback HTTPS server for the updater's tests.

Usage: loopback_https_server.py ROOT CERT KEY
Listens on 127.0.0.1 at a free port, prints the port on the first line of standard output and serves
until killed. Paths:
  /files/NAME          ROOT/NAME with its Content-Length
  /chunked/NAME        ROOT/NAME in chunked encoding, without a Content-Length
  /truncated/NAME      declares the whole length of ROOT/NAME, sends half, then closes cleanly
  /cut/NAME            the same, but ends the connection without a TLS close
  /status/CODE         that status with a short body
  /redirect?to=URL     302 to URL
  /loop                302 to itself
  /stall               declares 1000 bytes, sends 1, then goes silent
  /trickle/NAME        ROOT/NAME with its Content-Length, two bytes a second
  /headers             the request's headers as a JSON object
"""
import json
import os
import socket
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_root(self, name):
        path = os.path.join(self.server.root, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        try:
            if kind == "files":
                self.send_body(200, self.read_root(rest))
            elif kind == "chunked":
                body = self.read_root(rest)
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                step = max(1, len(body) // 3)
                for i in range(0, len(body), step):
                    piece = body[i:i + step]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            elif kind in ("truncated", "cut"):
                body = self.read_root(rest)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                if kind == "truncated":
                    self.connection.unwrap()
                else:
                    self.connection.shutdown(socket.SHUT_RDWR)
            elif kind == "status":
                self.send_body(int(rest), b"status " + rest.encode(), "text/plain")
            elif kind == "redirect":
                target = urllib.parse.parse_qs(url.query)["to"][0]
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "loop":
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "stall":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(300)
            elif kind == "trickle":
                body = self.read_root(rest)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.5)
            elif kind == "headers":
                headers = {k.lower(): v for k, v in self.headers.items()}
                self.send_body(200, json.dumps(headers).encode(), "application/json")
            else:
                self.send_body(404, b"not found", "text/plain")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


def main():
    root, cert, key = sys.argv[1:4]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
