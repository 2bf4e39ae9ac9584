#!/bin/sh
# Runs a GUI test script in a private X server with its own D-Bus session and
# accessibility bus, the way a screen reader would see the program.
# Usage: run_under_xvfb.sh SCRIPT [ARGS...]
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  # The accessibility bus is up before any program starts (a busy machine
  # can take more than a second to bring it up).
  tries=0
  until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 || [ "$tries" -ge 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  exec /usr/bin/python3 "$@"' sh "$@"
