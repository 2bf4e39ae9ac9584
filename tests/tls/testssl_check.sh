#!/usr/bin/env bash
# Debian's testssl.sh against the HTTPS port of the real server (headless, a
# fresh profile, free loopback ports, the certificate it makes on its first
# start): fails on any finding of severity MEDIUM or above. The certificate
# is self-signed by design; it is handed to testssl.sh as a trusted CA, so
# that the chain is judged like any other and everything else about the
# certificate still counts.
# Arguments: the server binary, the folder for testssl.sh's reports.
set -euo pipefail
server_binary=$1
output=$2
mkdir -p "$output"
home=$(mktemp -d /tmp/kx_testssl.XXXXXX)
server_pid=
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
dword() { printf 'dword:%08x' "$1"; }

http_port=$(free_port)
https_port=$(free_port)
while [[ "$https_port" == "$http_port" ]]; do https_port=$(free_port); done
mkdir -p "$home/www"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n"Port"=%s\r\n"HttpsPort"=%s\r\n"BindingIp"="127.0.0.1"\r\n"FirstTimeRun"=dword:00000001\r\n"WorkingFolder"="%s"\r\n' \
  "$(dword "$http_port")" "$(dword "$https_port")" "$home/www" >"$home/registry.reg"
printf '<html><body>checked</body></html>\n' >"$home/www/index.html"

KX_HOME=$home "$server_binary" --headless 2>"$home/stderr.txt" >/dev/null &
server_pid=$!
for _ in $(seq 300); do
  grep -q "Listening at https://127.0.0.1:$https_port/" "$home/stderr.txt" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$home/stderr.txt"; exit 1; }
  sleep 0.1
done
grep -q "Listening at https://127.0.0.1:$https_port/" "$home/stderr.txt" || { cat "$home/stderr.txt"; exit 1; }

report="$output/testssl.json"
rm -f "$report"
# testssl.sh takes a list of CA files, split at spaces.
cp "$home/data/WebServer/Https Certificate.pem" "$home/trusted.pem"
# --warnings off: no questions asked; --nodns none: the address is given.
testssl --quiet --warnings off --nodns none --color 0 --openssl-timeout 30 \
  --add-ca "$home/trusted.pem" --jsonfile "$report" \
  "https://127.0.0.1:$https_port/" >"$output/testssl.txt" 2>&1 || true
[[ -s "$report" ]] || { cat "$output/testssl.txt"; exit 1; }
# Hundreds of odd handshakes later, the server still serves.
kill -0 "$server_pid" 2>/dev/null || { echo "the server ended during the scan"; cat "$home/stderr.txt"; exit 1; }

# The whole report is kept and filtered here rather than with --severity, so
# that a scan that never reached the server cannot pass for a clean one.
# Findings about what the server means to do, not about its TLS, are
# accepted by their exact text, so that anything else still fails:
# - a self-signed certificate names no revocation service;
# - the version in the Server banner reads like an IPv4 address;
# - every answer names the site's own address in its Referer line;
# - answers carry none of the browser-policy headers testssl.sh looks for.
python3 - "$report" "$http_port" <<'EOF'
import json, re, sys
findings = json.load(open(sys.argv[1]))
accepted = [
    ("cert_revocation", r"Neither CRL nor OCSP URI provided"),
    ("ipv4_in_header", r"Server: KX-WebServer/[0-9.]+ \(check if it's your IP address or e\.g\. a cluster IP\)"),
    ("ipv4_in_header", re.escape(f"Referer: 127.0.0.1:{sys.argv[2]}/")),
    ("security_headers", r"--"),
]
def is_accepted(f):
    return any(f["id"] == name and re.fullmatch(text, f["finding"]) for name, text in accepted)
by_id = {f["id"]: f for f in findings}
problems = [f'{f["severity"]}: {f["id"]}: {f["finding"]}' for f in findings
            if (f["severity"] in ("MEDIUM", "HIGH", "CRITICAL", "FATAL") or f["id"] == "scanProblem")
            and not is_accepted(f)]
for version in ("TLS1_2", "TLS1_3"):
    if not by_id.get(version, {}).get("finding", "").startswith("offered"):
        problems.append(f"{version} not seen offered: {by_id.get(version)}")
print("\n".join(problems))
print(f"{len(findings)} findings, {len(problems)} of MEDIUM or above not accepted")
sys.exit(1 if problems else 0)
EOF
