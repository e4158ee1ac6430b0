#!/usr/bin/env python3
"""The web request tests' own servers, all on 127.0.0.1.

One process serves:
  http            plain HTTP with the routes below
  proxy           a forwarding proxy (absolute addresses and CONNECT tunnels)
  proxy-spare     another one
  proxy-auth      the same proxy, requiring Basic credentials proxyuser / proxypass
  https-ca        HTTPS with a certificate for 127.0.0.1 signed by the test CA
  https-tls12     the same, speaking TLS 1.2 only
  https-tls13     the same, speaking TLS 1.3 only
  https-self      HTTPS with a self-signed certificate for 127.0.0.1
  https-name      HTTPS with a CA-signed certificate for another host name
  https-expired   HTTPS with a CA-signed certificate that expired long ago

The test CA and the certificates are made with openssl at start, in a temporary folder
that is removed at the end; nothing of them is kept.

Routes (every method; the query selects the behaviour):
  /respond?code=N&h=Name: value&h=...   status N, the given header lines, the echo body
  /stall?seconds=S                      waits S seconds, then answers with the echo body
  /half?declared=N&sent=M               declares N body bytes, sends M of them, closes
  /binary                               "AB", NUL, "CD", then every byte value
  /endless                              a chunked body that never ends, as fast as it goes
  /drip?every=S                         a chunked body of one byte every S seconds, forever
  /drip-length?length=N&every=S         declares N body bytes, then sends one every S seconds
  /slow-headers?every=S                 the status line, then header lines without end, one
                                        byte every S seconds
  /page?declare=C&encoding=E&pad=P&text=T
                                        an HTML page whose meta tag, behind P bytes of
                                        padding, declares charset C; the page is encoded
                                        with Python's codec E
  /auth                                 requires Basic credentials quelmar / pa55-word
  anything else                         the echo body
The echo body is the request as the server saw it: the request line, each header line
as "Name: value", an empty line, then the request body.

Two ways to run:
  test_server.py --report-port N   connects to 127.0.0.1:N, sends "name port" lines, the
                                   line "ca-der HEX" (the test CA) and "ready", then serves
                                   until that connection closes: a test program that ends
                                   or crashes takes its servers with it.
  test_server.py                   prints the same lines and serves until interrupted.
  --verbose or --log FILE logs every request and every failed handshake.
"""

import argparse
import base64
import http.client
import http.server
import os
import select
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HOST = "127.0.0.1"
SERVER_USER, SERVER_PASSWORD = "quelmar", "pa55-word"
PROXY_USER, PROXY_PASSWORD = "proxyuser", "proxypass"
# A backstop for a test program that never closes its end: serve no longer than this.
LONGEST_LIFE_SECONDS = 1800
VERBOSE = False


