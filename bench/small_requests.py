#!/usr/bin/env python3
"""Small requests, one connection per request: Kx_WebServer against nginx, lighttpd
and a bare epoll loop that answers a fixed 1 KiB page from memory. With
BENCH_KEEPALIVE=1, over kept-alive connections instead (the bare loop, which
closes after every answer, is left out by default).

Every server serves the same document root; each is asked for /small.html
(a 1 KiB file) with `wrk -t1 -cN -dSs -H 'Connection: close'` (without the
header when kept alive). Rounds are interleaved across servers
(A B C A B C ...). Under the table, Kx_WebServer's CPU per request is given
against the bare loop's. See README.md.

Environment:
  BENCH_SECONDS      wrk duration per round, seconds        (default 10)
  BENCH_CONNECTIONS  wrk connections                        (default 50)
  BENCH_ROUNDS       rounds per server                      (default 3)
  BENCH_THREADS      wrk threads                            (default 1)
  BENCH_PATH         URL path requested                     (default /small.html)
  BENCH_SERVERS      comma list among kx,bare,nginx,lighttpd (default all four)
  BENCH_KX_BIN       Kx_WebServer binary     (default <repo>/build/bin/Kx_WebServer)
  BENCH_KX_BINS      comma list of Kx_WebServer binaries to compare, in place of kx
                     (labelled kx1, kx2, ...)
  BENCH_BARE_BIN     the bare loop           (default <repo>/build/bin/kx_bare_epoll)
  BENCH_PIN_SERVER   CPU list for the server via taskset    (default: not pinned)
  BENCH_PIN_CLIENT   CPU list for wrk via taskset, e.g. 1   (default: not pinned)
  BENCH_KEEPALIVE=1  connections kept alive: no 'Connection: close' header
  BENCH_KEEP=1       keep the temporary folder (configs, logs)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    threads = B.env_int("BENCH_THREADS", 1)
    path = B.env_str("BENCH_PATH", "/small.html")
    keep_alive = B.env_int("BENCH_KEEPALIVE", 0) == 1

    B.prepare_host()
    names = B.selected_servers(["kx", "nginx", "lighttpd"] if keep_alive else ["kx", "bare", "nginx", "lighttpd"])
    if not names:
        sys.exit("no server to run")

    with B.Workspace() as ws:
        ws.docroot.add_file("small.html", 1024)
        ws.docroot.add_file("index.html", 1024)
        binaries = B.env_list("BENCH_KX_BINS", [])
        servers = []
        for n in names:
            if n == "kx" and binaries:
                servers += [ws.server("kx", binary=b, label=f"kx{i + 1}") for i, b in enumerate(binaries)]
            else:
                servers.append(ws.server(n))
        for s in servers:
            s.start()
        B.log(B.host_notes())
        wrk_kw = {"headers": []} if keep_alive else {}
        summaries = B.compare(servers, path, rounds, seconds, connections, threads=threads, **wrk_kw)
        framing = "kept alive" if keep_alive else "Connection: close"
        title = (f"small requests: GET {path} (1 KiB file), {framing}, "
                 f"wrk -t{threads} -c{connections} -d{seconds}s, {rounds} round(s) interleaved")
        print()
        B.print_table(title, summaries)
        by_label = {s.label: s for s in summaries}
        if "kx" in by_label and "bare" in by_label:
            kx, bare = by_label["kx"].cpu_us_median, by_label["bare"].cpu_us_median
            print(f"CPU per request, kx against the bare loop: {kx:.1f} / {bare:.1f} us = "
                  f"{kx / bare:.2f} (target: at most 1.10)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
