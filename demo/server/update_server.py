#!/usr/bin/env python3
"""The demo update server: serves an update site directory (see make_site.py) over HTTP/1.1
on 127.0.0.1 only.

  GET and HEAD of any file below the site, with Content-Length; 404 for anything missing
  /count/count.asp?...   the visit counter: answers a short text and counts the visits
  /test/no-length?status=N  status N with a short body but no Content-Length (the
                         connection closes after it), for the size query's tests
  every request is logged as "METHOD PATH STATUS BYTES" to stdout and to --log FILE

Misbehaving servers for the tests: a first path component naming a mode serves the site
below it with that fault (the base URL http://127.0.0.1:PORT/MODE then stands for a bad
update server):
  /endless-bulletin/   bbgg.txt is a chunked answer that never ends
  /drip-bulletin/      bbgg.txt arrives one byte every two seconds, without end
  /flood-bulletin/     bbgg.txt is a chunked answer of 64 KiB chunks, as fast as the client reads
  /slow-length-bulletin/  bbgg.txt announces 100000 bytes, then sends one byte every four seconds
  /endless-packages/   each package is followed by bytes without end (chunked, no length)
  /short-packages/     each package is cut to half, with the length of the half
  /stall-packages/     each package announces its length, sends half, then nothing more
  /drip-packages/      each package announces its length, then arrives one byte a second
  /slow-headers-bulletin/  bbgg.txt's status line and header lines arrive one byte a second,
                       without end (the line "GET PATH headers-begun 0" is logged as they begin)
  /slow-headers-packages/  the same for each package
  /slow-headers-signature/  the same for bbgg.txt.sig (bbgg.txt itself comes as usual)

Options: --port N (8727; 0 picks a free port), --port-file FILE (the port is written there
once the server listens, written aside and renamed), --slow BYTES_PER_SEC (downloads take
visible time), --watch-port N (connects to 127.0.0.1:N and serves only as long as that
connection stays open, so that a test program that ends takes its server with it),
--max-seconds S (serve no longer than this), --fault MODE (every path served with that
mode's fault, for a program whose update address is fixed).
"""
import argparse
import http.server
import os
import select
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

