#!/usr/bin/env python3
"""A folder in one download: Kx_WebServer's ZIP of a folder (?download=zip)
against the same bytes served as a plain file, by Kx_WebServer and by nginx.

Two folders: BENCH_ZIP_FILES (20000) files of 1 KiB in folders of 100, and
one file of BENCH_ZIP_MIB (256) MiB. Each folder's archive is fetched from
Kx_WebServer once, kept in the document root as a file, and then, in each
of BENCH_ROUNDS (3) interleaved rounds, fetched again three ways: the
archive made from the folder ("kx zip"), the kept archive as a file ("kx
file", the server's floor: a file send without copying) and the kept
archive from nginx ("nginx file"). One client, Connection: close, the body
read to its end by curl into /dev/null. Per way the table gives the median
MiB/s as the client saw it, the server's CPU seconds per fetch, and its peak
resident memory (VmHWM, KiB) after all rounds: the archive's memory is flat
when the peak stays where the file send's is.

  BENCH_ZIP_FILES, BENCH_ZIP_MIB, BENCH_ROUNDS, BENCH_KX_BIN, BENCH_KEEP
"""

import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402


def make_many(root: str, count: int) -> None:
    block = os.urandom(1024)
    for i in range(count):
        sub = os.path.join(root, "Share", "many", f"folder{i // 100:04d}")
        if i % 100 == 0:
            os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"file{i:06d}.txt"), "wb") as f:
            f.write(block)


def make_big(root: str, mib: int) -> None:
    folder = os.path.join(root, "Share", "one")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "big.bin"), "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


def fetch(port: int, path: str, output: str = "/dev/null") -> tuple[float, int]:
    """(seconds, body bytes) of one GET, as curl saw it."""
    run = subprocess.run(["curl", "-sS", "--fail", "-H", "Connection: close", "-o", output,
                          "-w", "%{time_total} %{size_download}", f"http://{B.LOOPBACK}:{port}{path}"],
                         capture_output=True, text=True, check=True)
    seconds, size = run.stdout.split()
    return float(seconds), int(size)


def hwm_kib(root_pid: int) -> int:
    total = 0
    for pid in B.process_tree(root_pid):
        try:
            with open(f"/proc/{pid}/status") as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        except OSError:
            pass
    return total


def main() -> int:
    files = B.env_int("BENCH_ZIP_FILES", 20000)
    mib = B.env_int("BENCH_ZIP_MIB", 256)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    if not B.kx_available():
        sys.exit("Kx_WebServer binary missing")
    with B.Workspace() as ws:
        root = ws.docroot.path
        B.log(f"making {files} files of 1 KiB and one of {mib} MiB")
        make_many(root, files)
        make_big(root, mib)
        kx = ws.server("kx").start()
        nginx = ws.server("nginx").start()
        cases = []
        for name in ("many", "one"):
            kept = os.path.join(root, "Share", f"{name}.zip")
            fetch(kx.port, f"/Share/{name}/?download=zip", kept)
            os.chmod(kept, 0o644)
            cases.append((name, [("kx zip", kx, f"/Share/{name}/?download=zip"),
                                 ("kx file", kx, f"/Share/{name}.zip"),
                                 ("nginx file", nginx, f"/Share/{name}.zip")]))
        B.log(B.host_notes())
        speed: dict[tuple[str, str], list[float]] = {}
        cpu: dict[tuple[str, str], float] = {}
        size: dict[str, int] = {}
        for r in range(rounds):
            for name, ways in cases:
                for label, server, path in ways:
                    before = server.cpu_seconds()
                    seconds, bytes_ = fetch(server.port, path)
                    cpu[(name, label)] = cpu.get((name, label), 0.0) + server.cpu_seconds() - before
                    speed.setdefault((name, label), []).append(bytes_ / (1 << 20) / seconds)
                    size[name] = bytes_
            B.log(f"round {r + 1}/{rounds} done")
        peak = {"kx": hwm_kib(kx.pid), "nginx": hwm_kib(nginx.pid)}

    print(f"\nfolder archives, {rounds} round(s) interleaved, one client, Connection: close")
    print(f"{'folder':34} {'way':10} {'MiB/s':>8} {'CPU s/fetch':>12} {'archive MiB':>12}")
    for name, ways in cases:
        title = f"{files} files of 1 KiB" if name == "many" else f"one file of {mib} MiB"
        for label, _, _ in ways:
            print(f"{title:34} {label:10} {statistics.median(speed[(name, label)]):8.0f} "
                  f"{cpu[(name, label)] / rounds:12.3f} {size[name] / (1 << 20):12.1f}")
    print(f"peak RSS after all rounds: kx {peak['kx']} KiB, nginx {peak['nginx']} KiB (master and worker)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
