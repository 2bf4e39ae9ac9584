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

Then, on a fresh server, the login floods. The real user logs in with the
right password as an account not seen before (so that each login needs a
hash); "hashes" is the server's CPU time during the flood divided by that of
one login measured first:

  burst           BENCH_BURST wrong passwords from 127.0.0.1 sent at once; the
                  user logs in from 127.0.0.2 while they wait, then from
                  127.0.0.1 once they are answered
  abandoned       60 wrong passwords from 127.0.0.5, each connection reset
                  10 ms after sending; then the user logs in from 127.0.0.5
  many resets     400 wrong passwords from 400 addresses, all reset after
                  50 ms; the user logs in from 127.0.0.2 25 ms in
  name timing     median time of a wrong password for the account and of a
                  password for a name without one (each from its own address)

Environment:
  BENCH_SECONDS     seconds per phase                    (default 10)
  BENCH_ATTACKERS   attacking processes                  (default 20)
  BENCH_KX_BINS     comma list of Kx_WebServer binaries  (default <repo>/build/bin/Kx_WebServer)
  BENCH_BURST       wrong passwords in the burst           (default 200)
  BENCH_KEEP=1      keep the temporary folder
"""

import base64
import hashlib
import multiprocessing
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

USER, PASSWORD = "bench", "secret"
FAR_FUTURE = 999_999_999_999_999_999  # expiry, in the database's 100 ns units


FRESH_USERS = 40  # accounts with the same password, each logged in once


def password_file(home: str) -> None:
    iterations = 100_000
    b64 = lambda b: base64.b64encode(b).decode().rstrip("=")
    folder = os.path.join(home, "data", "WebServer")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Passwords.txt"), "w") as f:
        for name in [USER] + [f"user{i}" for i in range(FRESH_USERS)]:
            salt = os.urandom(16)
            digest = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), salt, iterations)
            f.write(f"[{name}]\r\npw=$pbkdf2-sha256${iterations}${b64(salt)}${b64(digest)}\r\n"
                    f"times=1,1,{FAR_FUTURE}\r\n")


def login_request(user: str, password: str) -> bytes:
    credentials = base64.b64encode(f"{user}:{password}".encode()).decode()
    return (f"GET /Incoming/private.txt HTTP/1.1\r\nHost: x\r\n"
            f"Authorization: Basic {credentials}\r\n\r\n").encode()


def status_of(conn: socket.socket) -> int:
    data = b""
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    try:
        return int(data.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0


def connect_from(port: int, source: str) -> socket.socket:
    conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    conn.settimeout(180)
    conn.bind((source, 0))
    conn.connect((B.LOOPBACK, port))
    return conn


def timed_login(port: int, source: str, user: str, password: str = PASSWORD) -> tuple[int, float]:
    started = time.perf_counter()
    try:
        with connect_from(port, source) as conn:
            conn.sendall(login_request(user, password))
            status = status_of(conn)
    except OSError:
        status = 0
    return status, (time.perf_counter() - started) * 1000


def reset(conn: socket.socket) -> None:
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


class LoginFloods:
    """The login floods against one fresh server; see the docstring."""

    def __init__(self, server) -> None:
        self.server = server
        self.port = server.port
        self.next_user = 0
        self.guess = 0

    def fresh_user(self) -> str:
        self.next_user += 1
        return f"user{self.next_user - 1}"

    def wrong(self) -> bytes:
        self.guess += 1
        return login_request(USER, f"guess-{self.guess}")

    def user_login(self, source: str) -> str:
        status, ms = timed_login(self.port, source, self.fresh_user())
        return f"{status} in {ms:.0f} ms"

    def quiet_login(self) -> tuple[float, float]:
        """One login's server CPU seconds, and the median time of one, with nothing else going on."""
        before = self.server.cpu_seconds()
        times = sorted(timed_login(self.port, "127.0.0.3", self.fresh_user())[1] for _ in range(5))
        return (self.server.cpu_seconds() - before) / 5, times[2]

    def burst(self, count: int, per_hash: float) -> str:
        before = self.server.cpu_seconds()
        started = time.perf_counter()
        conns, refused = [], 0
        for _ in range(count):
            try:
                conn = connect_from(self.port, "127.0.0.1")
                conn.sendall(self.wrong())
                conns.append(conn)
            except OSError:
                refused += 1
        time.sleep(0.05)
        other = self.user_login("127.0.0.2")
        answered = 0
        for conn in conns:
            try:
                answered += status_of(conn) != 0
            except OSError:
                pass
            conn.close()
        took = time.perf_counter() - started
        hashes = (self.server.cpu_seconds() - before) / per_hash
        same = self.user_login("127.0.0.1")
        return (f"{count} sent ({refused} not connected), {answered} answered in {took:.1f} s, "
                f"~{hashes:.0f} hashes; user from 127.0.0.2: {other}, then from 127.0.0.1: {same}")

    def abandoned(self, per_hash: float) -> str:
        before = self.server.cpu_seconds()
        for _ in range(60):
            try:
                conn = connect_from(self.port, "127.0.0.5")
                conn.sendall(self.wrong())
                time.sleep(0.01)
                reset(conn)
            except OSError:
                pass
        time.sleep(0.1)
        same = self.user_login("127.0.0.5")
        hashes = (self.server.cpu_seconds() - before) / per_hash
        return f"60 reset after 10 ms, ~{hashes:.0f} hashes; user from 127.0.0.5: {same}"

    def many_resets(self, per_hash: float) -> str:
        before = self.server.cpu_seconds()
        conns = []
        for i in range(400):
            try:
                conn = connect_from(self.port, f"127.0.{1 + i // 200}.{1 + i % 200}")
                conn.sendall(self.wrong())
                conns.append(conn)
            except OSError:
                pass
        result = {}
        user = threading.Thread(target=lambda: result.setdefault("login", self.user_login("127.0.0.2")))
        time.sleep(0.025)
        user.start()
        time.sleep(0.025)
        for conn in conns:
            reset(conn)
        user.join()
        time.sleep(1)
        hashes = (self.server.cpu_seconds() - before) / per_hash
        return f"{len(conns)} reset after 50 ms, ~{hashes:.0f} hashes; user from 127.0.0.2: {result['login']}"

    def name_timing(self) -> str:
        def median(user: str, base: int) -> float:
            times = [timed_login(self.port, f"127.0.3.{base + i}", user, f"nope-{base + i}")[1] for i in range(9)]
            return sorted(times)[len(times) // 2]
        return (f"wrong password for {USER}: {median(USER, 1):.1f} ms, "
                f"any password for a name without an account: {median('nobody', 101):.1f} ms")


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

            server = ws.server("kx", binary=binary, label=f"kx{number}-floods")
            password_file(server.home)
            server.start()
            floods = LoginFloods(server)
            per_hash, quiet_ms = floods.quiet_login()
            print(f"  login floods (a login alone: {per_hash * 1000:.1f} ms of server CPU, "
                  f"median {quiet_ms:.0f} ms from connect to close):")
            print(f"    burst           {floods.burst(B.env_int('BENCH_BURST', 200), per_hash)}", flush=True)
            print(f"    abandoned       {floods.abandoned(per_hash)}", flush=True)
            print(f"    many resets     {floods.many_resets(per_hash)}", flush=True)
            print(f"    name timing     {floods.name_timing()}", flush=True)
            server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
