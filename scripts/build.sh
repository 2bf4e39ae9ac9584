#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given), passing any
# further arguments to CMake. Uses ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so another clone or worktree of the same
  # sources (a CI run, a branch) reuses the objects already compiled.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  # What ccache needs to cache sources compiled with a precompiled header.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
ninja -C "$dir"
