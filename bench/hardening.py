#!/usr/bin/env python3
"""Hostile-client loads against Kx_WebServer alone, each bounded in count and
time, loopback only. Each scenario prints the figure it exists for.

  python3 bench/hardening.py crash        programs started in a loop while other
                                          clients send half a request and reset
  python3 bench/hardening.py missing      RSS after many distinct missing paths (long
                                          paths and Referers with BENCH_PATH_BYTES and
                                          BENCH_REFERER_BYTES)
  python3 bench/hardening.py heads        RSS while many clients hold 60 KiB unfinished
                                          heads, and after they have gone; small-request
                                          latency from another address meanwhile
  python3 bench/hardening.py slowreaders  small-request latency from another address
                                          while many clients never read their answers
  python3 bench/hardening.py settings     time to the first answer with many values in
                                          registry.reg (it writes its missing defaults back)
  python3 bench/hardening.py slowposts    processes and threads while many clients
                                          post to a program a byte at a time
  python3 bench/hardening.py quietbodies  RSS while many clients send a chunked body of
                                          4 MiB - 1 without its last chunk and go quiet,
                                          to a static file and to a program
  python3 bench/hardening.py trickledposts  how long a real upload waits while 16
                                          clients trickle their bodies to a program

Environment:
  BENCH_SECONDS        length of crash / slowreaders / slowposts /
                       trickledposts                                (60 / 30 / 20 / 30)
  BENCH_PATHS          distinct missing paths (missing)             (100000)
  BENCH_PATH_BYTES     length of each missing path (missing)        (18)
  BENCH_REFERER_BYTES  length of a Referer sent with each (missing) (0: none)
  BENCH_HEADS          clients with unfinished heads (heads)        (2000)
  BENCH_BODIES         quiet chunked bodies (quietbodies)           (100)
  BENCH_TRICKLES       trickled posts (trickledposts)               (16)
  BENCH_HEADS_NOFILE   server's descriptor limit for heads          (1024)
  BENCH_PROBE_FROM     source address of the latency probes         (127.0.0.2)
  BENCH_PER_ADDRESS    "MaxConnectionsPerAddress" for heads and slowreaders (the server's default)
  BENCH_READERS        slow readers (slowreaders)                   (1000)
  BENCH_POSTS          slow posts (slowposts)                       (1500)
  BENCH_SEND_TIMEOUT   "SendTimeout" for slowreaders, seconds       (10)
  BENCH_VALUES         values in registry.reg (settings); a file over 1 MiB
                       (about 35,000 values) is not read at all      (30000)
  BENCH_SERVER_NOFILE  server's descriptor limit for slowreaders    (1024)
  BENCH_KX_BIN         Kx_WebServer binary   (default <repo>/build/bin/Kx_WebServer)
"""

import os
import socket
import statistics
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

PROGRAM = "prog.cgi"
# Reads its whole body, then answers: the run lasts as long as the body does.
PROGRAM_TEXT = ("#!/bin/sh\n"
                "head -c \"${CONTENT_LENGTH:-0}\" >/dev/null\n"
                "printf 'Content-Type: text/plain\\r\\n\\r\\nran'\n")


class LimitedKx(B.KxServer):
    """Kx_WebServer with a descriptor limit of its own (prlimit execs it)."""

    def __init__(self, *args, nofile: int = 0, **kw):
        super().__init__(*args, **kw)
        self.nofile = nofile

    def _command(self):
        argv, env = super()._command()
        if self.nofile:
            argv = ["prlimit", f"--nofile={self.nofile}:{self.nofile}", "--"] + argv
        return argv, env


def per_address(settings: dict | None = None) -> dict:
    """`settings` with BENCH_PER_ADDRESS as "MaxConnectionsPerAddress", when set."""
    settings = dict(settings or {})
    if os.environ.get("BENCH_PER_ADDRESS"):
        settings["MaxConnectionsPerAddress"] = B.env_int("BENCH_PER_ADDRESS", 64)
    return settings


