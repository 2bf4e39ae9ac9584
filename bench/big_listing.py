#!/usr/bin/env python3
"""One big folder listed: Kx_WebServer's classic page, its table page and its
JSON against nginx's autoindex (HTML and JSON).

The folder holds BENCH_ENTRIES (100,000) files with assorted sizes (sparse)
and names. Each round asks every server, in turn, for the whole listing from
BENCH_CLIENTS clients at once (Connection: close, the body read to its end);
rounds are interleaved across the servers. Per server the table gives:

  * ms/listing: median wall time of one listing, request sent to last byte,
    as the client saw it;
  * CPU ms/listing and CPU ns/entry: the server's CPU time (user + system,
    whole process tree) over the rounds, per listing and per entry;
  * body KiB: the size of one listing;
  * RSS idle, RSS peak: VmRSS before the first round and the high-water mark
    VmHWM after the last, summed over the process tree (nginx: master and
    worker), KiB; peak - idle is what listing cost in memory.

Environment (see README.md for the shared knobs):
  BENCH_ENTRIES     files in the folder                         (default 100000)
  BENCH_ROUNDS      rounds                                      (default 5)
  BENCH_CLIENTS     clients asking at once in each round        (default 1)
  BENCH_SERVERS     of classic,modern,json,nginx,nginx-json     (default all)
  BENCH_KX_BIN      the Kx_WebServer binary
  BENCH_KX_BASELINE another Kx_WebServer binary, listed as "baseline" with
                    the classic page (an earlier build, to compare against)
  BENCH_PIN_SERVER, BENCH_KEEP
"""

import os
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

FOLDER = "Share/big"
PATH = "/" + FOLDER + "/"
ALL = ["classic", "modern", "json", "nginx", "nginx-json"]


def make_folder(docroot: B.DocRoot, entries: int) -> None:
    folder = os.path.join(docroot.path, FOLDER)
    os.makedirs(folder, exist_ok=True)
    for d in (os.path.dirname(folder), folder):
        os.chmod(d, 0o755)
    for i in range(entries):
        name = os.path.join(folder, f"photo {i:06d} - holiday.jpg" if i % 3 else f"Notes_{i:06d}.txt")
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.ftruncate(fd, (i * 7919) % 50_000_000)  # sparse: sizes from bytes to MiB
        os.close(fd)


def hwm_kib(root_pid: int) -> int:
    total = 0
    for pid in B.process_tree(root_pid):
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def fetch(port: int, path: str) -> tuple[float, int]:
    """One listing over a fresh connection: (seconds, body bytes)."""
    start = time.monotonic()
    with socket.create_connection((B.LOOPBACK, port), timeout=120) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n".encode())
        received = bytearray()
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            received += chunk
    seconds = time.monotonic() - start
    head, _, body = bytes(received).partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200"):
        raise RuntimeError(f"port {port} {path}: {head[:80]!r}")
    return seconds, len(body)


def fetch_together(port: int, path: str, clients: int) -> list[tuple[float, int]]:
    results: list[tuple[float, int]] = [(0.0, 0)] * clients

    def one(i: int) -> None:
        results[i] = fetch(port, path)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def make_servers(ws: B.Workspace, names: list[str]) -> list[tuple[str, B.Server, str]]:
    """(label, server, path) per name; the JSON form shares the table page's server."""
    out = []
    baseline = B.env_str("BENCH_KX_BASELINE", "")
    if baseline:
        out.append(("baseline", ws.server("kx", label="baseline", binary=baseline, settings={"ListingStyle": 0}),
                     PATH))
    modern = None
    for name in names:
        if name == "classic":
            out.append((name, ws.server("kx", label=name, settings={"ListingStyle": 0}), PATH))
        elif name in ("modern", "json"):
            modern = modern or ws.server("kx", label="modern", settings={"ListingStyle": 1})
            out.append((name, modern, PATH if name == "modern" else PATH + "?format=json"))
        elif name == "nginx":
            out.append((name, ws.server("nginx", server_extra="        location /Share/ { autoindex on; }"), PATH))
        elif name == "nginx-json":
            extra = "        location /Share/ { autoindex on; autoindex_format json; }"
            out.append((name, ws.server("nginx", label=name, server_extra=extra), PATH))
    return out


def main() -> int:
    entries = B.env_int("BENCH_ENTRIES", 100_000)
    rounds = B.env_int("BENCH_ROUNDS", 5)
    clients = B.env_int("BENCH_CLIENTS", 1)
    names = [n for n in B.env_list("BENCH_SERVERS", ALL) if n in ALL]
    if not B.kx_available():
        names = [n for n in names if n.startswith("nginx")]
        B.log("Kx_WebServer binary missing: nginx only")
    B.prepare_host()

    with B.Workspace() as ws:
        B.log(f"making {entries} entries")
        make_folder(ws.docroot, entries)
        targets = make_servers(ws, names)
        started: list[B.Server] = []
        for _, server, _ in targets:
            if server not in started:
                started.append(server.start())
        B.log(B.host_notes())
        idle = {s.label: s.rss_kib() for s in started}
        times: dict[str, list[float]] = {label: [] for label, _, _ in targets}
        cpu: dict[str, float] = {label: 0.0 for label, _, _ in targets}
        size: dict[str, int] = {}
        for r in range(rounds):
            for label, server, path in targets:
                before = server.cpu_seconds()
                results = fetch_together(server.port, path, clients)
                cpu[label] += server.cpu_seconds() - before
                times[label] += [t for t, _ in results]
                size[label] = results[0][1]
            B.log(f"round {r + 1}/{rounds} done")
        peak = {s.label: hwm_kib(s.pid) for s in started}

        listings = rounds * clients
        print(f"\nlisting of {entries} entries: GET {PATH}, {clients} client(s) at once, {rounds} round(s) "
              f"interleaved, Connection: close")
        head = ["server", "ms/listing", "CPU ms/listing", "CPU ns/entry", "body KiB", "RSS idle KiB",
                "RSS peak KiB", "peak-idle KiB"]
        rows = []
        for label, server, _ in targets:
            cpu_per = cpu[label] / listings
            rows.append([label, f"{statistics.median(times[label]) * 1000:.0f}", f"{cpu_per * 1000:.0f}",
                         f"{cpu_per * 1e9 / entries:.0f}", f"{size[label] // 1024}", str(idle[server.label]),
                         str(peak[server.label]), str(peak[server.label] - idle[server.label])])
        widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(head)]
        print("  ".join(h.ljust(w) if i == 0 else h.rjust(w) for i, (h, w) in enumerate(zip(head, widths))))
        for r in rows:
            print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
        print("(json shares modern's server: one RSS for both)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
