#!/usr/bin/env python3
"""Uploads: the upload program's peak memory, and the time of one upload, by size.

Kx_WebServer runs the upload program as Scripts/upcatch.exe behind a small
wrapper (C, compiled with cc) that starts the real one (build/bin/upcatch,
or BENCH_UPCATCH_BIN), waits for it and records its peak RSS (ru_maxrss
from wait4), so the figure is the program's own, exact however short its
run (it would also count the wrapper's own, smaller, before the exec). Each size is posted
BENCH_ROUNDS times as one file of a multipart/form-data body, the way the
upload page's script posts it, streamed from a 1 MiB pattern (never held
whole), and the stored file's size is checked. MaxPostSize is raised to fit
the largest size.

Reported per size: the upload program's peak RSS (the largest of the
rounds) and CPU time (user and system, the median), the server's own peak RSS while the uploads ran (sampled every
20 ms), and the median time from the first byte sent to the whole answer
(the server receives the body whole before it starts the program, so this
is the network, the server's spooling and the program together).

Environment:
  BENCH_UPLOAD_MIB   comma list of sizes, MiB                 (default 1,50,200)
  BENCH_ROUNDS       uploads per size                         (default 3)
  BENCH_UPCATCH_BIN  the upload program (default <repo>/build/bin/upcatch)
  BENCH_KX_BIN / BENCH_KEEP  as in small_requests.py
"""

import os
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

MIB = 1024 * 1024
BOUNDARY = "----KxBenchBoundary7f3a9c"
DEFAULT_UPCATCH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                               "build", "bin", "upcatch")

# The wrapper is a small C program: a process's peak RSS counts what it held
# before exec as well, so a wrapper in Python would hide the figure under
# its own. This one holds less than the upload program.
WRAPPER = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(void)
{
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {REAL, NULL};
        execv(REAL, argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    FILE* log = fopen(LOG, "a");
    if (log) {
        fprintf(log, "%ld %ld.%06ld %ld.%06ld\n", usage.ru_maxrss, (long)usage.ru_utime.tv_sec,
                (long)usage.ru_utime.tv_usec, (long)usage.ru_stime.tv_sec, (long)usage.ru_stime.tv_usec);
        fclose(log);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
"""


def install_receiver(docroot: B.DocRoot, workdir: str, real_binary: str) -> str:
    """The wrapper as Scripts/upcatch.exe; returns the file it writes each run's peak RSS
    (KiB), user and system CPU seconds to."""
    for folder in ("Scripts", "Incoming"):
        os.makedirs(os.path.join(docroot.path, folder), exist_ok=True)
    real = os.path.join(workdir, "upcatch.real")
    shutil.copy(real_binary, real)
    os.chmod(real, 0o755)
    log = os.path.join(workdir, "upcatch-rss.txt")
    source = os.path.join(workdir, "wrapper.c")
    with open(source, "w") as f:
        f.write(WRAPPER)
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        sys.exit("needs a C compiler (cc) for the measuring wrapper")
    wrapper = os.path.join(docroot.path, "Scripts", "upcatch.exe")
    subprocess.run([cc, "-O2", f'-DREAL="{real}"', f'-DLOG="{log}"', "-o", wrapper, source], check=True)
    return log


class PeakRss:
    """The largest VmRSS of one process while the block runs."""

    def __init__(self, pid: int, interval: float = 0.02):
        self.pid, self.interval, self.max_kib = pid, interval, 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self) -> None:
        while True:
            self.max_kib = max(self.max_kib, B._read_rss_kib(self.pid))
            if self._stop.wait(self.interval):
                return

    def __enter__(self) -> "PeakRss":
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        self._stop.set()
        self._thread.join()


def upload(port: int, name: str, mib: int, pattern: bytes) -> tuple[float, bytes]:
    """Posts `mib` MiB as the file `name`; (seconds, raw answer)."""
    head = (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"attfile\"; filename=\"{name}\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n").encode()
    tail = (f"\r\n--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"Attach.x\"\r\n\r\nPost File\r\n"
            f"--{BOUNDARY}--\r\n").encode()
    length = len(head) + mib * MIB + len(tail)
    request = (f"POST /scripts/upcatch.exe? HTTP/1.1\r\nHost: {B.LOOPBACK}\r\n"
               f"Content-Type: multipart/form-data; boundary={BOUNDARY}\r\n"
               f"Content-Length: {length}\r\n\r\n").encode()
    start = time.monotonic()
    with socket.create_connection((B.LOOPBACK, port), timeout=120) as client:
        client.sendall(request + head)
        for _ in range(mib):
            client.sendall(pattern)
        client.sendall(tail)
        answer = b""
        while chunk := client.recv(65536):
            answer += chunk
    return time.monotonic() - start, answer


def main() -> None:
    sizes = [int(s) for s in B.env_list("BENCH_UPLOAD_MIB", ["1", "50", "200"])]
    rounds = B.env_int("BENCH_ROUNDS", 3)
    receiver = B.env_str("BENCH_UPCATCH_BIN", DEFAULT_UPCATCH)
    if not B.kx_available() or not os.access(receiver, os.X_OK):
        sys.exit("needs build/bin/Kx_WebServer and build/bin/upcatch (or BENCH_KX_BIN, BENCH_UPCATCH_BIN)")
    pattern = bytes((i * 7 + i // 251) & 0xFF for i in range(MIB))
    rows = []
    with B.Workspace("kxbench-upload-") as ws:
        rss_log = install_receiver(ws.docroot, ws.path, receiver)
        server = ws.server("kx", settings={"MaxPostSize": max(sizes) + 1})
        data = os.path.join(server.home, "data", "WebServer")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "Executables.txt"), "w") as f:
            f.write("true upcatch.exe\r\n")
        server.start()
        incoming = os.path.join(ws.docroot.path, "Incoming")
        for mib in sizes:
            times, receiver_kib, receiver_cpu = [], [], []
            with PeakRss(server.pid) as server_rss:
                for n in range(rounds):
                    name = f"upload-{mib}-{n}.bin"
                    seconds, answer = upload(server.port, name, mib, pattern)
                    stored = os.path.join(incoming, name)
                    # An older upload program answers a stored file with the way home (302).
                    stored_answer = answer.startswith((b"HTTP/1.1 200", b"HTTP/1.1 302"))
                    if not stored_answer or os.path.getsize(stored) != mib * MIB:
                        sys.exit(f"{mib} MiB upload failed:\n{answer[:600].decode(errors='replace')}")
                    os.unlink(stored)
                    times.append(seconds)
                    with open(rss_log) as f:
                        kib, user, system = f.read().splitlines()[-1].split()
                    receiver_kib.append(int(kib))
                    receiver_cpu.append(float(user) + float(system))
            row = (mib, max(receiver_kib), statistics.median(receiver_cpu), server_rss.max_kib,
                   statistics.median(times))
            rows.append(row)
            B.log("%d MiB: upload program %d KiB, %.2f s CPU; server %d KiB; %.2f s" % row)
    print(f"\nUploads through Kx_WebServer, {rounds} per size ({receiver})")
    print(f"{'size':>8} {'upload program peak RSS':>24} {'its CPU':>8} {'server peak RSS':>16} {'median time':>12}")
    for mib, receiver_kib, cpu, server_kib, seconds in rows:
        print(f"{mib:>5} MiB {receiver_kib:>20} KiB {cpu:>6.2f} s {server_kib:>12} KiB {seconds:>10.2f} s")
    print(B.host_notes())


if __name__ == "__main__":
    main()