def basic_credentials_match(header_value, user, password):
    if not header_value or not header_value.startswith("Basic "):
        return False
    try:
        decoded = base64.b64decode(header_value[6:].strip()).decode("latin-1")
    except ValueError:
        return False
    return decoded == f"{user}:{password}"


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, handler, tls_context=None):
        self.tls_context = tls_context
        super().__init__((HOST, 0), handler)

    def get_request(self):
        connection, address = super().get_request()
        if self.tls_context is not None:
            # The handshake runs on the connection's own thread (in the handler's setup),
            # so a client that refuses the certificate or stalls holds up nothing else.
            connection = self.tls_context.wrap_socket(
                connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        if VERBOSE:
            super().handle_error(request, client_address)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(30)
            try:
                self.request.do_handshake()
            except (OSError, ssl.SSLError) as failure:
                if VERBOSE:
                    sys.stderr.write(f"TLS handshake on port {self.server.server_address[1]} failed: {failure}\n")
                raise
            self.request.settimeout(None)
        super().setup()

    def log_message(self, format, *args):
        if VERBOSE:
            super().log_message(format, *args)

    # Every method takes the same road.
    def do_GET(self):
        self.handle_any()

    do_POST = do_HEAD = do_PUT = do_OPTIONS = do_DELETE = do_TRACE = do_CONNECT = do_GET

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def echo_body(self, body):
        lines = [self.requestline] + [f"{name}: {value}" for name, value in self.headers.items()]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body

    def answer(self, code, body, header_lines=(), content_type="text/plain"):
        self.send_response(code)
        for line in header_lines:
            name, _, value = line.partition(":")
            self.send_header(name, value.strip())
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Request-Method", self.command)  # a HEAD request gets no echo body
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        body = self.read_body()
        address = urllib.parse.urlsplit(self.path)
        route = address.path
        query = urllib.parse.parse_qs(address.query, keep_blank_values=True)

        def number(name, default):
            return int(query.get(name, [default])[0])

        if route == "/respond":
            self.answer(number("code", 200), self.echo_body(body), query.get("h", []))
        elif route == "/stall":
            time.sleep(float(query.get("seconds", ["5"])[0]))
            self.answer(200, self.echo_body(body))
        elif route == "/half":
            declared, sent = number("declared", 1000), number("sent", 100)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(declared))
            self.end_headers()
            self.wfile.write(bytes(ord("a") + i % 26 for i in range(sent)))
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif route == "/drip-length":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(number("length", 100000)))
            self.end_headers()
            every = float(query.get("every", ["1"])[0])
            try:
                for _ in range(number("length", 100000)):  # unless the client gives up first
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(every)
            except OSError:
                pass
            self.close_connection = True
        elif route == "/slow-headers":
            every = float(query.get("every", ["1"])[0])
            self.close_connection = True
            head = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
            line = 0
            try:
                while True:  # until the client gives up
                    for byte in head:
                        self.wfile.write(bytes([byte]))
                        self.wfile.flush()
                        time.sleep(every)
                    head = f"X-Slow-{line}: x\r\n".encode()
                    line += 1
            except OSError:
                pass
        elif route in ("/endless", "/drip"):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            every = float(query.get("every", ["0"])[0])
            block = b"x" if route == "/drip" else b"endless " * 8192
            chunk = f"{len(block):x}\r\n".encode() + block + b"\r\n"
            try:
                while True:  # until the client gives up
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    if every:
                        time.sleep(every)
            except OSError:
                self.close_connection = True
        elif route == "/binary":
            self.answer(200, b"AB\x00CD" + bytes(range(256)), content_type="application/octet-stream")
        elif route == "/page":
            declare = query.get("declare", ["utf-8"])[0]
            encoding = query.get("encoding", ["utf-8"])[0]
            text = query.get("text", [""])[0]
            page = ("<html><head>" + " " * number("pad", 0) +
                    '<meta http-equiv="Content-Type" content="text/html; charset=' + declare +
                    '"></head><body>' + text + "</body></html>")
            self.answer(200, page.encode(encoding), content_type="text/html")
        elif route == "/auth":
            if basic_credentials_match(self.headers.get("Authorization"), SERVER_USER, SERVER_PASSWORD):
                self.answer(200, b"authorised\r\n" + self.echo_body(body))
            else:
                self.answer(401, b"who are you?", ['WWW-Authenticate: Basic realm="quelmar"'])
        else:
            self.answer(200, self.echo_body(body))


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    require_credentials = False
    hop_by_hop = {"connection", "proxy-connection", "proxy-authorization", "keep-alive",
                  "transfer-encoding", "te", "upgrade"}
    # The proxy's own answer line brings these again.
    own_headers = {"server", "date", "content-length"}

    def log_message(self, format, *args):
        if VERBOSE:
            super().log_message(format, *args)

    def authorised(self):
        if not self.require_credentials:
            return True
        if basic_credentials_match(self.headers.get("Proxy-Authorization"), PROXY_USER, PROXY_PASSWORD):
            return True
        body = b"proxy credentials needed"
        self.send_response(407)
        self.send_header("Proxy-Authenticate", 'Basic realm="quelmar proxy"')
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        return False

    def do_CONNECT(self):
        if not self.authorised():
            return
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 60)
                if not readable:
                    break
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()

    def do_GET(self):
        if not self.authorised():
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or not target.hostname:
            self.send_error(400, "absolute http address expected")
            return
        path = target.path or "/"
        if target.query:
            path += "?" + target.query
        upstream = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
        try:
            upstream.putrequest(self.command, path, skip_host=True, skip_accept_encoding=True)
            for name, value in self.headers.items():
                if name.lower() not in self.hop_by_hop:
                    upstream.putheader(name, value)
            upstream.putheader("X-Forwarded-By", "quelmar-test-proxy")
            if body:
                upstream.endheaders(body)
            else:
                upstream.endheaders()
            response = upstream.getresponse()
            payload = response.read()
        except OSError:
            self.send_error(502)
            return
        finally:
            upstream.close()
        self.send_response(response.status, response.reason)
        for name, value in response.getheaders():
            if name.lower() not in self.hop_by_hop and name.lower() not in self.own_headers:
                self.send_header(name, value)
        self.send_header("Via", "1.1 quelmar-test-proxy")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_POST = do_HEAD = do_PUT = do_OPTIONS = do_DELETE = do_TRACE = do_GET


