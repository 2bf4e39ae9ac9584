#!/usr/bin/env python3
"""Soak: sustained one-connection-per-request load on one server while its
resident memory (and open fds, threads) is sampled every few seconds.

Prints the sample series and first / last / max RSS, so growth over the run
(a leak, an unbounded cache) shows up. See README.md.

Environment:
  BENCH_SECONDS      length of the load, seconds           (default 60)
  BENCH_INTERVAL     seconds between samples               (default 5)
  BENCH_CONNECTIONS  wrk connections                       (default 50)
  BENCH_THREADS      wrk threads                           (default 1)
  BENCH_PATH         URL path requested                    (default /small.html)
  BENCH_SERVER       kx, nginx or lighttpd                 (default kx)
  BENCH_KX_BIN       Kx_WebServer binary     (default <repo>/build/bin/Kx_WebServer)
  BENCH_PIN_SERVER   CPU list for the server via taskset    (default: not pinned)
  BENCH_PIN_CLIENT   CPU list for wrk via taskset          (default: not pinned)
  BENCH_KEEP=1       keep the temporary folder (configs, logs)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 60)
    interval = B.env_float("BENCH_INTERVAL", 5.0)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    threads = B.env_int("BENCH_THREADS", 1)
    path = B.env_str("BENCH_PATH", "/small.html")
    kind = B.env_str("BENCH_SERVER", "kx")
    if kind not in B.SERVER_CLASSES:
        sys.exit(f"BENCH_SERVER must be one of {', '.join(B.SERVER_CLASSES)}")
    if kind == "kx" and not B.kx_available():
        sys.exit(f"Kx_WebServer binary not found: {B.env_str('BENCH_KX_BIN', B.DEFAULT_KX_BIN)}")

    B.prepare_host()
    with B.Workspace(prefix="kxsoak-") as ws:
        ws.docroot.add_file("small.html", 1024)
        ws.docroot.add_file("index.html", 1024)
        srv = ws.server(kind).start()
        probe = srv.probe_text(path)
        B.log(B.host_notes())
        B.log(f"[{srv.label}] port {srv.port}, pids {srv.pids()}: GET {path} -> {probe}")
        B.log(f"soak: {seconds}s, {connections} connections, sample every {interval:g}s")
        res = B.soak_run(srv, path, seconds, connections, interval=interval, threads=threads)

        w = res.wrk
        print(f"\nsoak: {srv.label}, GET {path}, Connection: close, "
              f"wrk -t{threads} -c{connections} -d{seconds}s, sample every {interval:g}s")
        print(f"probe: {probe}")
        print(f"{'t s':>7}  {'RSS KiB':>9}  {'fds':>6}  {'threads':>7}")
        for i, s in enumerate(res.samples):
            note = "   (before the load)" if i == 0 else (
                "   (end of the load)" if i == len(res.samples) - 1 else "")
            print(f"{s.t:7.1f}  {s.rss_kib:9d}  {s.fds:6d}  {s.threads:7d}{note}")
        if res.idle_sample:
            s = res.idle_sample
            print(f"{s.t:7.1f}  {s.rss_kib:9d}  {s.fds:6d}  {s.threads:7d}   (idle, after the load)")
        rss = [s.rss_kib for s in res.samples]
        first, last, peak = rss[0], rss[-1], max(rss)
        print(f"RSS KiB: first {first}  last {last}  max {peak}  "
              f"growth last-first {last - first:+d} ({(last - first) * 100.0 / first if first else 0:+.1f}%)")
        cpu_us = res.cpu_s * 1e6 / w.requests if w.requests else float("nan")
        print(f"requests {w.requests} in {w.seconds:.1f}s = {w.rps:.0f} req/s, "
              f"CPU {cpu_us:.1f} us/req, wrk CPU {w.client_cpu_pct:.0f}%, non-2xx {w.non2xx}, socket errors: connect {w.err_connect}, "
              f"read {w.err_read}, write {w.err_write}, timeout {w.err_timeout}")
        code = srv.stop()
        took = f" after {srv.stop_seconds:.2f}s" if srv.stop_seconds is not None else " (killed)"
        print(f"server exit status after SIGTERM: {code}{took}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
