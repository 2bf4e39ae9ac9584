#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and the
# browser test's node modules; with --run only what building and running
# need; with --bench the benchmarks' peers as well. Idempotent: does nothing
# when all are present.
set -euo pipefail
mode=${1:-}

packages=(
  build-essential cmake ninja-build pkg-config ccache
  nettle-dev libcurl4-openssl-dev libturbojpeg0-dev libssl-dev zlib1g-dev
  qt6-base-dev libqt6svg6 libsecret-1-dev fonts-dejavu-core
)
if [[ "$mode" != "--run" ]]; then
  packages+=(libgtest-dev libgmock-dev curl php-cgi chromium)
  # The TLS tests' witness for certificates and fingerprints.
  packages+=(openssl)
  # The HTTPS port's settings checked from outside.
  packages+=(testssl.sh)
  # Readers of what the server writes: ZIP archives and the access log.
  packages+=(unzip goaccess)
  # The fuzz targets: clang with libFuzzer.
  packages+=(clang libclang-rt-14-dev)
  # The layout and naming checks, of the version their settings are tuned to.
  packages+=(clang-format-14 clang-tidy-14)
  # The desktop programs' tests: a private X server with a tray, the
  # accessibility bus and its Python bindings, X from Python, screenshots,
  # Lanterne's network namespace and its SMTP server.
  packages+=(xvfb xauth dbus-x11 at-spi2-core python3-pyatspi python3-xlib trayer imagemagick
             iproute2 python3-aiosmtpd)
  # Node and npm for the browser test, unless a node installation is there
  # already (one that brings its own npm would clash with Debian's).
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
  fi
fi
if [[ "$mode" == "--bench" ]]; then
  packages+=(wrk nginx-light lighttpd lighttpd-mod-openssl openssl valgrind strace)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser test drives Debian's Chromium through playwright-core; the
# modules come from the lock file, never with a browser download of their own.
browser_tests="$(dirname "$0")/../tests/browser"
if [[ "$mode" != "--run" && ! -d "$browser_tests/node_modules/playwright-core" ]]; then
  (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
