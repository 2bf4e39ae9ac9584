#!/usr/bin/env python3
"""What the access log costs: Kx_WebServer with file logging off and on, and
nginx writing its own access log, one connection per request.

Every server is asked for the same missing path (Kx_WebServer answers 404 to
every path until it publishes files), so each request is answered and logged
the same way. After the rounds the script counts the lines in Kx_WebServer's
log files: every answered request must be there.

Environment: BENCH_SECONDS (10), BENCH_CONNECTIONS (50), BENCH_ROUNDS (3),
BENCH_THREADS (1), BENCH_PATH (/missing.html), BENCH_KX_BIN, BENCH_KEEP,
BENCH_PIN_SERVER, BENCH_PIN_CLIENT. See README.md.
"""

import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402


def count_log_lines(kx: B.Server) -> int:
    lines = 0
    for name in glob.glob(os.path.join(kx.home, "log", "WebServer", "Kx_HttpAccess_*.log")):
        with open(name, "rb") as f:
            lines += sum(1 for line in f if not line.startswith(b"#"))
    return lines


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    threads = B.env_int("BENCH_THREADS", 1)
    path = B.env_str("BENCH_PATH", "/missing.html")
    if not B.kx_available():
        sys.exit("Kx_WebServer is not built")

    B.prepare_host()
    with B.Workspace() as ws:
        ws.docroot.add_file("index.html", 1024)
        quiet = ws.server("kx", label="kx-nolog", settings={"EnableFileLogging": 0})
        logged = ws.server("kx", label="kx-log", settings={"EnableFileLogging": 1})
        nginx = ws.server("nginx", label="nginx-log")
        nginx.server_extra = f"access_log {nginx.workdir}/access.log;"
        servers = [quiet, logged, nginx]
        for s in servers:
            s.start()
        B.log(B.host_notes())
        summaries = B.compare(servers, path, rounds, seconds, connections, threads=threads)
        title = (f"access log: GET {path}, Connection: close, wrk -t{threads} -c{connections} -d{seconds}s, "
                 f"{rounds} round(s) interleaved")
        print()
        B.print_table(title, summaries)
        logged.stop()
        answered = next(s for s in summaries if s.label == "kx-log").requests
        print(f"  kx-log: {count_log_lines(logged)} log lines for {answered} requests counted by wrk "
              f"(plus the probe and readiness requests)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
