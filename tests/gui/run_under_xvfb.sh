#!/bin/sh
# Runs a GUI test script in a private X server with its own D-Bus session and
# accessibility bus, the way a screen reader would see the program.
# Usage: run_under_xvfb.sh SCRIPT [ARGS...]
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c \
  '/usr/libexec/at-spi-bus-launcher --launch-immediately & sleep 1; exec /usr/bin/python3 "$@"' sh "$@"
