#!/usr/bin/env python3
"""Small-request latency while clients guess passwords as fast as they can.

One Kx_WebServer (or two: BENCH_KX_BINS, to compare builds) serves a 1 KiB
file and a protected Incoming folder whose one account has a password in the
server's hash form. A probe client asks for /small.html, one request after
the other from 127.0.0.2, and records each request's time from connect to
the server's close: first with nobody else, then while BENCH_ATTACKERS
processes each send requests for /Incoming/ with a wrong password, one
connection after the other. Two attacks:

  one address   every attacker sends from 127.0.0.1, each request with a
                new wrong password (the server cannot have seen it before)
  many addresses  attacker i sends from 127.0.0.(10+i), new passwords too

Printed per server and phase: probe requests made, their median, 99th
percentile and longest time, and the attackers' answered requests per second.

Environment:
  BENCH_SECONDS     seconds per phase                    (default 10)
  BENCH_ATTACKERS   attacking processes                  (default 20)
  BENCH_KX_BINS     comma list of Kx_WebServer binaries  (default <repo>/build/bin/Kx_WebServer)
  BENCH_KEEP=1      keep the temporary folder
"""

import base64
import hashlib
import multiprocessing
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

USER, PASSWORD = "bench", "secret"
FAR_FUTURE = 999_999_999_999_999_999  # expiry, in the database's 100 ns units


def password_file(home: str) -> None:
    salt = os.urandom(16)
    iterations = 100_000
    digest = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), salt, iterations)
    b64 = lambda b: base64.b64encode(b).decode().rstrip("=")
    folder = os.path.join(home, "data", "WebServer")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Passwords.txt"), "w") as f:
        f.write(f"[{USER}]\r\npw=$pbkdf2-sha256${iterations}${b64(salt)}${b64(digest)}\r\n"
                f"times=1,1,{FAR_FUTURE}\r\n")


def exchange(port: int, source: str, request: bytes) -> None:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as conn:
        conn.bind((source, 0))
        conn.connect((B.LOOPBACK, port))
        conn.sendall(request)
        while conn.recv(65536):
            pass


def attack(port: int, source: str, seconds: float, index: int, answered) -> None:
    deadline = time.monotonic() + seconds
    count = 0
    while time.monotonic() < deadline:
        credentials = base64.b64encode(f"{USER}:guess-{index}-{count}".encode()).decode()
        request = (f"GET /Incoming/private.txt HTTP/1.1\r\nHost: x\r\n"
                   f"Authorization: Basic {credentials}\r\n\r\n").encode()
        try:
            exchange(port, source, request)
            count += 1
        except OSError:
            time.sleep(0.01)
    with answered.get_lock():
        answered.value += count


def probe(port: int, seconds: float) -> list[float]:
    request = b"GET /small.html HTTP/1.1\r\nHost: x\r\n\r\n"
    times = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        started = time.perf_counter()
        exchange(port, "127.0.0.2", request)
        times.append((time.perf_counter() - started) * 1000)
    return times


def phase(port: int, seconds: float, attackers: int, sources: list[str]) -> tuple[list[float], float]:
    answered = multiprocessing.Value("l", 0)
    workers = [multiprocessing.Process(target=attack, args=(port, sources[i], seconds, i, answered))
               for i in range(attackers)]
    for w in workers:
        w.start()
    time.sleep(0.5 if workers else 0)  # let the attack get going
    times = probe(port, seconds - 1 if workers else seconds)
    for w in workers:
        w.join()
    return times, answered.value / seconds


def describe(times: list[float]) -> str:
    ordered = sorted(times)
    pick = lambda q: ordered[min(len(ordered) - 1, int(q * len(ordered)))]
    return (f"{len(ordered):6d} probes  median {pick(0.5):7.2f} ms  p99 {pick(0.99):8.2f} ms  "
            f"max {ordered[-1]:8.2f} ms")


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    attackers = B.env_int("BENCH_ATTACKERS", 20)
    binaries = B.env_list("BENCH_KX_BINS", [B.DEFAULT_KX_BIN])
    B.prepare_host()
    with B.Workspace() as ws:
        ws.docroot.add_file("small.html", 1024)
        ws.docroot.add_file("index.html", 1024)
        ws.docroot.add_file("Incoming/private.txt", 100)
        B.log(B.host_notes())
        print(f"probe: GET /small.html from 127.0.0.2, one at a time; {attackers} attackers, "
              f"new wrong password per request; {seconds} s per phase")
        for number, binary in enumerate(binaries):
            server = ws.server("kx", binary=binary, label=f"kx{number}")
            password_file(server.home)
            server.start()
            print(f"\n{binary}")
            phases = [("quiet", 0, ["127.0.0.1"]),
                      ("one address", attackers, ["127.0.0.1"] * attackers),
                      ("many addresses", attackers, [f"127.0.0.{10 + i}" for i in range(attackers)])]
            for name, count, sources in phases:
                times, rate = phase(server.port, seconds, count, sources)
                print(f"  {name:15s} {describe(times)}  attackers answered {rate:7.1f}/s", flush=True)
            server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
