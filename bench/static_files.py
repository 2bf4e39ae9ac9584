#!/usr/bin/env python3
"""Static files, one connection per request: Kx_WebServer against nginx and lighttpd.

Five runs, each interleaved across the servers (A B C A B C ...):

  small     GET /small.html            (1024 bytes)
  medium    GET /medium.bin            (102400 bytes)
  big       GET /big.bin               (10485760 bytes), fewer connections
  auth      GET /Incoming/small.html   1 KiB with Basic credentials: Kx_WebServer's
            protected Incoming folder (password database, PBKDF2 hash form);
            nginx auth_basic and lighttpd mod_auth with an apr1 htpasswd file
  deep      a 1 KiB file six levels down the Share folder, each level a folder of 1000 files
            with mixed-case names; Kx_WebServer is asked in lower case (as
            browsers' paths reach it, every level found ignoring case), the
            peers by the exact names

and a closing check of the targets: 1 KiB and 100 KiB within 5 % of the best
peer's requests/s with no more server CPU per request than lighttpd's; 10 MiB
throughput at least nginx's; the authenticated file at least half the rate of
the open one.

Environment (see also README.md):
  BENCH_SECONDS          wrk duration per round, seconds       (default 10)
  BENCH_ROUNDS           rounds per server                     (default 3)
  BENCH_CONNECTIONS      wrk connections, small and medium runs (default 50)
  BENCH_BIG_CONNECTIONS  wrk connections, 10 MiB run           (default 10)
  BENCH_RUNS             comma list among small,medium,big,auth (default all)
  BENCH_SERVERS, BENCH_KX_BIN, BENCH_PIN_SERVER, BENCH_PIN_CLIENT, BENCH_KEEP as in benchlib
"""

import base64
import hashlib
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

USER, PASSWORD = "bench", "secret"
AUTH_HEADER = "Authorization: Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
SMALL, MEDIUM, BIG = 1024, 100 * 1024, 10 * 1024 * 1024
DEEP_LEVELS, DEEP_ENTRIES = 5, 1000
FAR_FUTURE = 999_999_999_999_999_999  # expiry, in the database's 100 ns units


def kx_password_file(home: str) -> None:
    """Passwords.txt with one account in the server's own hash form."""
    salt = os.urandom(16)
    iterations = 100_000
    digest = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), salt, iterations)
    b64 = lambda b: base64.b64encode(b).decode().rstrip("=")
    stored = f"$pbkdf2-sha256${iterations}${b64(salt)}${b64(digest)}"
    folder = os.path.join(home, "data", "WebServer")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Passwords.txt"), "w") as f:
        f.write(f"[{USER}]\r\npw={stored}\r\ntimes=1,1,{FAR_FUTURE}\r\n")


def htpasswd_file(path: str) -> str:
    hashed = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], capture_output=True,
                            text=True, check=True).stdout.strip()
    with open(path, "w") as f:
        f.write(f"{USER}:{hashed}\n")
    os.chmod(path, 0o644)
    return path


def make_servers(ws: B.Workspace, names: list[str]) -> list[B.Server]:
    htpasswd = htpasswd_file(os.path.join(ws.path, "htpasswd"))
    servers = []
    for name in names:
        if name == "kx":
            s = ws.server("kx")
            kx_password_file(s.home)
        elif name == "nginx":
            s = ws.server("nginx", server_extra=(
                "        location /Incoming/ {\n"
                "            auth_basic \"Password Protected Area\";\n"
                f"            auth_basic_user_file {htpasswd};\n"
                "        }"))
        else:
            s = ws.server("lighttpd", modules=["mod_auth", "mod_authn_file"], extra=(
                'auth.backend = "htpasswd"\n'
                f'auth.backend.htpasswd.userfile = "{htpasswd}"\n'
                'auth.require = ( "/Incoming/" => ( "method" => "basic", '
                '"realm" => "Password Protected Area", "require" => "valid-user" ) )'))
        servers.append(s)
    return servers


def add_deep_tree(docroot: B.DocRoot) -> str:
    """Folders of many mixed-case files, one inside the other; the exact path of the target."""
    rel = "Share"  # folders under the root are reached through the standard folders
    for level in range(DEEP_LEVELS):
        folder = os.path.join(docroot.path, rel)
        os.makedirs(folder, exist_ok=True)
        for i in range(DEEP_ENTRIES):
            open(os.path.join(folder, f"Entry{i:04d}.TXT"), "w").close()
        rel = os.path.join(rel, f"Level{level}")
    target = docroot.add_file(os.path.join(rel, "Target.HTML"), SMALL)
    # A site at rest: folders last changed a while ago, as they are between edits.
    settled = time.time() - 60
    for folder, _, _ in os.walk(os.path.join(docroot.path, "Share")):
        os.utime(folder, (settled, settled))
    return target


def request_ms(port: int, path: str, auth: str) -> float:
    """Milliseconds from connect to the server's close for one GET."""
    started = time.perf_counter()
    with socket.create_connection((B.LOOPBACK, port)) as conn:
        conn.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n{auth}\r\n\r\n".encode())
        while conn.recv(65536):
            pass
    return (time.perf_counter() - started) * 1000


