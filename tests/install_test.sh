#!/usr/bin/env bash
# cmake --install puts the programs, their manual pages and the systemd
# user unit in place, the unit naming the installed program.
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/kx_install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/Kx_WebServer"
grep -q '^\.TH KX_WEBSERVER 1' "$prefix/share/man/man1/Kx_WebServer.1"
grep -q 'add.-user' "$prefix/share/man/man1/Kx_WebServer.1"
test -x "$prefix/bin/upcatch"
grep -q '^\.TH UPCATCH 1' "$prefix/share/man/man1/upcatch.1"
# Lanterne is built with the desktop programs only.
if [ -e "$prefix/bin/Lanterne" ]; then
  grep -q '^\.TH LANTERNE 1' "$prefix/share/man/man1/Lanterne.1"
fi
unit="$prefix/lib/systemd/user/kx-webserver.service"
grep -qx "ExecStart=$prefix/bin/Kx_WebServer --headless" "$unit"
grep -qx 'WantedBy=default.target' "$unit"
"$prefix/bin/Kx_WebServer" --version | grep -q '^Kx_WebServer '
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