def start_kx(ws: B.Workspace, settings: dict | None = None, nofile: int = 0) -> LimitedKx:
    ws.docroot.add_file("small.html", 1024)
    ws.docroot.add_file("index.html", 1024)
    scripts = os.path.join(ws.docroot.path, "Scripts")
    os.makedirs(scripts, exist_ok=True)
    with open(os.path.join(scripts, PROGRAM), "w") as f:
        f.write(PROGRAM_TEXT)
    os.chmod(os.path.join(scripts, PROGRAM), 0o755)
    srv = LimitedKx(ws.docroot, ws.path, settings=settings, nofile=nofile)
    ws.servers.append(srv)
    data = os.path.join(srv.home, "data", "WebServer")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "Executables.txt"), "w") as f:
        f.write(f"true {PROGRAM}\r\n")
    return srv.start()


def connect(port: int, timeout: float = 10.0) -> socket.socket:
    s = socket.create_connection((B.LOOPBACK, port), timeout=timeout)
    return s


def exchange(port: int, request: bytes, timeout: float = 10.0) -> bytes:
    with connect(port, timeout) as s:
        s.sendall(request)
        chunks = []
        while True:
            data = s.recv(65536)
            if not data:
                break
            chunks.append(data)
    return b"".join(chunks)


def status_of(answer: bytes) -> int:
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0


def post(path: str, body: bytes, length: int | None = None) -> bytes:
    n = len(body) if length is None else length
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {n}\r\n\r\n").encode() + body


def probe_source() -> str:
    return os.environ.get("BENCH_PROBE_FROM", "127.0.0.2")


def probe(port: int, timeout: float = 5.0) -> tuple[int, float]:
    """One small request from the probe address: (status, seconds)."""
    t0 = time.monotonic()
    try:
        with socket.socket() as s:
            s.settimeout(timeout)
            s.bind((probe_source(), 0))
            s.connect((B.LOOPBACK, port))
            s.sendall(b"GET /small.html HTTP/1.0\r\n\r\n")
            chunks = []
            while True:
                data = s.recv(65536)
                if not data:
                    break
                chunks.append(data)
        status = status_of(b"".join(chunks))
    except OSError:
        status = 0
    return status, time.monotonic() - t0


def probe_for(port: int, seconds: float) -> list:
    """A probe every 0.25 s for `seconds`: [(t, status, seconds)]."""
    started = time.monotonic()
    samples = []
    while time.monotonic() - started < seconds:
        t0 = time.monotonic()
        status, took = probe(port)
        samples.append((t0 - started, status, took))
        time.sleep(max(0.0, 0.25 - (time.monotonic() - t0)))
    return samples


def latency_line(name: str, part: list) -> str:
    """Latency over every probe: one not answered 200 counts with the time it
    took to fail (the 5 s timeout, for one never answered)."""
    failed = sum(1 for x in part if x[1] != 200)
    if part:
        q = sorted(x[2] * 1000 for x in part)
        text = (f"median {statistics.median(q):.1f} ms, p99 {q[int(0.99 * (len(q) - 1))]:.1f} ms, "
                f"max {q[-1]:.1f} ms")
    else:
        text = "no probe"
    return f"  {name:>12}: {len(part)} requests, {failed} not 200; {text}"


def server_alive(srv: B.Server) -> bool:
    return srv.proc is not None and srv.proc.poll() is None


def children_of(pid: int) -> int:
    count = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        count += int(fields[1]) == pid
    return count


# --------------------------------------------------------------------------

