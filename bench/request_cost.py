#!/usr/bin/env python3
"""What one small request costs Kx_WebServer, in figures that do not depend on
how busy the machine is: user-space instructions per request (callgrind, over a
fixed number of requests) and system calls per request (strace -c, under wrk).

Each request is GET /small.html (a 1 KiB file) on its own connection, as in
small_requests.py; the bare epoll loop is measured the same way as the floor.
BENCH_KX_BINS measures several builds of Kx_WebServer (say, main before a
change and the build with it) side by side.

Valgrind 3.19 does not know openat2, which resolution opens files with: under
callgrind, a small preloaded library (compiled here with cc) turns the call
into openat, so that the files are served; the checks openat2 makes in the
kernel are not instructions of the server anyway.

Environment:
  BENCH_REQUESTS   requests counted under callgrind         (default 2000)
  BENCH_SECONDS    wrk duration of the system call count     (default 3)
  BENCH_PATH       URL path requested                        (default /small.html)
  BENCH_KX_BIN     Kx_WebServer binary     (default <repo>/build/bin/Kx_WebServer)
  BENCH_KX_BINS    comma list of Kx_WebServer binaries, in place of that one
  BENCH_BARE_BIN   the bare loop           (default <repo>/build/bin/kx_bare_epoll)
Needs valgrind (callgrind_control), strace, wrk and cc.
"""

import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

SHIM_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <sys/syscall.h>
long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_openat2) {
        const struct open_how* how = (const struct open_how*)a[2];
        return openat((int)a[0], (const char*)a[1], (int)how->flags, (mode_t)how->mode);
    }
    static long (*real)(long, ...);
    if (!real)
        real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
"""


def build_shim(folder: str) -> str:
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        sys.exit("needs a C compiler (cc) for the openat2 stand-in")
    source = os.path.join(folder, "openat2_shim.c")
    library = os.path.join(folder, "openat2_shim.so")
    with open(source, "w") as f:
        f.write(SHIM_SOURCE)
    subprocess.run([cc, "-O2", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
    return library


class Callgrind:
    """Wraps a server's command in callgrind, counting nothing until zeroed."""

    def __init__(self, server: B.Server, shim: str):
        self.server = server
        self.out = os.path.join(server.workdir, "callgrind.out")
        command = server._command

        def wrapped():
            argv, env = command()
            env = dict(env, LD_PRELOAD=shim)
            return ["valgrind", "--tool=callgrind", f"--callgrind-out-file={self.out}"] + argv, env

        server._command = wrapped

    def control(self, option: str) -> None:
        subprocess.run(["callgrind_control", option, str(self.server.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def last_total(self) -> int:
        dumps = [p for p in glob.glob(self.out + ".*") if re.search(r"\.\d+$", p)]
        with open(max(dumps, key=os.path.getmtime)) as f:
            for line in f:
                if line.startswith("totals:"):
                    return int(line.split()[1])
        raise RuntimeError(f"no totals in the dump of {self.server.label}")


def send_requests(port: int, path: str, count: int) -> int:
    """`count` requests, one connection each, one after the other; the 200s."""
    request = f"GET {path} HTTP/1.1\r\nHost: {B.LOOPBACK}\r\nConnection: close\r\n\r\n".encode()
    ok = 0
    for _ in range(count):
        with socket.create_connection((B.LOOPBACK, port), timeout=30) as s:
            s.sendall(request)
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        ok += answer.startswith(b"HTTP/1.1 200")
    return ok


def instructions_per_request(server: B.Server, shim: str, path: str, count: int) -> float:
    grind = Callgrind(server, shim)
    server.start(path, timeout=120)
    try:
        send_requests(server.port, path, 200)  # warm: caches filled, first-time work done
        time.sleep(2)  # let batched work of those requests run before counting
        grind.control("-z")
        ok = send_requests(server.port, path, count)
        time.sleep(2)  # and that of the counted ones
        grind.control("-d")
        time.sleep(1)
        if ok != count:
            sys.exit(f"{server.label}: {count - ok} of {count} requests not answered 200")
        return grind.last_total() / count
    finally:
        server.stop()


def syscalls_per_request(server: B.Server, path: str, seconds: int) -> tuple[float, dict[str, float]]:
    server.start(path)
    try:
        send_requests(server.port, path, 50)
        table = os.path.join(server.workdir, "strace.txt")
        tracer = subprocess.Popen(["strace", "-c", "-f", "-o", table, "-p", str(server.pid)],
                                  stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        result = B.run_wrk(server.url(path), seconds, 50, headers=["Connection: close"])
        time.sleep(0.5)
        tracer.send_signal(2)
        tracer.wait(30)
    finally:
        server.stop()
    calls: dict[str, float] = {}
    with open(table) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3]) / result.requests
    return sum(calls.values()), calls


def main() -> int:
    count = B.env_int("BENCH_REQUESTS", 2000)
    seconds = B.env_int("BENCH_SECONDS", 3)
    path = B.env_str("BENCH_PATH", "/small.html")
    for tool in ("valgrind", "callgrind_control", "strace", "wrk"):
        if not shutil.which(tool):
            sys.exit(f"needs {tool} (scripts/setup.sh --bench)")
    B.prepare_host()
    binaries = B.env_list("BENCH_KX_BINS", [])
    builds = ([(f"kx{i + 1}", os.path.abspath(b)) for i, b in enumerate(binaries)] if binaries
              else [("kx", os.path.abspath(B.env_str("BENCH_KX_BIN", B.DEFAULT_KX_BIN)))])

    with B.Workspace() as ws:
        ws.docroot.add_file("small.html", 1024)
        ws.docroot.add_file("index.html", 1024)
        shim = build_shim(ws.path)
        B.log(B.host_notes())
        rows = []
        for label, binary in builds:
            ir = instructions_per_request(ws.server("kx", binary=binary, label=label + "-cg"), shim, path, count)
            total, calls = syscalls_per_request(ws.server("kx", binary=binary, label=label), path, seconds)
            rows.append((label, ir, total, calls))
        if os.access(B.env_str("BENCH_BARE_BIN", B.DEFAULT_BARE_BIN), os.X_OK):
            ir = instructions_per_request(ws.server("bare", label="bare-cg"), shim, path, count)
            total, calls = syscalls_per_request(ws.server("bare"), path, seconds)
            rows.append(("bare", ir, total, calls))

    print()
    print(f"cost of one request: GET {path} (1 KiB file), one connection per request; "
          f"instructions over {count} requests under callgrind, system calls under wrk -c50 -d{seconds}s")
    print(f"{'server':<8}  {'instructions':>12}  {'syscalls':>8}  per request")
    for label, ir, total, calls in rows:
        common = ", ".join(f"{name} {n:.2f}" for name, n in sorted(calls.items(), key=lambda c: -c[1]) if n >= 0.05)
        print(f"{label:<8}  {ir:12.0f}  {total:8.2f}  {common}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
