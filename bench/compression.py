#!/usr/bin/env python3
"""Text sent gzip-compressed: Kx_WebServer (Compress 1) against nginx's gzip
at the same level (6), and each server sending the same files as they are.

Two HTML files: a page of 8 KiB (a home page) and one of 1 MiB. For each,
one curl fetch per server with "Accept-Encoding: gzip" gives the bytes on
the wire (the body as sent); then wrk asks for it, with that header, over
BENCH_CONNECTIONS (4) kept-alive connections for BENCH_SECONDS (5) seconds,
in BENCH_ROUNDS (3) rounds interleaved across the servers. The table gives
the median requests per second and the server's CPU time per request; the
"plain" rows are the same requests without the header. Machine shared:
read ratios, not absolute figures.

  BENCH_SECONDS, BENCH_ROUNDS, BENCH_CONNECTIONS, BENCH_KX_BIN, BENCH_KEEP
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

GZIP = "Accept-Encoding: gzip"
NGINX_GZIP = """    gzip on;
    gzip_comp_level 6;
    gzip_min_length 1024;
    gzip_vary on;
    gzip_types text/css application/javascript application/json image/svg+xml text/plain text/xml;"""


def page(size: int) -> bytes:
    rows = []
    total = 0
    i = 0
    while total < size:
        row = f"<tr><td><a href=\"/photos/{i:05d}.jpg\">Holiday photo {i}</a></td><td>{(i * 7919) % 100003} KiB</td></tr>\n"
        rows.append(row)
        total += len(row)
        i += 1
    return ("".join(rows)).encode()[:size]


def wire_bytes(port: int, path: str) -> tuple[int, str]:
    run = subprocess.run(["curl", "-sS", "--fail", "-H", GZIP, "-o", "/dev/null", "-D", "-",
                          "-w", "%{size_download}", f"http://{B.LOOPBACK}:{port}{path}"],
                         capture_output=True, text=True, check=True)
    lines = run.stdout.strip().splitlines()
    encoding = next((line.split(":", 1)[1].strip() for line in lines
                     if line.lower().startswith("content-encoding:")), "identity")
    return int(lines[-1]), encoding


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 5)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    connections = B.env_int("BENCH_CONNECTIONS", 4)
    if not B.kx_available():
        sys.exit("Kx_WebServer binary missing")
    B.prepare_host()
    with B.Workspace() as ws:
        files = {"/home.html": 8 * 1024, "/big.html": 1 << 20}
        for path, size in files.items():
            with open(os.path.join(ws.docroot.path, path[1:]), "wb") as f:
                f.write(page(size))
        kx = ws.server("kx", settings={"Compress": 1, "KeepAlive": 1}).start()
        nginx = ws.server("nginx", http_extra=NGINX_GZIP).start()
        B.log(B.host_notes())
        rows = []
        for path, size in files.items():
            wire = {s.label: wire_bytes(s.port, path) for s in (kx, nginx)}
            for header, form in (([GZIP], "gzip"), ([], "plain")):
                summaries = B.compare([kx, nginx], path, rounds, seconds, connections, pause=0.5, headers=header)
                for summary in summaries:
                    sent = wire[summary.label][0] if form == "gzip" else size
                    rows.append((path, size, form, summary.label, sent, summary.rps_median, summary.cpu_us_median,
                                 wire[summary.label][1] if form == "gzip" else "identity"))
    print(f"\ncompressed text, {rounds} round(s) of {seconds}s interleaved, {connections} kept-alive connections")
    print(f"{'file':11} {'bytes':>8} {'form':5} {'server':6} {'on the wire':>11} {'coding':8} {'req/s':>8} "
          f"{'CPU us/req':>10}")
    for path, size, form, label, sent, rps, cpu, coding in rows:
        print(f"{path:11} {size:8} {form:5} {label:6} {sent:11} {coding:8} {rps:8.0f} {cpu:10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
