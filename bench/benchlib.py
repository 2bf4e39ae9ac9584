"""Shared helpers for the Kx_WebServer benchmarks (Python 3 standard library only).

What lives here, written once for every benchmark script in this folder:

  * environment knobs (env_int / env_str / env_list) and process limits
    (raise_nofile, try_somaxconn);
  * a document root builder (DocRoot) with files of any size;
  * server launchers, each on its own free loopback port, serving one document
    root: KxServer (temporary KX_HOME with a seeded registry.reg), NginxServer
    and LighttpdServer (generated configurations in a temporary folder);
  * per-server measurement of the process tree (main process plus live
    descendants): CPU time utime+stime (+cutime+cstime) from /proc/PID/stat and
    resident memory VmRSS from /proc/PID/status, with a background sampler that
    keeps the maximum during a run;
  * a wrk runner and parser (run_wrk) and the interleaved comparison driver
    (compare) with a plain-text table printer (print_table).

All traffic goes to 127.0.0.1 only, and every load run is bounded in time.
"""

from __future__ import annotations

import http.client
import os
import re
import resource
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(BENCH_DIR)
DEFAULT_KX_BIN = os.path.join(REPO_DIR, "build", "bin", "Kx_WebServer")
DEFAULT_BARE_BIN = os.path.join(REPO_DIR, "build", "bin", "kx_bare_epoll")

LOOPBACK = "127.0.0.1"
CLK_TCK = os.sysconf("SC_CLK_TCK")


# --------------------------------------------------------------------------
# Environment knobs and limits
# --------------------------------------------------------------------------

def env_int(name: str, default: int) -> int:
    raw = os.environ.get(name, "").strip()
    if not raw:
        return default
    try:
        return int(raw)
    except ValueError:
        sys.exit(f"{name} must be an integer, got {raw!r}")


def env_float(name: str, default: float) -> float:
    raw = os.environ.get(name, "").strip()
    if not raw:
        return default
    try:
        return float(raw)
    except ValueError:
        sys.exit(f"{name} must be a number, got {raw!r}")


def env_str(name: str, default: str) -> str:
    raw = os.environ.get(name, "").strip()
    return raw if raw else default


def env_list(name: str, default: list[str]) -> list[str]:
    raw = os.environ.get(name, "").strip()
    if not raw:
        return list(default)
    return [x.strip() for x in raw.split(",") if x.strip()]


def raise_nofile(want: int = 65536) -> int:
    """Raise RLIMIT_NOFILE (soft, and hard when allowed). Returns the soft limit."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    target = max(soft, want)
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, max(hard, target)))
    except (ValueError, OSError):
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(target, hard), hard))
        except (ValueError, OSError):
            pass
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def try_somaxconn(want: int = 4096) -> None:
    """Raise net.core.somaxconn to `want` if the file is writable; ignore failure."""
    path = "/proc/sys/net/core/somaxconn"
    try:
        with open(path) as f:
            cur = int(f.read().strip())
        if cur < want:
            with open(path, "w") as f:
                f.write(str(want))
    except (OSError, ValueError):
        pass


def prepare_host() -> None:
    raise_nofile()
    try_somaxconn()


def nofile_limit() -> int:
    """The current soft RLIMIT_NOFILE (what a started server inherits)."""
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def free_port() -> int:
    """A currently free TCP port on the loopback address."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def log(msg: str) -> None:
    print(msg, file=sys.stderr, flush=True)


# --------------------------------------------------------------------------
# Document root
# --------------------------------------------------------------------------

