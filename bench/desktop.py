#!/usr/bin/env python3
"""The desktop program against the headless one under the same small-request load.

Both are Kx_WebServer on the same document root. The desktop one runs
without --headless on a private Xvfb display with a tray (trayer), its main
window and hit list shown; the headless one with --headless. Rounds are
interleaved (desktop headless desktop headless ...), each
`wrk -t1 -cN -dSs -H 'Connection: close'` on /small.html (1 KiB).

Also measured:
  - whether the window keeps repainting under load: screenshots of the
    screen above the tray taken every half second during the rounds; the
    count of screenshots that differ from the one before (the hit list and
    the status bar change as requests come in, and stay still while the
    headless program has its turn);
  - the display server's CPU over the rounds of the desktop program;
  - idle CPU of each program (the desktop one with its tray globe turning
    every 100 ms) over BENCH_IDLE_SECONDS, in percent of one core;
  - resident memory of both (max during load, and idle).

Environment:
  BENCH_SECONDS       wrk duration per round, seconds      (default 10)
  BENCH_CONNECTIONS   wrk connections                      (default 50)
  BENCH_ROUNDS        rounds per program                   (default 3)
  BENCH_IDLE_SECONDS  idle CPU sampling time, seconds      (default 20)
  BENCH_KX_BIN        Kx_WebServer binary     (default <repo>/build/bin/Kx_WebServer)
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402


class Display:
    """A private Xvfb with a tray host; stopped at exit."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.tray = subprocess.Popen(["trayer", "--expand", "false", "--width", "5", "--height", "24"],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def screenshot_digest(self) -> str:
        """The screen above the tray (trayer sits at the bottom edge), so the
        turning globe alone does not count as a change."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            subprocess.run(["import", "-display", self.name, "-window", "root", "-crop", "1280x700+0+0", shot.name],
                           check=True, capture_output=True)
            return hashlib.sha1(open(shot.name, "rb").read()).hexdigest()

    def cpu_seconds(self) -> float:
        return B.tree_cpu_seconds(self.xvfb.pid)

    def stop(self):
        for p in (self.tray, self.xvfb):
            p.terminate()
            p.wait(10)


class KxDesktop(B.KxServer):
    """Kx_WebServer with its windows on `display`."""

    name = "kx-desktop"

    def __init__(self, docroot, workdir, display: Display, **kw):
        super().__init__(docroot, workdir, label="kx-desktop", **kw)
        self.display = display

    def _command(self):
        argv, _ = super()._command()
        env = dict(self.display.env, KX_HOME=self.home)
        return [a for a in argv if a != "--headless"], env


class RepaintWatch:
    """Screenshots every half second while it runs; counts those that changed."""

    def __init__(self, display: Display):
        self.display = display
        self.shots = 0
        self.changed = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        last = None
        while not self._stop.wait(0.5):
            digest = self.display.screenshot_digest()
            self.shots += 1
            self.changed += digest != last and last is not None
            last = digest

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def idle_cpu_pct(server: B.Server, seconds: int) -> float:
    c0, t0 = server.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (server.cpu_seconds() - c0) / (time.monotonic() - t0)


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    connections = B.env_int("BENCH_CONNECTIONS", 50)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    idle_seconds = B.env_int("BENCH_IDLE_SECONDS", 20)
    path = "/small.html"

    B.prepare_host()
    display = Display()
    try:
        with B.Workspace() as ws:
            ws.docroot.add_file("small.html", 1024)
            ws.docroot.add_file("index.html", 1024)
            desktop = KxDesktop(ws.docroot, ws.path, display)
            ws.servers.append(desktop)
            headless = ws.server("kx", label="kx-headless")
            desktop.start()
            headless.start()
            time.sleep(2)  # the window is up and the globe turns

            B.log(B.host_notes())
            B.log(f"idle: {idle_seconds}s each")
            idle_desktop = idle_cpu_pct(desktop, idle_seconds)
            idle_headless = idle_cpu_pct(headless, idle_seconds)
            idle_rss = (desktop.rss_kib(), headless.rss_kib())

            xvfb_cpu0 = display.cpu_seconds()
            with RepaintWatch(display) as repaints:
                summaries = B.compare([desktop, headless], path, rounds, seconds, connections)
            xvfb_cpu = display.cpu_seconds() - xvfb_cpu0

            title = (f"small requests: GET {path} (1 KiB), Connection: close, wrk -t1 -c{connections} "
                     f"-d{seconds}s, {rounds} round(s) interleaved; desktop program on Xvfb {display.name}")
            print()
            print(title)
            d, h = summaries
            print(f"{'':24}{'desktop':>12}{'headless':>12}{'ratio':>8}")
            print(f"{'req/s (median)':24}{d.rps_median:12.0f}{h.rps_median:12.0f}{d.rps_median / h.rps_median:8.2f}")
            print(f"{'CPU us/request (median)':24}{d.cpu_us_median:12.1f}{h.cpu_us_median:12.1f}"
                  f"{d.cpu_us_median / h.cpu_us_median:8.2f}")
            print(f"{'RSS max under load KiB':24}{d.rss_max_kib:12d}{h.rss_max_kib:12d}")
            print(f"{'RSS idle KiB':24}{idle_rss[0]:12d}{idle_rss[1]:12d}")
            print(f"{'idle CPU % of a core':24}{idle_desktop:12.2f}{idle_headless:12.2f}")
            print(f"repainting under load: {repaints.changed} of {repaints.shots} screenshots (every 0.5 s "
                  f"over all rounds of both) differ from the one before; Xvfb used {xvfb_cpu:.1f} s CPU")
    finally:
        display.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
