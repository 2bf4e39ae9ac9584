#!/bin/sh
# Runs the Lanterne end-to-end test in a network namespace of its own (so
# the test may add and change addresses), under Xvfb with a private D-Bus
# session and the accessibility bus. Root (as in CI) needs only a new
# network namespace; anyone else gets a user namespace that maps them to root.
# Arguments: the Lanterne binary, the screenshot folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ]; then
  ns="unshare -n"
else
  ns="unshare -rn"
fi
# Other X servers may be starting at the same time: search for a free
# display from a random number rather than from the usual 99.
display=$(( $(od -An -N2 -tu2 /dev/urandom) % 800 + 100 ))
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
exec $ns -- xvfb-run -a -n "$display" -s "-screen 0 1024x768x24" dbus-run-session -- sh -c \
  '/usr/libexec/at-spi-bus-launcher --launch-immediately & sleep 1; exec /usr/bin/python3 "$0" "$@"' \
  "$here/lanterne_e2e.py" "$@"
