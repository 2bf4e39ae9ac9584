#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the
# programs without the tests, and runs the server headless on a fresh
# profile (KX_HOME, default a new temporary folder) on 127.0.0.1, port
# KX_PORT (default 8080).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
scripts/build.sh build -DKX_TESTS=OFF
export KX_HOME=${KX_HOME:-$(mktemp -d /tmp/kx_home.XXXXXX)}
port=${KX_PORT:-8080}
if [[ ! -f "$KX_HOME/registry.reg" ]]; then
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n"Port"=dword:%08x\r\n"BindingIp"="127.0.0.1"\r\n"WorkingFolder"="%s"\r\n' \
    "$port" "$KX_HOME/My WebPages" > "$KX_HOME/registry.reg"
fi
echo "Profile: $KX_HOME"
exec build/bin/Kx_WebServer --headless
