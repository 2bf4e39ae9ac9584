#!/usr/bin/env python3
"""Static files, one connection per request: Kx_WebServer against nginx and lighttpd.

Four runs, each interleaved across the servers (A B C A B C ...):

  1 KiB     GET /small.html            (1024 bytes)
  100 KiB   GET /medium.bin            (102400 bytes)
  10 MiB    GET /big.bin               (10485760 bytes), fewer connections
  1 KiB+auth GET /Incoming/small.html  with Basic credentials: Kx_WebServer's
            protected Incoming folder (password database, PBKDF2 hash form);
            nginx auth_basic and lighttpd mod_auth with an apr1 htpasswd file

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
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

USER, PASSWORD = "bench", "secret"
AUTH_HEADER = "Authorization: Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
SMALL, MEDIUM, BIG = 1024, 100 * 1024, 10 * 1024 * 1024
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


def by_label(summaries: list[B.Summary]) -> dict[str, B.Summary]:
    return {s.label: s for s in summaries}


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
    return lines


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    big_connections = B.env_int("BENCH_BIG_CONNECTIONS", 10)
    runs = B.env_list("BENCH_RUNS", ["small", "medium", "big", "auth"])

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
            summaries = B.compare(servers, path, rounds, seconds, conns, headers=headers)
            results[run] = by_label(summaries)
            print()
            B.print_table(f"static files: GET {path} ({what}), one connection per request, "
                          f"wrk -t1 -c{conns} -d{seconds}s, {rounds} round(s) interleaved", summaries)
        print()
        print("targets:")
        for line in verdicts(results):
            print("  " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