def hash_cost(kx: B.Server, count: int = 20) -> str:
    """What one password check costs: a wrong password is never kept as verified,
    so each such request pays the full hash; a right one pays it once."""
    wrong = "Authorization: Basic " + base64.b64encode(f"{USER}:wrong".encode()).decode()
    right = [request_ms(kx.port, "/Incoming/small.html", AUTH_HEADER) for _ in range(count)]
    denied = [request_ms(kx.port, "/Incoming/small.html", wrong) for _ in range(count)]
    med = lambda values: sorted(values)[len(values) // 2]
    return (f"password check: wrong password {med(denied):.2f} ms per request (median of {count}), "
            f"verified password {med(right):.2f} ms: one hash costs about {med(denied) - med(right):.1f} ms")


def by_label(summaries: list[B.Summary]) -> dict[str, B.Summary]:
    return {s.label: s for s in summaries}


def compare_by_path(servers, paths: dict[str, str], default: str, rounds: int, seconds: int,
                    conns: int, headers: list[str]) -> list[B.Summary]:
    """Like benchlib.compare, with a path of its own for some servers."""
    results = {s.label: [] for s in servers}
    for _ in range(rounds):
        for s in servers:
            results[s.label] += B.compare([s], paths.get(s.label, default), 1, seconds, conns,
                                          headers=headers)[0].rounds
    return [B.Summary(s.label, results[s.label], s.probe_text(paths.get(s.label, default))) for s in servers]


def verdicts(results: dict[str, dict[str, B.Summary]]) -> list[str]:
    """The targets, each as one line with its figures."""
    lines = []
    for run in ("small", "medium"):
        r = results.get(run)
        if not r or "kx" not in r:
            continue
        peers = [r[p] for p in B.PEERS if p in r]
        best = max(peers, key=lambda s: s.rps_median, default=None)
        if best:
            ratio = r["kx"].rps_median / best.rps_median
            lines.append(f"{run}: kx {r['kx'].rps_median:.0f} req/s vs best peer {best.label} "
                         f"{best.rps_median:.0f} = {ratio:.3f} (target >= 0.95): "
                         f"{'met' if ratio >= 0.95 else 'MISSED'}")
        if "lighttpd" in r:
            cpu = r["kx"].cpu_us_median / r["lighttpd"].cpu_us_median
            lines.append(f"{run}: kx {r['kx'].cpu_us_median:.1f} us CPU/req vs lighttpd "
                         f"{r['lighttpd'].cpu_us_median:.1f} = {cpu:.3f} (target <= 1): "
                         f"{'met' if cpu <= 1.0 else 'MISSED'}")
    big = results.get("big")
    if big and "kx" in big and "nginx" in big:
        mib = lambda s: s.rps_median * BIG / 1048576
        ratio = mib(big["kx"]) / mib(big["nginx"])
        lines.append(f"big: kx {mib(big['kx']):.0f} MiB/s vs nginx {mib(big['nginx']):.0f} MiB/s "
                     f"= {ratio:.3f} (target >= 1): {'met' if ratio >= 1.0 else 'MISSED'}")
    auth, small = results.get("auth"), results.get("small")
    if auth and small:
        for label in auth:
            if label in small:
                ratio = auth[label].rps_median / small[label].rps_median
                target = " (target >= 0.5): " + ("met" if ratio >= 0.5 else "MISSED") if label == "kx" else ""
                lines.append(f"auth: {label} {auth[label].rps_median:.0f} req/s authenticated vs "
                             f"{small[label].rps_median:.0f} open = {ratio:.3f}{target}")
    deep, small = results.get("deep"), results.get("small")
    if deep and small and "kx" in deep and "kx" in small:
        ratio = deep["kx"].rps_median / small["kx"].rps_median
        lines.append(f"deep: kx {deep['kx'].rps_median:.0f} req/s for the lower-case deep path vs "
                     f"{small['kx'].rps_median:.0f} for /small.html = {ratio:.3f}")
    return lines


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    big_connections = B.env_int("BENCH_BIG_CONNECTIONS", 10)
    runs = B.env_list("BENCH_RUNS", ["small", "medium", "big", "auth", "deep"])

    B.prepare_host()
    names = B.selected_servers()
    if not names:
        sys.exit("no server to run")

    plan = {
        "small": ("/small.html", "1 KiB file", connections, ["Connection: close"]),
        "medium": ("/medium.bin", "100 KiB file", connections, ["Connection: close"]),
        "big": ("/big.bin", "10 MiB file", big_connections, ["Connection: close"]),
        "auth": ("/Incoming/small.html", "1 KiB file behind Basic credentials", connections,
                 ["Connection: close", AUTH_HEADER]),
    }
    with B.Workspace() as ws:
        deep = add_deep_tree(ws.docroot)
        plan["deep"] = (deep, "1 KiB file, 6 levels of 1000-entry folders", connections, ["Connection: close"])
        ws.docroot.add_file("small.html", SMALL)
        ws.docroot.add_file("index.html", SMALL)
        ws.docroot.add_file("medium.bin", MEDIUM)
        ws.docroot.add_file("big.bin", BIG)
        ws.docroot.add_file("Incoming/small.html", SMALL)
        servers = make_servers(ws, names)
        for s in servers:
            s.start()
        B.log(B.host_notes())
        results: dict[str, dict[str, B.Summary]] = {}
        for run in runs:
            path, what, conns, headers = plan[run]
            if run == "deep":
                # Asked in lower case, the server must find every level ignoring case.
                summaries = compare_by_path(servers, {"kx": path.lower()}, path, rounds, seconds, conns, headers)
            else:
                summaries = B.compare(servers, path, rounds, seconds, conns, headers=headers)
            results[run] = by_label(summaries)
            print()
            B.print_table(f"static files: GET {path} ({what}), one connection per request, "
                          f"wrk -t1 -c{conns} -d{seconds}s, {rounds} round(s) interleaved", summaries)
        print()
        print("targets:")
        for line in verdicts(results):
            print("  " + line)
        if "auth" in results:
            for s in servers:
                if s.name == "kx":
                    print("  " + hash_cost(s))
    return 0


if __name__ == "__main__":
    sys.exit(main())