class DocRoot:
    """A temporary folder served by every server under test.

    Folders are made world-readable so that nginx workers (which drop to
    another user unless told otherwise) can read them.
    """

    def __init__(self, parent: str):
        self.path = os.path.join(parent, "www")
        os.makedirs(self.path, exist_ok=True)
        os.chmod(parent, 0o755)
        os.chmod(self.path, 0o755)

    def add_file(self, rel: str, size: int, fill: bytes | None = None) -> str:
        """Write `rel` (e.g. "small.html") of exactly `size` bytes. Returns the URL path."""
        full = os.path.join(self.path, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if fill is None:
            if rel.endswith((".html", ".htm")):
                head = b"<!doctype html><html><head><title>bench</title></head><body><p>"
                tail = b"</p></body></html>\n"
                body_len = max(0, size - len(head) - len(tail))
                fill = head + (b"x" * body_len) + tail
                fill = fill[:size] if len(fill) > size else fill
            else:
                fill = b""
        with open(full, "wb") as f:
            if fill and len(fill) == size:
                f.write(fill)
            else:
                chunk = (b"0123456789abcdef" * 4096)  # 64 KiB pattern
                left = size
                while left > 0:
                    n = min(left, len(chunk))
                    f.write(chunk[:n])
                    left -= n
        os.chmod(full, 0o644)
        d = os.path.dirname(full)
        while d.startswith(self.path):
            os.chmod(d, 0o755)
            if d == self.path:
                break
            d = os.path.dirname(d)
        return "/" + rel

    def add_dir(self, rel: str, entries: int = 0, size: int = 100) -> str:
        """A folder with `entries` small files (for directory listing runs). Returns the URL path."""
        full = os.path.join(self.path, rel)
        os.makedirs(full, exist_ok=True)
        os.chmod(full, 0o755)
        for i in range(entries):
            self.add_file(os.path.join(rel, f"file{i:04d}.txt"), size)
        return "/" + rel.rstrip("/") + "/"


# --------------------------------------------------------------------------
# /proc readers
# --------------------------------------------------------------------------

def _read_stat(pid: int) -> tuple[int, int] | None:
    """(ppid, utime+stime+cutime+cstime in ticks) of one process, or None if gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            data = f.read()
    except OSError:
        return None
    # comm may contain spaces and parentheses: split after the last ')'.
    rest = data[data.rfind(")") + 2:].split()
    # rest[0] is field 3 (state); ppid is field 4, utime..cstime are fields 14..17.
    ppid = int(rest[1])
    ticks = int(rest[11]) + int(rest[12]) + int(rest[13]) + int(rest[14])
    return ppid, ticks


def _read_rss_kib(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _read_threads(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("Threads:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _count_fds(pid: int) -> int:
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def process_tree(root_pid: int) -> list[int]:
    """root_pid plus every live descendant (found through the ppid links in /proc)."""
    children: dict[int, list[int]] = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        st = _read_stat(int(name))
        if st is None:
            continue
        children.setdefault(st[0], []).append(int(name))
    out, todo = [], [root_pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def tree_cpu_seconds(root_pid: int) -> float:
    """utime+stime (and reaped children's cutime+cstime) summed over the tree, seconds."""
    total = 0
    for pid in process_tree(root_pid):
        st = _read_stat(pid)
        if st is not None:
            total += st[1]
    return total / CLK_TCK


def tree_rss_kib(root_pid: int) -> int:
    """VmRSS summed over the tree (master + workers for nginx), KiB."""
    return sum(_read_rss_kib(p) for p in process_tree(root_pid))


def machine_busy_seconds() -> float:
    """Non-idle CPU time of the whole machine (all CPUs) since boot, from /proc/stat."""
    with open("/proc/stat") as f:
        vals = [int(x) for x in f.readline().split()[1:9]]
    # user nice system idle iowait irq softirq steal
    return (sum(vals) - vals[3] - vals[4]) / CLK_TCK


def tree_fds(root_pid: int) -> int:
    """Open file descriptors summed over the tree (needs the same user or root)."""
    return sum(_count_fds(p) for p in process_tree(root_pid))


def tree_threads(root_pid: int) -> int:
    return sum(_read_threads(p) for p in process_tree(root_pid))


class RssSampler:
    """Background thread sampling a process tree's VmRSS; keeps max and the series."""

    def __init__(self, root_pid: int, interval: float = 0.25):
        self.root_pid = root_pid
        self.interval = interval
        self.samples: list[tuple[float, int]] = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._t0 = 0.0

    def _run(self) -> None:
        while True:
            self.samples.append((time.monotonic() - self._t0, tree_rss_kib(self.root_pid)))
            if self._stop.wait(self.interval):
                break

    def __enter__(self) -> "RssSampler":
        self._t0 = time.monotonic()
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        self._stop.set()
        self._thread.join()

    @property
    def max_kib(self) -> int:
        return max((v for _, v in self.samples), default=0)


# --------------------------------------------------------------------------
# Servers
# --------------------------------------------------------------------------

class ServerError(RuntimeError):
    pass


class Server:
    """Base: a server process on its own free loopback port, with a work folder.

    Subclasses implement _command() (argv, env) after writing their config.
    """

    name = "server"

    def __init__(self, docroot: DocRoot, workdir: str, label: str | None = None):
        self.docroot = docroot
        self.label = label or self.name
        self.workdir = os.path.join(workdir, self.label)
        os.makedirs(self.workdir, exist_ok=True)
        self.port = free_port()
        # Set by serve_tls() before start(): url() and the probes speak HTTPS
        # to this port instead.
        self.tls_port: int | None = None
        self.tls_files: tuple[str, str] | None = None  # certificate, key
        self.proc: subprocess.Popen | None = None
        self.stop_seconds: float | None = None  # SIGTERM to exit, set by stop()
        self._log = None

    # -- to override
    def _command(self) -> tuple[list[str], dict[str, str]]:
        raise NotImplementedError

    # -- common
    @property
    def pid(self) -> int:
        assert self.proc is not None
        return self.proc.pid

    def url(self, path: str = "/") -> str:
        if self.tls_port:
            return f"https://{LOOPBACK}:{self.tls_port}{path}"
        return f"http://{LOOPBACK}:{self.port}{path}"

    def serve_tls(self, certificate: str, key: str) -> "Server":
        """Serve HTTPS too, with these PEM files, and measure over it."""
        self.tls_port = free_port()
        self.tls_files = (certificate, key)
        return self

    @property
    def log_path(self) -> str:
        return os.path.join(self.workdir, "output.log")

    def start(self, ready_path: str = "/", timeout: float = 15.0) -> "Server":
        argv, env = self._command()
        pin = env_str("BENCH_PIN_SERVER", "")
        if pin:  # taskset execs the server, so the pid stays the server's
            argv = ["taskset", "-c", pin] + argv
        self._log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(argv, env=env, cwd=self.workdir,
                                     stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.wait_ready(ready_path, timeout)
        return self

    def wait_ready(self, path: str = "/", timeout: float = 15.0) -> None:
        """Poll until the server gives any HTTP answer (a 404 counts as ready)."""
        deadline = time.monotonic() + timeout
        last = ""
        while time.monotonic() < deadline:
            if self.proc is not None and self.proc.poll() is not None:
                raise ServerError(f"{self.label} exited with {self.proc.returncode}; "
                                  f"see {self.log_path}:\n{self.tail_log()}")
            try:
                self.probe(path, timeout=1.0)
                return
            except (OSError, http.client.HTTPException) as e:
                last = repr(e)
            time.sleep(0.05)
        self.stop()
        raise ServerError(f"{self.label} did not answer on port {self.port} within "
                          f"{timeout:.0f}s ({last}); log:\n{self.tail_log()}")

    def probe(self, path: str = "/", timeout: float = 5.0,
              headers: dict[str, str] | None = None) -> tuple[int, int]:
        """One GET with Connection: close. Returns (status, body length)."""
        info = self.probe_info(path, timeout, headers)
        return info["status"], info["length"]

    def probe_info(self, path: str = "/", timeout: float = 5.0,
                   headers: dict[str, str] | None = None) -> dict:
        """One GET with Connection: close: status, body length and the framing headers."""
        if self.tls_port:
            conn = http.client.HTTPSConnection(LOOPBACK, self.tls_port, timeout=timeout,
                                               context=ssl._create_unverified_context())
        else:
            conn = http.client.HTTPConnection(LOOPBACK, self.port, timeout=timeout)
        try:
            h = {"Connection": "close"}
            h.update(headers or {})
            conn.request("GET", path, headers=h)
            resp = conn.getresponse()
            body = resp.read()
            return {"status": resp.status, "length": len(body),
                    "content_length": resp.getheader("Content-Length"),
                    "transfer_encoding": resp.getheader("Transfer-Encoding"),
                    "connection": resp.getheader("Connection")}
        finally:
            conn.close()

    def probe_text(self, path: str = "/", headers: dict[str, str] | None = None) -> str:
        """Human summary of probe_info; flags EOF-delimited answers, which wrk counts as
        a read error each (the request is still counted as completed)."""
        i = self.probe_info(path, headers=headers)
        text = f"{i['status']}, {i['length']} B"
        if i["content_length"] is None and i["transfer_encoding"] is None:
            text += (", no Content-Length: body ends at close, so wrk also counts one "
                     "read error per answer")
        return text

    def cpu_seconds(self) -> float:
        return tree_cpu_seconds(self.pid)

    def rss_kib(self) -> int:
        return tree_rss_kib(self.pid)

    def pids(self) -> list[int]:
        return process_tree(self.pid)

    def stop(self, timeout: float = 10.0) -> int | None:
        """SIGTERM, wait up to `timeout` s, then SIGKILL. Returns the exit status."""
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            t0 = time.monotonic()
            try:
                self.proc.send_signal(signal.SIGTERM)
                self.proc.wait(timeout)
                self.stop_seconds = time.monotonic() - t0
            except subprocess.TimeoutExpired:
                log(f"[{self.label}] no exit {timeout:.0f}s after SIGTERM; sending SIGKILL")
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except OSError:
                    self.proc.kill()
                self.proc.wait(5)
        if self._log:
            self._log.close()
            self._log = None
        return self.proc.returncode

    def tail_log(self, lines: int = 20) -> str:
        try:
            with open(self.log_path, "rb") as f:
                return b"\n".join(f.read().splitlines()[-lines:]).decode(errors="replace")
        except OSError:
            return ""

    def __enter__(self) -> "Server":
        return self

    def __exit__(self, *exc) -> None:
        self.stop()


def _reg_string(s: str) -> str:
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


class KxServer(Server):
    """Kx_WebServer --headless with a temporary KX_HOME and a seeded registry.reg.

    `settings` adds or overrides values under the WebServer key: int -> dword,
    str -> string. `extra_reg` is appended verbatim (other keys, e.g. users).
    """

    name = "kx"
    KEY = r"HKEY_LOCAL_MACHINE\Software\MorvaneUtilities\WebServer"

    def __init__(self, docroot: DocRoot, workdir: str, binary: str | None = None,
                 settings: dict[str, int | str] | None = None, extra_reg: str = "",
                 label: str | None = None):
        super().__init__(docroot, workdir, label)
        self.binary = binary or env_str("BENCH_KX_BIN", DEFAULT_KX_BIN)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(self.home, exist_ok=True)
        self.settings: dict[str, int | str] = {
            "Port": self.port,
            "BindingIp": LOOPBACK,
            "FirstTimeRun": 1,
            "WorkingFolder": docroot.path,
        }
        self.settings.update(settings or {})
        self.extra_reg = extra_reg

    def serve_tls(self, certificate: str, key: str) -> "Server":
        super().serve_tls(certificate, key)
        self.settings.update({"HttpsPort": self.tls_port, "TlsCertificate": certificate, "TlsPrivateKey": key})
        return self

    def registry_text(self) -> str:
        lines = ["Windows Registry Editor Version 5.00", "", f"[{self.KEY}]"]
        for k, v in self.settings.items():
            if isinstance(v, int):
                lines.append(f'{_reg_string(k)}=dword:{v & 0xFFFFFFFF:08x}')
            else:
                lines.append(f"{_reg_string(k)}={_reg_string(v)}")
        text = "\n".join(lines) + "\n"
        if self.extra_reg:
            text += "\n" + self.extra_reg.strip("\n") + "\n"
        return text

    def _command(self):
        if not os.access(self.binary, os.X_OK):
            raise ServerError(f"Kx_WebServer binary not found: {self.binary}")
        with open(os.path.join(self.home, "registry.reg"), "w") as f:
            f.write(self.registry_text())
        env = dict(os.environ, KX_HOME=self.home)
        return [self.binary, "--headless"], env


_MIME = {
    "html": "text/html", "htm": "text/html", "txt": "text/plain", "css": "text/css",
    "js": "application/javascript", "json": "application/json", "png": "image/png",
    "jpg": "image/jpeg", "gif": "image/gif", "bin": "application/octet-stream",
}


class NginxServer(Server):
    """nginx, one worker, daemon off, access_log off, sendfile on, backlog 4096.

    `server_extra` is pasted inside the server { } block (e.g. an autoindex
    location); `http_extra` inside http { }.
    """

    name = "nginx"

    def __init__(self, docroot: DocRoot, workdir: str, server_extra: str = "",
                 http_extra: str = "", workers: int = 1, label: str | None = None):
        super().__init__(docroot, workdir, label)
        self.server_extra = server_extra
        self.http_extra = http_extra
        self.workers = workers
        self.binary = shutil.which("nginx") or "/usr/sbin/nginx"

    def config_text(self) -> str:
        w = self.workdir
        types = "\n".join(f"        {v} {k};" for k, v in _MIME.items())
        user = "user root root;\n" if os.geteuid() == 0 else ""
        fds = nofile_limit()
        conns = max(1024, min(16384, fds // 2 - 16))
        return f"""{user}daemon off;
master_process on;
worker_processes {self.workers};
worker_rlimit_nofile {fds};
pid {w}/nginx.pid;
error_log {w}/error.log warn;
events {{
    worker_connections {conns};
    use epoll;
}}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    server_tokens off;
    client_body_temp_path {w}/client_body;
    proxy_temp_path {w}/proxy;
    fastcgi_temp_path {w}/fastcgi;
    uwsgi_temp_path {w}/uwsgi;
    scgi_temp_path {w}/scgi;
    types {{
{types}
    }}
    default_type application/octet-stream;
{self.http_extra}
    server {{
        listen {LOOPBACK}:{self.port} backlog=4096;
        server_name localhost;
        root {self.docroot.path};
        index index.html;
{self.server_extra}
    }}
}}
"""

    def _command(self):
        if self.tls_files:
            # The same protocols, ciphers and session cache as Kx_WebServer's.
            self.server_extra += f"""
        listen {LOOPBACK}:{self.tls_port} ssl backlog=4096;
        ssl_certificate {self.tls_files[0]};
        ssl_certificate_key {self.tls_files[1]};
        ssl_protocols TLSv1.2 TLSv1.3;
        ssl_ciphers ECDHE+AESGCM:ECDHE+CHACHA20;
        ssl_session_cache shared:SSL:1m;
"""
        conf = os.path.join(self.workdir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(self.config_text())
        return [self.binary, "-p", self.workdir + "/", "-e", os.path.join(self.workdir, "error.log"),
                "-c", conf], dict(os.environ)


class LighttpdServer(Server):
    """lighttpd in the foreground, single process (server.max-worker = 0), no access log.

    `modules` are added to server.modules (e.g. "mod_cgi", "mod_auth");
    `extra` is appended to the configuration.
    """

    name = "lighttpd"

    def __init__(self, docroot: DocRoot, workdir: str, modules: list[str] | None = None,
                 extra: str = "", label: str | None = None):
        super().__init__(docroot, workdir, label)
        self.modules = modules or []
        self.extra = extra
        self.binary = shutil.which("lighttpd") or "/usr/sbin/lighttpd"

    def config_text(self) -> str:
        w = self.workdir
        # Order matters: handlers listed earlier win, so mod_staticfile goes last.
        mods = ", ".join(f'"{m}"' for m in ["mod_indexfile", *self.modules, "mod_staticfile"])
        mime = ", ".join(f'".{k}" => "{v}"' for k, v in _MIME.items())
        fds = nofile_limit()
        conns = max(1024, min(16384, fds // 2 - 16))
        return f"""server.document-root = "{self.docroot.path}"
server.bind = "{LOOPBACK}"
server.port = {self.port}
server.max-worker = 0
server.listen-backlog = 4096
server.max-fds = {fds}
server.max-connections = {conns}
server.event-handler = "linux-sysepoll"
server.network-backend = "sendfile"
server.errorlog = "{w}/error.log"
server.upload-dirs = ( "{w}" )
server.tag = "lighttpd"
server.modules = ( {mods} )
index-file.names = ( "index.html" )
mimetype.assign = ( {mime}, "" => "application/octet-stream" )
{self.extra}
"""

    def _command(self):
        if self.tls_files:
            if "mod_openssl" not in self.modules:
                self.modules.append("mod_openssl")
            self.extra += f"""
$SERVER["socket"] == "{LOOPBACK}:{self.tls_port}" {{
    ssl.engine = "enable"
    ssl.pemfile = "{self.tls_files[0]}"
    ssl.privkey = "{self.tls_files[1]}"
    ssl.openssl.ssl-conf-cmd = ("MinProtocol" => "TLSv1.2", "CipherString" => "ECDHE+AESGCM:ECDHE+CHACHA20")
}}
"""
        conf = os.path.join(self.workdir, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write(self.config_text())
        check = subprocess.run([self.binary, "-tt", "-f", conf], capture_output=True,
                               text=True, timeout=30)
        if check.returncode != 0:
            raise ServerError(f"lighttpd rejected its config:\n{check.stdout}{check.stderr}")
        return [self.binary, "-D", "-f", conf], dict(os.environ)


class BareServer(Server):
    """bench/bare_epoll.cpp: one epoll loop answering every request with the same
    1 KiB page from memory, then closing. The floor a real server is held against."""

    name = "bare"

    def _command(self):
        binary = env_str("BENCH_BARE_BIN", DEFAULT_BARE_BIN)
        if not os.access(binary, os.X_OK):
            raise ServerError(f"bare loop binary not found: {binary} (ninja -C build kx_bare_epoll)")
        return [binary, str(self.port)], dict(os.environ)


SERVER_CLASSES = {"kx": KxServer, "nginx": NginxServer, "lighttpd": LighttpdServer, "bare": BareServer}
PEERS = ("nginx", "lighttpd")


def kx_available() -> bool:
    return os.access(env_str("BENCH_KX_BIN", DEFAULT_KX_BIN), os.X_OK)


def selected_servers(default: list[str] | None = None) -> list[str]:
    """BENCH_SERVERS (comma list of kx,nginx,lighttpd,bare); kx and the bare loop are
    dropped with a note if not built."""
    names = env_list("BENCH_SERVERS", default or ["kx", "nginx", "lighttpd"])
    for n in names:
        if n not in SERVER_CLASSES:
            sys.exit(f"unknown server {n!r} in BENCH_SERVERS (known: {', '.join(SERVER_CLASSES)})")
    if "kx" in names and not kx_available():
        log(f"note: {env_str('BENCH_KX_BIN', DEFAULT_KX_BIN)} not found; skipping Kx_WebServer")
        names.remove("kx")
    if "bare" in names and not os.access(env_str("BENCH_BARE_BIN", DEFAULT_BARE_BIN), os.X_OK):
        log(f"note: {env_str('BENCH_BARE_BIN', DEFAULT_BARE_BIN)} not found; skipping the bare loop")
        names.remove("bare")
    return names


class Workspace:
    """A temporary folder holding the document root and every server's work folder.

    Removed at exit unless BENCH_KEEP=1. Stops every server it started.
    """

    def __init__(self, prefix: str = "kxbench-"):
        self.path = tempfile.mkdtemp(prefix=prefix)
        self.docroot = DocRoot(self.path)
        self.servers: list[Server] = []
        self.keep = env_str("BENCH_KEEP", "0") not in ("0", "")

    def server(self, kind: str, **kwargs) -> Server:
        srv = SERVER_CLASSES[kind](self.docroot, self.path, **kwargs)
        self.servers.append(srv)
        return srv

    def __enter__(self) -> "Workspace":
        return self

    def __exit__(self, *exc) -> None:
        for s in reversed(self.servers):
            try:
                s.stop()
            except Exception as e:  # keep stopping the others
                log(f"[{s.label}] stop failed: {e!r}")
        if self.keep:
            log(f"work folder kept: {self.path}")
        else:
            shutil.rmtree(self.path, ignore_errors=True)


# --------------------------------------------------------------------------
# wrk
# --------------------------------------------------------------------------

_UNITS = {"us": 1e-6, "ms": 1e-3, "s": 1.0, "m": 60.0, "h": 3600.0}


def _dur(s: str) -> float:
    m = re.fullmatch(r"([\d.]+)(us|ms|s|m|h)", s)
    return float(m.group(1)) * _UNITS[m.group(2)] if m else float("nan")


@dataclass
class WrkResult:
    requests: int = 0
    seconds: float = 0.0
    rps: float = 0.0
    non2xx: int = 0
    err_connect: int = 0
    err_read: int = 0
    err_write: int = 0
    err_timeout: int = 0
    latency_avg_ms: float = float("nan")
    latency_max_ms: float = float("nan")
    latency_pct_ms: dict[str, float] = field(default_factory=dict)
    transfer_per_sec: str = ""
    client_cpu_s: float = float("nan")  # wrk's own user+system CPU time
    raw: str = ""

    @property
    def socket_errors(self) -> int:
        return self.err_connect + self.err_read + self.err_write + self.err_timeout

    @property
    def client_cpu_pct(self) -> float:
        """wrk's CPU use in % of one core; near 100 * threads means the client is the limit."""
        return 100.0 * self.client_cpu_s / self.seconds if self.seconds else float("nan")


def parse_wrk(out: str) -> WrkResult:
    r = WrkResult(raw=out)
    m = re.search(r"(\d+) requests in ([\d.]+)(us|ms|s|m|h)", out)
    if m:
        r.requests = int(m.group(1))
        r.seconds = float(m.group(2)) * _UNITS[m.group(3)]
    m = re.search(r"Requests/sec:\s+([\d.]+)", out)
    if m:
        r.rps = float(m.group(1))
    m = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    if m:
        r.non2xx = int(m.group(1))
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    if m:
        r.err_connect, r.err_read, r.err_write, r.err_timeout = map(int, m.groups())
    m = re.search(r"Latency\s+(\S+)\s+(\S+)\s+(\S+)", out)
    if m:
        r.latency_avg_ms = _dur(m.group(1)) * 1e3
        r.latency_max_ms = _dur(m.group(3)) * 1e3
    for pct, val in re.findall(r"^\s+(\d+)%\s+(\S+)\s*$", out, re.M):
        r.latency_pct_ms[pct] = _dur(val) * 1e3
    m = re.search(r"Transfer/sec:\s+(\S+)", out)
    if m:
        r.transfer_per_sec = m.group(1)
    return r


def wrk_command(url: str, seconds: int, connections: int, threads: int = 1,
                headers: list[str] | None = None, timeout_s: int = 5,
                script: str | None = None) -> list[str]:
    assert url.startswith((f"http://{LOOPBACK}:", f"https://{LOOPBACK}:")), "benchmarks talk to 127.0.0.1 only"
    cmd = ["wrk", f"-t{threads}", f"-c{max(connections, threads)}", f"-d{seconds}s",
           f"--timeout", f"{timeout_s}s", "--latency"]
    for h in (headers if headers is not None else ["Connection: close"]):
        cmd += ["-H", h]
    if script:
        cmd += ["-s", script]
    cmd.append(url)
    pin = env_str("BENCH_PIN_CLIENT", "")
    if pin:
        cmd = ["taskset", "-c", pin] + cmd
    return cmd


def _children_cpu() -> float:
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ru.ru_utime + ru.ru_stime


def run_wrk(url: str, seconds: int, connections: int, **kw) -> WrkResult:
    """Run wrk (bounded: killed if it overruns its duration by 30 s) and parse it."""
    cmd = wrk_command(url, seconds, connections, **kw)
    c0 = _children_cpu()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=seconds + 30)
    except subprocess.TimeoutExpired as e:
        raise RuntimeError(f"wrk overran its time bound: {' '.join(cmd)}") from e
    if p.returncode != 0:
        raise RuntimeError(f"wrk failed ({p.returncode}): {p.stderr.strip() or p.stdout.strip()}")
    res = parse_wrk(p.stdout)
    res.client_cpu_s = _children_cpu() - c0
    return res


# --------------------------------------------------------------------------
# Measured runs and the interleaved comparison
# --------------------------------------------------------------------------

@dataclass
class Round:
    wrk: WrkResult
    cpu_s: float
    rss_max_kib: int
    rss_end_kib: int
    others_cpu_s: float = float("nan")  # machine CPU not used by the server or wrk

    @property
    def others_cpu_pct(self) -> float:
        """Other processes' CPU use during the round, % of one core. Well above a few %
        means something else (a build, say) competed with the run: figures are off."""
        return 100.0 * self.others_cpu_s / self.wrk.seconds if self.wrk.seconds else float("nan")

    @property
    def cpu_us_per_req(self) -> float:
        return self.cpu_s * 1e6 / self.wrk.requests if self.wrk.requests else float("nan")


def measured_run(server: Server, path: str, seconds: int, connections: int,
                 sample_interval: float = 0.25, **wrk_kw) -> Round:
    """One wrk run against `server`, with CPU delta and RSS sampled over its tree."""
    cpu0 = server.cpu_seconds()
    busy0 = machine_busy_seconds()
    with RssSampler(server.pid, sample_interval) as sampler:
        res = run_wrk(server.url(path), seconds, connections, **wrk_kw)
    busy1 = machine_busy_seconds()
    cpu1 = server.cpu_seconds()
    others = max(0.0, (busy1 - busy0) - (cpu1 - cpu0) - res.client_cpu_s)
    return Round(res, cpu1 - cpu0, sampler.max_kib, server.rss_kib(), others)


@dataclass
class Summary:
    label: str
    rounds: list[Round]
    probe: str = ""

    @property
    def rps_median(self) -> float:
        return statistics.median(r.wrk.rps for r in self.rounds)

    @property
    def rps_min(self) -> float:
        return min(r.wrk.rps for r in self.rounds)

    @property
    def rps_max(self) -> float:
        return max(r.wrk.rps for r in self.rounds)

    @property
    def cpu_us_median(self) -> float:
        return statistics.median(r.cpu_us_per_req for r in self.rounds)

    @property
    def requests(self) -> int:
        return sum(r.wrk.requests for r in self.rounds)

    @property
    def non2xx(self) -> int:
        return sum(r.wrk.non2xx for r in self.rounds)

    @property
    def socket_errors(self) -> int:
        return sum(r.wrk.socket_errors for r in self.rounds)

    def socket_error_detail(self) -> str:
        c = sum(r.wrk.err_connect for r in self.rounds)
        rd = sum(r.wrk.err_read for r in self.rounds)
        w = sum(r.wrk.err_write for r in self.rounds)
        t = sum(r.wrk.err_timeout for r in self.rounds)
        return f"connect {c}, read {rd}, write {w}, timeout {t}"

    @property
    def p99_ms_median(self) -> float:
        vals = [r.wrk.latency_pct_ms.get("99", float("nan")) for r in self.rounds]
        return statistics.median(vals)

    @property
    def others_cpu_pct_max(self) -> float:
        return max(r.others_cpu_pct for r in self.rounds)

    @property
    def client_cpu_pct_median(self) -> float:
        return statistics.median(r.wrk.client_cpu_pct for r in self.rounds)

    @property
    def rss_max_kib(self) -> int:
        return max(r.rss_max_kib for r in self.rounds)

    @property
    def rss_end_kib(self) -> int:
        return self.rounds[-1].rss_end_kib


def _headers_dict(headers: list[str] | None) -> dict[str, str]:
    out = {}
    for h in headers or []:
        k, _, v = h.partition(":")
        out[k.strip()] = v.strip()
    return out


def compare(servers: list[Server], path: str, rounds: int, seconds: int, connections: int,
            pause: float = 1.0, **wrk_kw) -> list[Summary]:
    """Rounds interleaved across servers (A B C A B C ...). Servers must be started."""
    results: dict[str, list[Round]] = {s.label: [] for s in servers}
    probes: dict[str, str] = {}
    for s in servers:
        probes[s.label] = s.probe_text(path, headers=_headers_dict(wrk_kw.get("headers")))
        log(f"[{s.label}] port {s.port}, pids {s.pids()}: GET {path} -> {probes[s.label]}")
    for i in range(rounds):
        for s in servers:
            log(f"round {i + 1}/{rounds}: {s.label} ({seconds}s, {connections} connections)")
            r = measured_run(s, path, seconds, connections, **wrk_kw)
            results[s.label].append(r)
            log(f"    {r.wrk.rps:10.0f} req/s  {r.wrk.requests} requests  "
                f"{r.cpu_us_per_req:6.1f} us CPU/req  wrk CPU {r.wrk.client_cpu_pct:3.0f}%  "
                f"others CPU {r.others_cpu_pct:3.0f}%  "
                f"non-2xx {r.wrk.non2xx}  "
                f"socket errors {r.wrk.socket_errors}  RSS max {r.rss_max_kib} KiB")
            if pause:
                time.sleep(pause)  # let the other side drain TIME_WAIT bursts a little
    return [Summary(s.label, results[s.label], probes[s.label]) for s in servers]


@dataclass
class SoakSample:
    t: float
    rss_kib: int
    fds: int
    threads: int


@dataclass
class SoakResult:
    wrk: WrkResult
    samples: list[SoakSample]
    cpu_s: float
    idle_sample: SoakSample | None = None


def soak_run(server: Server, path: str, seconds: int, connections: int,
             interval: float = 5.0, idle_after: float = 2.0, **wrk_kw) -> SoakResult:
    """wrk for `seconds` in the background while sampling the server's tree every
    `interval` s (RSS, open fds, threads); one more sample `idle_after` s after the load."""
    cmd = wrk_command(server.url(path), seconds, connections, **wrk_kw)

    def sample(t0: float) -> SoakSample:
        return SoakSample(time.monotonic() - t0, server.rss_kib(), tree_fds(server.pid),
                          tree_threads(server.pid))

    cpu0 = server.cpu_seconds()
    c0 = _children_cpu()
    t0 = time.monotonic()
    samples = [sample(t0)]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = t0 + seconds + 30
    try:
        next_t = t0 + interval
        while proc.poll() is None:
            if time.monotonic() > deadline:
                raise RuntimeError(f"wrk overran its time bound: {' '.join(cmd)}")
            wait = max(0.0, next_t - time.monotonic())
            try:
                proc.wait(timeout=wait)
            except subprocess.TimeoutExpired:
                pass
            if time.monotonic() >= next_t and proc.poll() is None:
                samples.append(sample(t0))
                log(f"    t={samples[-1].t:6.1f}s  RSS {samples[-1].rss_kib} KiB  "
                    f"fds {samples[-1].fds}  threads {samples[-1].threads}")
                next_t += interval
        out, err = proc.communicate(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait(5)
    if proc.returncode != 0:
        raise RuntimeError(f"wrk failed ({proc.returncode}): {err.strip() or out.strip()}")
    cpu1 = server.cpu_seconds()
    samples.append(sample(t0))
    idle = None
    if idle_after > 0:
        time.sleep(idle_after)
        idle = sample(t0)
    res = parse_wrk(out)
    res.client_cpu_s = _children_cpu() - c0
    return SoakResult(res, samples, cpu1 - cpu0, idle)


def _fmt(v: float, fmt: str) -> str:
    return "-" if v != v else format(v, fmt)  # NaN -> "-"


def print_table(title: str, summaries: list[Summary], out=sys.stdout) -> None:
    """Plain table; ratios are against the best peer (nginx/lighttpd) for each figure:
    highest req/s, lowest CPU per request, lowest RSS."""
    peers = [s for s in summaries if s.label.split("-")[0] in PEERS]
    best_rps = max((p.rps_median for p in peers), default=float("nan"))
    best_cpu = min((p.cpu_us_median for p in peers), default=float("nan"))
    best_rss = min((p.rss_max_kib for p in peers), default=float("nan"))

    def ratio(a: float, b: float) -> float:
        return a / b if b and b == b and a == a else float("nan")

    head = ["server", "req/s med", "req/s min-max", "requests", "non-2xx", "sock err",
            "CPU us/req", "p99 ms", "wrk CPU%", "others CPU%", "RSS max KiB", "RSS end KiB",
            "req/s vs best", "CPU vs best", "RSS vs best"]
    rows = []
    for s in summaries:
        rows.append([
            s.label,
            _fmt(s.rps_median, ".0f"),
            f"{s.rps_min:.0f}-{s.rps_max:.0f}",
            str(s.requests),
            str(s.non2xx),
            str(s.socket_errors),
            _fmt(s.cpu_us_median, ".1f"),
            _fmt(s.p99_ms_median, ".2f"),
            _fmt(s.client_cpu_pct_median, ".0f"),
            _fmt(s.others_cpu_pct_max, ".0f"),
            str(s.rss_max_kib),
            str(s.rss_end_kib),
            _fmt(ratio(s.rps_median, best_rps), ".2f"),
            _fmt(ratio(s.cpu_us_median, best_cpu), ".2f"),
            _fmt(ratio(s.rss_max_kib, best_rss), ".2f"),
        ])
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(head)]
    line = lambda cells: "  ".join(c.ljust(w) if i == 0 else c.rjust(w)
                                   for i, (c, w) in enumerate(zip(cells, widths)))
    print(title, file=out)
    print(line(head), file=out)
    print(line(["-" * w for w in widths]), file=out)
    for r in rows:
        print(line(r), file=out)
    for s in summaries:
        extra = f"  probe: {s.probe}" if s.probe else ""
        if s.socket_errors:
            extra += f"  socket errors: {s.socket_error_detail()}"
        print(f"  {s.label}:{extra}", file=out)
    out.flush()


def host_notes() -> str:
    def rd(p: str) -> str:
        try:
            with open(p) as f:
                return " ".join(f.read().split())
        except OSError:
            return "?"
    return (f"host: {os.cpu_count()} CPUs, load {' '.join(rd('/proc/loadavg').split()[:3])}, nofile {resource.getrlimit(resource.RLIMIT_NOFILE)[0]}, "
            f"somaxconn {rd('/proc/sys/net/core/somaxconn')}, "
            f"tcp_tw_reuse {rd('/proc/sys/net/ipv4/tcp_tw_reuse')}, "
            f"ports {rd('/proc/sys/net/ipv4/ip_local_port_range')}")
