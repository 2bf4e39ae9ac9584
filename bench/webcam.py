#!/usr/bin/env python3
"""The webcam's cost: one capture tick, and what the camera does to serving.

1. One capture tick at 640x480, quality 40 (grab with the conversion to a
   bitmap, cap.bmp written, JPEG compressed and written, both renamed into
   place), CPU and wall time per tick, for the virtual camera and for YUYV and
   Motion-JPEG frames: build/bin/kx_webcam_tick.
2. Small-request throughput of Kx_WebServer with the camera off and with the
   virtual camera publishing every second, in the same run, rounds
   interleaved: `wrk -t1 -cN -dSs -H 'Connection: close'` on /small.html
   (1 KiB). The target is camera-on within 5% of camera-off.

Environment:
  BENCH_TICKS        ticks measured per source                (default 200)
  BENCH_QUALITY      JPEG quality                             (default 40)
  BENCH_SECONDS      wrk duration per round, seconds          (default 10)
  BENCH_CONNECTIONS  wrk connections                          (default 50)
  BENCH_ROUNDS       rounds per server                        (default 3)
  BENCH_KX_BIN       Kx_WebServer binary     (default <repo>/build/bin/Kx_WebServer)
  BENCH_TICK_BIN     tick benchmark binary   (default <repo>/build/bin/kx_webcam_tick)
  BENCH_KEEP=1       keep the temporary folder
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402


class CameraKxServer(B.KxServer):
    """Kx_WebServer with the virtual test camera connected as driver 0."""

    def _command(self):
        argv, env = super()._command()
        env["KX_VIRTUAL_CAMERA"] = "1"
        return argv, env


def tick_cost(ticks: int, quality: int) -> None:
    binary = B.env_str("BENCH_TICK_BIN", os.path.join(B.REPO_DIR, "build", "bin", "kx_webcam_tick"))
    if not os.access(binary, os.X_OK):
        sys.exit(f"tick benchmark not built: {binary}")
    print(subprocess.run([binary, str(ticks), str(quality)], check=True, capture_output=True, text=True).stdout)


def wait_for_picture(folder: str, seconds: float = 10.0) -> None:
    picture = os.path.join(folder, "Webcam", "0.jpg")
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(picture) and os.path.getsize(picture) > 1000:
            return
        time.sleep(0.1)
    sys.exit("the camera published no picture")


def main() -> int:
    ticks = B.env_int("BENCH_TICKS", 200)
    quality = B.env_int("BENCH_QUALITY", 40)
    seconds = B.env_int("BENCH_SECONDS", 10)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    path = "/small.html"

    tick_cost(ticks, quality)

    B.prepare_host()
    with B.Workspace() as ws:
        ws.docroot.add_file("small.html", 1024)
        ws.docroot.add_file("index.html", 1024)
        ws.docroot.add_dir("Webcam")
        off = B.KxServer(ws.docroot, ws.path, label="camera-off")
        on = CameraKxServer(ws.docroot, ws.path, label="camera-on",
                            settings={"CaptureDevice": 0, "CompressionQuality": quality})
        ws.servers += [off, on]
        for server in (off, on):
            server.start()
        wait_for_picture(ws.docroot.path)
        B.log(B.host_notes())
        summaries = B.compare([off, on], path, rounds, seconds, connections)
        title = (f"small requests with the camera off and on: GET {path} (1 KiB file), Connection: close, "
                 f"wrk -t1 -c{connections} -d{seconds}s, {rounds} round(s) interleaved")
        print()
        B.print_table(title, summaries)
        ratio = summaries[1].rps_median / summaries[0].rps_median
        print(f"\ncamera on / camera off, median req/s: {ratio:.3f} (target >= 0.95)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