HOST = "127.0.0.1"
BLOCK = 16 * 1024
MODES = {"endless-bulletin", "drip-bulletin", "flood-bulletin", "slow-length-bulletin", "endless-packages",
         "short-packages", "stall-packages", "drip-packages", "slow-headers-bulletin", "slow-headers-packages",
         "slow-headers-signature"}


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuelmarDemoUpdate/1.0"

    def log_message(self, fmt, *args):  # the server's own log below replaces this
        pass

    def log_request_line(self, status, size):
        line = f"{self.command} {self.path} {status} {size}"
        with self.server.log_lock:
            print(line, flush=True)
            if self.server.log_path:
                with open(self.server.log_path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")

    def send_body(self, status, body, content_type, include_body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if include_body:
            self.write_slowly(body)
        self.log_request_line(status, len(body) if include_body else 0)

    def write_slowly(self, body):
        rate = self.server.slow
        if not rate:
            self.wfile.write(body)
            return
        step = max(1, min(BLOCK, rate // 10))
        for start in range(0, len(body), step):
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
            time.sleep(step / rate)

    def send_chunks(self, first, then, every):
        """A chunked body: `first`, then `then` again and again until the client goes."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sent = 0
        try:
            for block in ([first] if first else []):
                self.wfile.write(f"{len(block):x}\r\n".encode() + block + b"\r\n")
                sent += len(block)
            while True:
                self.wfile.write(f"{len(then):x}\r\n".encode() + then + b"\r\n")
                self.wfile.flush()
                sent += len(then)
                if every:
                    time.sleep(every)
        except OSError:
            self.close_connection = True
        self.log_request_line("endless", sent)

    def send_dripping(self, length, body, every):
        """Announces `length` bytes, then sends `body` one byte every `every` seconds."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()
        sent = 0
        try:
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                sent += 1
                time.sleep(every)
        except OSError:
            pass
        self.close_connection = True
        self.log_request_line("dripped", sent)

    def send_slow_headers(self, every):
        """The status line, then header lines without end, one byte every `every` seconds."""
        self.log_request_line("headers-begun", 0)
        self.close_connection = True
        sent = 0

        def head():
            yield from b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            line = 0
            while True:
                yield from f"X-Slow-{line}: x\r\n".encode()
                line += 1

        try:
            for byte in head():
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                sent += 1
                time.sleep(every)
        except OSError:
            pass
        self.log_request_line("headers-dripped", sent)

    def misbehave(self, mode, relative, full, include_body):
        """True when the mode answered this file its own way."""
        bulletin = relative == "bbgg.txt"
        signature = relative == "bbgg.txt.sig"
        package = relative.startswith("app" + os.sep) and relative.endswith(".zip")
        if mode == "endless-bulletin" and bulletin:
            self.send_chunks(b"", "更新【无尽的公告".encode() * 4096, 0)
        elif mode == "drip-bulletin" and bulletin:
            self.send_chunks(b"", b"x", 2)
        elif mode == "flood-bulletin" and bulletin:
            self.send_chunks(b"", b"x" * (64 * 1024), 0)
        elif mode == "slow-length-bulletin" and bulletin:
            self.send_dripping(100000, b"x" * 100000, 4)
        elif ((mode == "slow-headers-bulletin" and bulletin) or (mode == "slow-headers-signature" and signature)
              or (mode == "slow-headers-packages" and package)):
            self.send_slow_headers(1)
        elif mode in ("endless-packages", "short-packages", "stall-packages", "drip-packages") and package:
            with open(full, "rb") as f:
                body = f.read()
            if mode == "endless-packages":
                self.send_chunks(body, b"\0" * BLOCK, 0)
            elif mode == "drip-packages":
                self.send_dripping(len(body), body, 1)
            elif mode == "short-packages":
                self.send_body(200, body[: len(body) // 2], "application/octet-stream", include_body)
            else:
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body[: len(body) // 2])
                    self.wfile.flush()
                    while not select.select([self.connection], [], [], 1)[0]:
                        pass  # nothing more, until the client gives up
                except OSError:
                    pass
                self.close_connection = True
                self.log_request_line("stalled", len(body) // 2)
        else:
            return False
        return True

    def answer(self, include_body):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        mode = None
        first, _, rest = path.lstrip("/").partition("/")
        if first in MODES:
            mode, path = first, "/" + rest
        elif self.server.fault:
            mode = self.server.fault
        if path == "/count/count.asp":
            with self.server.log_lock:
                self.server.visits += 1
                visits = self.server.visits
            body = f"document.write('{visits}');".encode()
            self.send_body(200, body, "text/plain", include_body)
            return
        if path == "/test/no-length":
            status = int(urllib.parse.parse_qs(parsed.query).get("status", ["200"])[0])
            self.send_response(status)
            self.send_header("Connection", "close")
            self.end_headers()
            if include_body:
                self.wfile.write(b"no length\n")
            self.close_connection = True
            self.log_request_line(status, 10 if include_body else 0)
            return
        relative = os.path.normpath(path.lstrip("/"))
        full = os.path.join(self.server.site, relative)
        if relative.startswith("..") or os.path.isabs(relative) or not os.path.isfile(full):
            self.send_body(404, b"not found\n", "text/plain", include_body)
            return
        if mode and self.misbehave(mode, relative, full, include_body):
            return
        with open(full, "rb") as f:
            body = f.read()
        kind = "text/plain; charset=utf-8" if full.endswith(".txt") else "application/octet-stream"
        self.send_body(200, body, kind, include_body)

    def do_GET(self):
        try:
            self.answer(True)
        except (BrokenPipeError, ConnectionResetError):
            self.log_request_line("aborted", 0)

    def do_HEAD(self):
        self.answer(False)


def watch(port, server):
    """Serves as long as the watcher's connection stays open. The connection itself is closed
    only after the listening socket (in main), so a watcher that waits for its end knows the
    port is free again."""
    try:
        control = socket.create_connection((HOST, port))
    except OSError:
        server.shutdown()
        return
    server.control = control
    try:
        while control.recv(1024):
            pass
    except OSError:
        pass
    server.shutdown()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--site", required=True)
    p.add_argument("--port", type=int, default=8727)
    p.add_argument("--port-file")
    p.add_argument("--log")
    p.add_argument("--slow", type=int, default=0)
    p.add_argument("--watch-port", type=int)
    p.add_argument("--max-seconds", type=float, default=0)
    p.add_argument("--fault", choices=sorted(MODES))
    a = p.parse_args()

    server = Server((HOST, a.port), Handler)
    server.site = os.path.abspath(a.site)
    server.log_path = a.log
    server.log_lock = threading.Lock()
    server.slow = a.slow
    server.fault = a.fault
    server.visits = 0
    server.control = None
    port = server.server_address[1]
    print(f"serving {server.site} on http://{HOST}:{port}", flush=True)
    if a.port_file:
        partial = a.port_file + ".part"
        with open(partial, "w") as f:
            f.write(f"{port}\n")
        os.replace(partial, a.port_file)
    if a.watch_port:
        threading.Thread(target=watch, args=(a.watch_port, server), daemon=True).start()
    if a.max_seconds:
        timer = threading.Timer(a.max_seconds, server.shutdown)
        timer.daemon = True
        timer.start()
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass
    server.server_close()
    if server.control:
        server.control.close()


if __name__ == "__main__":
    main()
