#!/bin/sh
# Runs a command in a network namespace of its own, where a test may make
# interfaces and addresses; KX_PRIVATE_NETWORK tells the test it is there.
# Root needs only a new network namespace; anyone else gets a user
# namespace that maps them to root.
set -eu
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n -- env KX_PRIVATE_NETWORK=1 "$@"
fi
exec unshare -rn -- env KX_PRIVATE_NETWORK=1 "$@"
