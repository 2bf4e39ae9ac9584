#!/usr/bin/env python3
"""HTTPS: Kx_WebServer against nginx and lighttpd, each serving the same document root
over TLS with the same P-256 certificate, TLS 1.2/1.3 and ECDHE with AES-GCM or
ChaCha20-Poly1305 (nginx and lighttpd configured to match).

Three runs, rounds interleaved across servers (A B C A B C ...):
  keep-alive  GET /small.html (1 KiB) over kept-alive connections, wrk -cN
  handshakes  the same with 'Connection: close': a full handshake per request
              (wrk does not resume sessions)
  big         GET /big.bin (10 MiB) over kept-alive connections, wrk -c4: throughput
  idle        1,000 connections, each after one request over HTTPS, kept open idle: the
              server's resident memory before and with them (Kx_WebServer is told to keep
              them 60 s and to allow them all from one address)

Environment:
  BENCH_SECONDS      wrk duration per round, seconds        (default 10)
  BENCH_CONNECTIONS  wrk connections for the small runs      (default 50)
  BENCH_ROUNDS       rounds per server                      (default 3)
  BENCH_RUNS         comma list among keep-alive,handshakes,big,idle (default all four)
  BENCH_SERVERS      comma list among kx,nginx,lighttpd      (default all three)
  BENCH_KX_BIN       Kx_WebServer binary (default <repo>/build/bin/Kx_WebServer)
  BENCH_KEEP=1       keep the temporary folder (configs, logs)
"""

import os
import resource
import socket
import ssl
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

BIG_BYTES = 10 * 1024 * 1024


def make_certificate(folder: str) -> tuple[str, str]:
    certificate = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-days", "30", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    return certificate, key


def idle_connections_memory(server: B.Server, count: int) -> tuple[int, int]:
    """The server's RSS in KiB before, and with `count` idle kept-alive HTTPS connections."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 256)), hard))
    context = ssl._create_unverified_context()
    before = server.rss_kib()
    held = []
    try:
        for _ in range(count):
            s = context.wrap_socket(socket.create_connection((B.LOOPBACK, server.tls_port), timeout=10))
            s.sendall(b"GET /small.html HTTP/1.1\r\nHost: localhost\r\n\r\n")
            got = b""
            while len(got) < 1024 or b"\r\n\r\n" not in got:
                chunk = s.recv(65536)
                if not chunk:
                    break
                got += chunk
            held.append(s)
        time.sleep(1)
        return before, server.rss_kib()
    finally:
        for s in held:
            s.close()


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    runs = B.env_list("BENCH_RUNS", ["keep-alive", "handshakes", "big", "idle"])

    B.prepare_host()
    names = B.selected_servers(["kx", "nginx", "lighttpd"])
    if not names:
        sys.exit("no server to run")

    with B.Workspace() as ws:
        ws.docroot.add_file("small.html", 1024)
        ws.docroot.add_file("big.bin", BIG_BYTES)
        ws.docroot.add_file("index.html", 1024)
        certificate, key = make_certificate(ws.path)
        idle_settings = {"KeepAliveTimeout": 60, "MaxConnectionsPerAddress": 0}
        servers = [(ws.server(n, settings=idle_settings) if n == "kx" else ws.server(n)).serve_tls(certificate, key)
                   for n in names]
        for s in servers:
            s.start()
        B.log(B.host_notes())
        plan = {
            "keep-alive": ("/small.html", connections, {"headers": []}, "1 KiB file, kept alive"),
            "handshakes": ("/small.html", connections, {}, "1 KiB file, Connection: close (a full handshake each)"),
            "big": ("/big.bin", 4, {"headers": []}, "10 MiB file, kept alive"),
        }
        for run in runs:
            if run == "idle":
                print()
                print("HTTPS idle: 1000 kept-alive connections after one request each, server RSS")
                for s in servers:
                    before, held = idle_connections_memory(s, 1000)
                    print(f"{s.label}: {before} KiB before, {held} KiB with them: {held - before} KiB more")
                continue
            path, conns, wrk_kw, what = plan[run]
            summaries = B.compare(servers, path, rounds, seconds, conns, **wrk_kw)
            print()
            B.print_table(f"HTTPS {run}: GET {path} ({what}), wrk -t1 -c{conns} -d{seconds}s, "
                          f"{rounds} round(s) interleaved", summaries)
            if run == "big":
                for s in summaries:
                    mib = [r.wrk.requests * BIG_BYTES / r.wrk.seconds / 2**20 for r in s.rounds]
                    print(f"{s.label}: {sorted(mib)[len(mib) // 2]:.0f} MiB/s (median)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
