#!/usr/bin/env python3
"""Folder listings: Kx_WebServer against nginx (autoindex) and lighttpd (dir-listing).

Part 1, throughput: folders of 200, 1,000 and 10,000 small files, each listed
with `wrk -t1 -cN -dSs -H 'Connection: close'`, rounds interleaved across the
servers, one table per folder size.

Part 2, the others while a big listing is built: for each server, wrk keeps
BENCH_BIG_CONNECTIONS connections asking for the 10,000-entry listing while a
second wrk (one connection) asks for a 1 KiB file; the table shows the small
requests' latency and the listings completed meanwhile. A server that builds
a whole listing in one go on its only thread makes the small requests wait.

Environment (see README.md for the shared knobs):
  BENCH_SECONDS          wrk duration per round, seconds       (default 5)
  BENCH_CONNECTIONS      wrk connections in part 1             (default 10)
  BENCH_ROUNDS           rounds per server and size            (default 3)
  BENCH_SIZES            folder sizes                          (default 200,1000,10000)
  BENCH_BIG_CONNECTIONS  listing connections in part 2         (default 4)
  BENCH_SERVERS, BENCH_KX_BIN, BENCH_PIN_SERVER, BENCH_PIN_CLIENT, BENCH_KEEP
"""

import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

SMALL_PATH = "/small.html"


def listing_path(entries: int) -> str:
    return f"/Share/l{entries}/"


def make_servers(ws: B.Workspace, names: list[str]) -> list[B.Server]:
    servers = []
    for name in names:
        if name == "kx":
            servers.append(ws.server("kx", settings={"AllowListing": 1}))
        elif name == "nginx":
            servers.append(ws.server("nginx", server_extra="        location /Share/ { autoindex on; }"))
        else:
            servers.append(ws.server("lighttpd", modules=["mod_dirlisting"],
                                     extra='$HTTP["url"] =~ "^/Share/" { dir-listing.activate = "enable" }'))
    return servers


def others_while_listing(server: B.Server, seconds: int, big_connections: int) -> dict:
    """Small requests on one connection while `big_connections` ask for the big listing."""
    results: dict[str, B.WrkResult] = {}

    def load(key: str, path: str, connections: int) -> None:
        results[key] = B.run_wrk(server.url(path), seconds, connections)

    big = threading.Thread(target=load, args=("big", listing_path(10000), big_connections))
    big.start()
    load("small", SMALL_PATH, 1)
    big.join()
    small, listing = results["small"], results["big"]
    return {
        "server": server.label,
        "small req/s": f"{small.rps:.0f}",
        "small p50 ms": B._fmt(small.latency_pct_ms.get("50", float("nan")), ".2f"),
        "small p99 ms": B._fmt(small.latency_pct_ms.get("99", float("nan")), ".2f"),
        "small max ms": B._fmt(small.latency_max_ms, ".2f"),
        "listings/s": f"{listing.rps:.0f}",
    }


def print_rows(title: str, rows: list[dict]) -> None:
    head = list(rows[0].keys())
    widths = [max(len(h), *(len(r[h]) for r in rows)) for h in head]
    print(title)
    print("  ".join(h.ljust(w) if i == 0 else h.rjust(w) for i, (h, w) in enumerate(zip(head, widths))))
    for r in rows:
        print("  ".join(r[h].ljust(w) if i == 0 else r[h].rjust(w) for i, (h, w) in enumerate(zip(head, widths))))
    sys.stdout.flush()


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 5)
    connections = B.env_int("BENCH_CONNECTIONS", 10)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    sizes = [int(s) for s in B.env_list("BENCH_SIZES", ["200", "1000", "10000"])]
    big_connections = B.env_int("BENCH_BIG_CONNECTIONS", 4)

    B.prepare_host()
    names = B.selected_servers()
    if not names:
        sys.exit("no server to run")

    with B.Workspace() as ws:
        ws.docroot.add_file("small.html", 1024)
        for entries in sorted(set(sizes) | {10000}):
            ws.docroot.add_dir(f"Share/l{entries}", entries=entries)
        servers = make_servers(ws, names)
        for s in servers:
            s.start()
        B.log(B.host_notes())

        for entries in sizes:
            path = listing_path(entries)
            summaries = B.compare(servers, path, rounds, seconds, connections)
            print()
            B.print_table(f"listing of {entries} entries: GET {path}, Connection: close, "
                          f"wrk -t1 -c{connections} -d{seconds}s, {rounds} round(s) interleaved", summaries)

        rows = []
        for s in servers:
            B.log(f"[{s.label}] small requests while {big_connections} connections list 10,000 entries")
            rows.append(others_while_listing(s, seconds, big_connections))
        print()
        print_rows(f"small requests (GET {SMALL_PATH}, 1 connection) while {big_connections} connections "
                   f"ask for {listing_path(10000)}, wrk -d{seconds}s", rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
