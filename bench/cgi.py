#!/usr/bin/env python3
"""CGI: one trivial program run per request, Kx_WebServer against lighttpd's mod_cgi.

Both servers serve the same document root and run the same program,
Scripts/hello.cgi, for `GET /Scripts/hello.cgi` with
`wrk -t1 -cN -dSs -H 'Connection: close'`. Rounds are interleaved (kx lighttpd
kx lighttpd ...). Kx_WebServer runs it as a listed executable of its scripts
folder; lighttpd through mod_cgi (cgi.assign ".cgi" => ""). The program
writes a Content-Type line, an empty line and "hello".

Environment:
  BENCH_SECONDS      wrk duration per round, seconds        (default 10)
  BENCH_CONNECTIONS  wrk connections                        (default 20)
  BENCH_ROUNDS       rounds per server                      (default 3)
  BENCH_THREADS      wrk threads                            (default 1)
  BENCH_CGI          "c": a small compiled program (cc)     (default c)
                     "sh": a /bin/sh script
  BENCH_SERVERS      comma list among kx,lighttpd           (default kx,lighttpd)
  BENCH_KX_BIN       Kx_WebServer binary     (default <repo>/build/bin/Kx_WebServer)
  BENCH_PIN_SERVER / BENCH_PIN_CLIENT / BENCH_KEEP  as in small_requests.py
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402

PATH = "/Scripts/hello.cgi"

C_PROGRAM = r"""
#include <unistd.h>
int main(void)
{
    static const char answer[] = "Content-Type: text/plain\r\n\r\nhello\n";
    return write(1, answer, sizeof answer - 1) < 0;
}
"""

SH_PROGRAM = "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nhello\\n'\n"


def write_program(docroot: B.DocRoot, kind: str, workdir: str) -> str:
    target = os.path.join(docroot.path, "Scripts", "hello.cgi")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.chmod(os.path.dirname(target), 0o755)
    if kind == "sh":
        with open(target, "w") as f:
            f.write(SH_PROGRAM)
    else:
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            sys.exit("BENCH_CGI=c needs a C compiler (cc); use BENCH_CGI=sh")
        source = os.path.join(workdir, "hello.c")
        with open(source, "w") as f:
            f.write(C_PROGRAM)
        subprocess.run([cc, "-O2", "-o", target, source], check=True)
    os.chmod(target, 0o755)
    return target


def kx_server(ws: B.Workspace) -> B.Server:
    server = ws.server("kx", settings={"AllowExecute": 1})
    data = os.path.join(server.home, "data", "WebServer")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "Executables.txt"), "w", newline="") as f:
        f.write("true hello.cgi\r\n")
    return server


def main() -> int:
    seconds = B.env_int("BENCH_SECONDS", 10)
    connections = B.env_int("BENCH_CONNECTIONS", 20)
    rounds = B.env_int("BENCH_ROUNDS", 3)
    threads = B.env_int("BENCH_THREADS", 1)
    kind = B.env_str("BENCH_CGI", "c")
    if kind not in ("c", "sh"):
        sys.exit("BENCH_CGI must be c or sh")

    B.prepare_host()
    names = [n for n in B.selected_servers(["kx", "lighttpd"]) if n != "nginx"]
    if not names:
        sys.exit("no server to run (nginx has no CGI)")

    with B.Workspace() as ws:
        write_program(ws.docroot, kind, ws.path)
        ws.docroot.add_file("index.html", 1024)
        servers = []
        for name in names:
            if name == "kx":
                servers.append(kx_server(ws))
            else:
                servers.append(ws.server("lighttpd", modules=["mod_cgi"],
                                         extra='cgi.assign = ( ".cgi" => "" )'))
        for s in servers:
            s.start(ready_path="/index.html")
        B.log(B.host_notes())
        summaries = B.compare(servers, PATH, rounds, seconds, connections, threads=threads)
        title = (f"CGI: GET {PATH} ({'compiled program' if kind == 'c' else '/bin/sh script'}), "
                 f"Connection: close, wrk -t{threads} -c{connections} -d{seconds}s, "
                 f"{rounds} round(s) interleaved")
        print()
        B.print_table(title, summaries)
        rates = {s.label: s.rps_median for s in summaries}
        if "kx" in rates and "lighttpd" in rates and rates["lighttpd"]:
            print(f"kx / lighttpd req/s: {rates['kx'] / rates['lighttpd']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