def crash() -> int:
    seconds = B.env_int("BENCH_SECONDS", 60)
    with B.Workspace(prefix="kxharden-") as ws:
        srv = start_kx(ws)
        stop = time.monotonic() + seconds
        counts = {"answered": 0, "failed": 0, "resets": 0}
        lock = threading.Lock()

        def programs():
            while time.monotonic() < stop and server_alive(srv):
                try:
                    answer = exchange(srv.port, post(f"/Scripts/{PROGRAM}", b"0123456789"))
                    ok = status_of(answer) == 200 and answer.endswith(b"ran")
                except OSError:
                    ok = False
                with lock:
                    counts["answered" if ok else "failed"] += 1

        def resets():
            linger = struct.pack("ii", 1, 0)
            while time.monotonic() < stop and server_alive(srv):
                try:
                    s = connect(srv.port, 2.0)
                    s.sendall(b"GET /index.html HTTP/1.1\r\nHo")
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, linger)
                    s.close()
                except OSError:
                    pass
                with lock:
                    counts["resets"] += 1

        workers = [threading.Thread(target=programs) for _ in range(4)]
        workers += [threading.Thread(target=resets) for _ in range(4)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        alive = server_alive(srv)
        code = srv.proc.returncode
        print(f"crash: {seconds}s, 4 program clients, 4 resetting clients")
        print(f"server {'still running' if alive else f'ended with status {code}'}; "
              f"programs answered {counts['answered']}, failed {counts['failed']}; "
              f"resets {counts['resets']}")
        return 0 if alive and counts["failed"] == 0 else 1


def missing() -> int:
    total = B.env_int("BENCH_PATHS", 100000)
    path_bytes = B.env_int("BENCH_PATH_BYTES", 18)
    referer_bytes = B.env_int("BENCH_REFERER_BYTES", 0)
    referer = f"Referer: http://r/{'r' * max(0, referer_bytes - 9)}\r\n" if referer_bytes else ""
    threads = 8
    with B.Workspace(prefix="kxharden-") as ws:
        srv = start_kx(ws)
        time.sleep(1)
        before = srv.rss_kib()
        next_index = [0]
        lock = threading.Lock()
        failures = [0]

        def worker():
            while True:
                with lock:
                    i = next_index[0]
                    next_index[0] += 1
                if i >= total:
                    return
                try:
                    path = f"/missing/{i:08d}".ljust(path_bytes, "p")
                    request = f"GET {path} HTTP/1.0\r\n{referer}\r\n".encode()
                    if status_of(exchange(srv.port, request)) != 404:
                        failures[0] += 1
                except OSError:
                    failures[0] += 1

        started = time.monotonic()
        workers = [threading.Thread(target=worker) for _ in range(threads)]
        for w in workers:
            w.start()
        peak = before
        while any(w.is_alive() for w in workers):
            time.sleep(0.5)
            peak = max(peak, srv.rss_kib())
        took = time.monotonic() - started
        after = srv.rss_kib()
        time.sleep(3)
        idle = srv.rss_kib()
        print(f"missing: {total} distinct missing paths of {path_bytes} bytes, Referer of {referer_bytes} bytes, "
              f"in {took:.1f}s ({failures[0]} not 404)")
        print(f"RSS KiB: before {before}, peak {peak}, at the end {after}, 3 s later {idle}")
        return 0


def heads() -> int:
    count = B.env_int("BENCH_HEADS", 2000)
    nofile = B.env_int("BENCH_HEADS_NOFILE", 1024)
    B.raise_nofile()
    line = b"X-Padding: " + b"p" * 1000 + b"\r\n"
    head = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + line * 60  # about 60 KiB, never ended
    with B.Workspace(prefix="kxharden-") as ws:
        srv = start_kx(ws, settings=per_address(), nofile=nofile)
        time.sleep(1)
        before = srv.rss_kib()
        held = []
        samples = []
        prober = threading.Thread(target=lambda: samples.extend(probe_for(srv.port, 15)))
        prober.start()
        for _ in range(count):
            try:
                s = socket.create_connection((B.LOOPBACK, srv.port), timeout=5)
                s.setblocking(False)
                try:
                    s.send(head)  # as much as the server takes; a closed one stays closed
                except OSError:
                    pass
                held.append(s)
            except OSError:
                continue
        time.sleep(2)
        loaded = srv.rss_kib()
        prober.join()
        for s in held:
            s.close()
        time.sleep(3)
        after = srv.rss_kib()
        print(f"heads: {len(held)} clients from {B.LOOPBACK} holding a 60 KiB unfinished head, "
              f"server nofile {nofile}; a small request from {probe_source()} every 0.25 s for 15 s")
        print(f"RSS KiB: before {before}, while held {loaded}, 3 s after they closed {after}")
        print(latency_line("whole run", samples))
        return 0


def slowreaders() -> int:
    seconds = B.env_int("BENCH_SECONDS", 30)
    readers = B.env_int("BENCH_READERS", 1000)
    timeout = B.env_int("BENCH_SEND_TIMEOUT", 10)
    nofile = B.env_int("BENCH_SERVER_NOFILE", 1024)
    B.raise_nofile()
    with B.Workspace(prefix="kxharden-") as ws:
        ws.docroot.add_file("big.bin", 8 * 1024 * 1024)
        srv = start_kx(ws, settings=per_address({"SendTimeout": timeout}), nofile=nofile)
        held = []
        for _ in range(readers):
            try:
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.settimeout(5)
                s.connect((B.LOOPBACK, srv.port))
                s.sendall(b"GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                held.append(s)
            except OSError:
                continue  # refused: the server holds enough of this address's
        B.log(f"{len(held)} slow readers connected")
        samples = probe_for(srv.port, seconds)
        for s in held:
            s.close()
        print(f"slowreaders: {len(held)} clients from {B.LOOPBACK} never reading an 8 MiB answer, server nofile "
              f"{nofile}, SendTimeout {timeout}s; a small request from {probe_source()} every 0.25 s for {seconds}s")
        for name, part in (("first 5 s", [x for x in samples if x[0] < 5]),
                           (f"after {timeout + 5} s", [x for x in samples if x[0] >= timeout + 5]),
                           ("whole run", samples)):
            print(latency_line(name, part))
        return 0


def slowposts() -> int:
    seconds = B.env_int("BENCH_SECONDS", 20)
    posts = B.env_int("BENCH_POSTS", 1500)
    B.raise_nofile()
    with B.Workspace(prefix="kxharden-") as ws:
        srv = start_kx(ws, nofile=16384)
        held = []
        for _ in range(posts):
            try:
                s = socket.create_connection((B.LOOPBACK, srv.port), timeout=5)
                s.sendall(post(f"/Scripts/{PROGRAM}", b"x", 100000))
                s.setblocking(False)
                held.append(s)
            except OSError:
                break
        B.log(f"{len(held)} slow posts connected")
        started = time.monotonic()
        peak = {"children": 0, "threads": 0, "fds": 0}
        while time.monotonic() - started < seconds:
            for s in held:
                try:
                    s.send(b"x")
                except OSError:
                    pass
            peak["children"] = max(peak["children"], children_of(srv.pid))
            peak["threads"] = max(peak["threads"], B._read_threads(srv.pid))
            peak["fds"] = max(peak["fds"], B._count_fds(srv.pid))
            time.sleep(2)
        for s in held:
            s.close()
        time.sleep(1)
        try:
            probe = status_of(exchange(srv.port, b"GET /small.html HTTP/1.0\r\n\r\n", 10.0))
        except OSError:
            probe = 0
        print(f"slowposts: {len(held)} clients posting a byte every 2 s to a program for {seconds}s")
        print(f"peak: {peak['children']} child processes, {peak['threads']} server threads, "
              f"{peak['fds']} server descriptors; a small request afterwards: {probe}")
        return 0


def settings() -> int:
    count = B.env_int("BENCH_VALUES", 30000)
    values = {f"Value{i}": i for i in range(count)}
    with B.Workspace(prefix="kxharden-") as ws:
        ws.docroot.add_file("index.html", 1024)
        srv = B.KxServer(ws.docroot, ws.path, settings=values)
        ws.servers.append(srv)
        started = time.monotonic()
        srv.start(timeout=300)
        took = time.monotonic() - started
        size = os.path.getsize(os.path.join(srv.home, "registry.reg"))
        print(f"settings: {count} values in registry.reg ({size} bytes after the start); first answer after "
              f"{took:.2f} s")
        return 0


def quietbodies() -> int:
    count = B.env_int("BENCH_BODIES", 100)
    B.raise_nofile()
    size = 4 * 1024 * 1024 - 1
    body = f"{size:x}\r\n".encode() + b"q" * size  # no CR LF, no last chunk: never finished
    for target in ("/index.html", f"/Scripts/{PROGRAM}"):
        head = f"POST {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n".encode()
        with B.Workspace(prefix="kxharden-") as ws:
            # All from one address: the per-address limit is another defence.
            srv = start_kx(ws, settings={"MaxConnectionsPerAddress": count + 16}, nofile=16384)
            time.sleep(1)
            before = srv.rss_kib()
            held = []
            lock = threading.Lock()

            def client():
                try:
                    s = connect(srv.port, 30.0)
                    with lock:
                        held.append(s)
                    s.sendall(head + body)
                except OSError:
                    pass

            started = time.monotonic()
            with B.RssSampler(srv.pid) as sampler:
                workers = [threading.Thread(target=client) for _ in range(count)]
                for w in workers:
                    w.start()
                for w in workers:
                    w.join(120)
                sent = time.monotonic() - started
                time.sleep(5)
                quiet = srv.rss_kib()
                fds = B._count_fds(srv.pid)
            answered = 0
            for s in held:
                s.setblocking(False)
                try:
                    answered += s.recv(64).startswith(b"HTTP/1.1 ")
                except OSError:
                    pass
                s.close()
            time.sleep(2)
            after = srv.rss_kib()
            print(f"quietbodies {target}: {len(held)} clients sent 4 MiB - 1 chunked in {sent:.1f}s and went quiet")
            print(f"  RSS KiB: before {before}, peak {sampler.max_kib}, 5 s after {quiet} "
                  f"({fds} server descriptors, {answered} clients answered); "
                  f"2 s after they closed {after}")
    return 0


def trickledposts() -> int:
    seconds = B.env_int("BENCH_SECONDS", 30)
    count = B.env_int("BENCH_TRICKLES", 16)
    upload = post(f"/Scripts/{PROGRAM}", b"u" * 100000)
    with B.Workspace(prefix="kxharden-") as ws:
        srv = start_kx(ws)
        trickles = []
        for _ in range(count):
            s = connect(srv.port)
            s.sendall(post(f"/Scripts/{PROGRAM}", b"x", seconds))
            trickles.append(s)
        stop = time.monotonic() + seconds

        def trickle():
            while time.monotonic() < stop:
                time.sleep(1)
                for s in trickles:
                    try:
                        s.send(b"x")
                    except OSError:
                        pass

        sender = threading.Thread(target=trickle)
        sender.start()
        time.sleep(2)
        started = time.monotonic()
        try:
            status = status_of(exchange(srv.port, upload, seconds + 30.0))
        except OSError:
            status = 0
        waited = time.monotonic() - started
        sender.join()
        statuses = []
        for s in trickles:
            s.settimeout(10)
            try:
                statuses.append(status_of(s.recv(64)))
            except OSError:
                statuses.append(0)
            s.close()
        print(f"trickledposts: {count} clients posting a byte a second to a program for {seconds}s "
              f"(MaxPrograms 16); a 100 KB upload 2 s in")
        print(f"  the upload: {status} after {waited:.2f}s; the trickles got "
              + ", ".join(f"{code} x{statuses.count(code)}" for code in sorted(set(statuses))))
        return 0


SCENARIOS = {"crash": crash, "missing": missing, "heads": heads, "slowreaders": slowreaders, "slowposts": slowposts,
             "settings": settings, "quietbodies": quietbodies, "trickledposts": trickledposts}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} {'|'.join(SCENARIOS)}")
    if not B.kx_available():
        sys.exit("Kx_WebServer binary not found")
    sys.exit(SCENARIOS[sys.argv[1]]())