class CredentialProxyHandler(ProxyHandler):
    require_credentials = True


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """Writes the test CA and the server certificates into `folder`; returns their paths."""
    def write(name, text):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)

    stamp = f"{os.getpid()}-{int(time.time())}"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "3", "-subj", f"/O=Quelmar tests/CN=Quelmar test CA {stamp}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1", cwd=folder)
    leaf = ("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\n")
    write("local.ext", leaf + "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    write("other.ext", leaf + "subjectAltName=DNS:other.invalid\n")
    for name, ext in (("local", "local.ext"), ("other-name", "other.ext")):
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", "3", "-sha256", "-extfile", ext, "-out", f"{name}.pem",
                cwd=folder)
    # openssl x509 cannot date a certificate in the past; its ca command can.
    write("index.txt", "")
    write("serial", "1000\n")
    write("ca.cnf", f"""[ca]
default_ca = test
[test]
database = {folder}/index.txt
new_certs_dir = {folder}
serial = {folder}/serial
default_md = sha256
policy = any
unique_subject = no
x509_extensions = leaf
[any]
commonName = supplied
[leaf]
{leaf}subjectAltName=IP:127.0.0.1,DNS:localhost
""")
    openssl("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
            "-in", "server.csr", "-out", "expired.pem", "-notext",
            "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", cwd=folder)
    openssl("req", "-x509", "-key", "server.key", "-out", "self.pem", "-days", "3",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
            cwd=folder)
    with open(os.path.join(folder, "ca.pem")) as f:
        ca_der = ssl.PEM_cert_to_DER_cert(f.read())
    return ca_der


def tls_context(folder, certificate, minimum=ssl.TLSVersion.TLSv1_2, maximum=None):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = minimum
    if maximum is not None:
        context.maximum_version = maximum
    context.load_cert_chain(os.path.join(folder, certificate), os.path.join(folder, "server.key"))
    return context


def start_servers(folder):
    v12, v13 = ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3
    servers = {
        "http": Server(Handler),
        "proxy": Server(ProxyHandler),
        # Wine pools connections by proxy address, tunnels included: a tunnel that must
        # reach its own server goes through a proxy of its own.
        "proxy-spare": Server(ProxyHandler),
        "proxy-auth": Server(CredentialProxyHandler),
        "https-ca": Server(Handler, tls_context(folder, "local.pem")),
        "https-tls12": Server(Handler, tls_context(folder, "local.pem", v12, v12)),
        "https-tls13": Server(Handler, tls_context(folder, "local.pem", v13, v13)),
        "https-self": Server(Handler, tls_context(folder, "self.pem")),
        "https-name": Server(Handler, tls_context(folder, "other-name.pem")),
        "https-expired": Server(Handler, tls_context(folder, "expired.pem")),
    }
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return servers


def serve(report_line, servers_ready):
    """Makes the certificates, starts the servers and reports them through `report_line`."""
    folder = tempfile.mkdtemp(prefix="quelmar-net-")
    try:
        try:
            ca_der = make_certificates(folder)
        except (OSError, subprocess.CalledProcessError) as failure:
            detail = getattr(failure, "stderr", b"") or b""
            report_line(f"error making the test certificates with openssl: {failure} {detail.decode()}".replace("\n", " "))
            return
        servers = start_servers(folder)
        for name, server in servers.items():
            report_line(f"{name} {server.server_address[1]}")
        report_line(f"ca-der {ca_der.hex()}")
        report_line("ready")
        servers_ready()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    global VERBOSE
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report-port", type=int, help="the test program's port on 127.0.0.1")
    parser.add_argument("--verbose", action="store_true", help="log every request and failure")
    parser.add_argument("--log", help="write the log to this file instead of standard error")
    options = parser.parse_args()
    VERBOSE = options.verbose or options.log is not None
    if options.log:
        sys.stderr = open(options.log, "a", buffering=1)

    if options.report_port is None:
        def print_line(line):
            print(line, flush=True)
        serve(print_line, lambda: time.sleep(LONGEST_LIFE_SECONDS))
        return

    with socket.create_connection((HOST, options.report_port), timeout=30) as control:
        def send_line(line):
            control.sendall((line + "\n").encode("ascii"))

        def until_closed():
            control.settimeout(LONGEST_LIFE_SECONDS)
            try:
                while control.recv(4096):
                    pass
            except OSError:
                pass

        serve(send_line, until_closed)


if __name__ == "__main__":
    main()
