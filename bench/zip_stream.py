#!/usr/bin/env python3
"""The streamed ZIP archive of a folder: memory and speed.

Builds folders in a temporary place and runs build/bin/kx_zip_archive on
each, twice: the archive (sent nowhere, as a socket that takes everything
would) and the same walk and reads alone, the floor the archive sits on.
Prints bytes, wall and CPU seconds, MiB/s and peak resident memory; memory
is flat when it stays the same from a small file to a 5 GiB one, and grows
with the number of entries only by the central directory (about 55 bytes
plus the name for each).

Folders: one file of BENCH_ZIP_REAL_MIB MiB of random bytes (256), one
sparse file of BENCH_ZIP_SPARSE_GIB GiB (5), and BENCH_ZIP_FILES files of
1 KiB in folders of 100 (20000). BENCH_ZIP_BIN names the program.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

DEFAULT_BIN = os.path.join(B.REPO_DIR, "build", "bin", "kx_zip_archive")


def make_real(folder: str, mib: int) -> None:
    with open(os.path.join(folder, "random.bin"), "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))


def make_sparse(folder: str, gib: int) -> None:
    with open(os.path.join(folder, "sparse.bin"), "wb") as f:
        f.truncate(gib << 30)


def make_many(folder: str, count: int) -> None:
    block = os.urandom(1024)
    for i in range(count):
        sub = os.path.join(folder, f"folder{i // 100:04d}")
        if i % 100 == 0:
            os.mkdir(sub)
        with open(os.path.join(sub, f"file{i:06d}.txt"), "wb") as f:
            f.write(block)


def run(binary: str, mode: str, folder: str) -> dict:
    # The page cache is warm for both runs: the first reads once beforehand.
    out = subprocess.run([binary, mode, folder], capture_output=True, text=True, check=True).stdout.split()
    fields = dict(item.split("=", 1) for item in out[1:])
    return {k: float(v) for k, v in fields.items()}


def main() -> int:
    binary = B.env_str("BENCH_ZIP_BIN", DEFAULT_BIN)
    if not os.path.exists(binary):
        sys.exit(f"{binary} is missing: ninja -C build kx_zip_archive")
    real_mib = B.env_int("BENCH_ZIP_REAL_MIB", 256)
    sparse_gib = B.env_int("BENCH_ZIP_SPARSE_GIB", 5)
    files = B.env_int("BENCH_ZIP_FILES", 20000)

    trees = [
        (f"1 file, {real_mib} MiB random", make_real, real_mib),
        (f"1 sparse file, {sparse_gib} GiB", make_sparse, sparse_gib),
        (f"{files} files of 1 KiB", make_many, files),
    ]
    print(B.host_notes())
    print(f"{'folder':<28} {'mode':<8} {'entries':>8} {'bytes':>13} {'wall s':>8} {'cpu s':>7} {'MiB/s':>8} "
          f"{'peak RSS KiB':>13}")
    with tempfile.TemporaryDirectory(prefix="kx_zip_bench_") as workspace:
        for label, make, size in trees:
            folder = os.path.join(workspace, label.split(",")[0].replace(" ", "_"))
            os.mkdir(folder)
            make(folder, size)
            run(binary, "read", folder)  # warm the page cache
            for mode in ("archive", "read"):
                r = run(binary, mode, folder)
                print(f"{label:<28} {mode:<8} {int(r['entries']):>8} {int(r['bytes']):>13} {r['wall_s']:>8.2f} "
                      f"{r['cpu_s']:>7.2f} {r['mib_s']:>8.0f} {int(r['peak_rss_kib']):>13}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
