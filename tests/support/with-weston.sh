#!/usr/bin/env bash
# Runs a command in a Wayland session of its own, as a desktop's default session is: weston with
# XWayland. Weston shows its output in a window on the X display it is given (a private Xvfb), whose
# keyboard and pointer become the session's seat, so that windows get the keyboard focus as on a
# desktop. The command gets WAYLAND_DISPLAY (the socket's full path) and DISPLAY (XWayland's display,
# which weston starts at the first X client); WESTON_OUTPUT_DISPLAY names the X display that shows
# weston's output, where a test reads what the session shows. Usage: with-weston.sh COMMAND [ARGS...]
set -euo pipefail
runtime=$(mktemp -d)  # mode 0700, as a session's runtime folder must be
weston_pid=
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime
log=$runtime/weston.log
weston --backend=x11-backend.so --use-pixman --xwayland --socket=wayland-ob --width=1600 --height=1000 \
  --idle-time=0 --log="$log" >/dev/null 2>&1 &
weston_pid=$!
display=
for _ in $(seq 300); do
  # Until weston has made its log, reading it fails; under set -e and pipefail that failure must not
  # end the script, so it is read without a pipe and its failure is an empty answer.
  display=$(sed -n 's/.*xserver listening on display \(:[0-9][0-9]*\).*/\1/p' "$log" 2>/dev/null || true)
  display=${display%%$'\n'*}
  [ -n "$display" ] && [ -S "$runtime/wayland-ob" ] && break
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "with-weston: weston ended:" >&2
    cat "$log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
[ -n "$display" ] || { echo "with-weston: weston did not start" >&2; cat "$log" >&2 || true; exit 1; }
export WESTON_OUTPUT_DISPLAY=$DISPLAY
export WAYLAND_DISPLAY=$runtime/wayland-ob
export DISPLAY=$display
"$@"
