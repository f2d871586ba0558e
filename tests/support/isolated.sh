#!/usr/bin/env bash
# Runs a command as a user would meet the program, but sealed off: its own network namespace with
# only loopback up (so nothing leaves the machine) and its own virtual X display, or with --wayland
# its own Wayland session with XWayland.
# Usage: isolated.sh [--wayland] COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${OB_ISOLATED:-}" != 1 ]; then
  unshare_args=(-n)
  [ "$(id -u)" -eq 0 ] || unshare_args=(-r -n)
  exec env OB_ISOLATED=1 unshare "${unshare_args[@]}" "$0" "$@"
fi
ip link set lo up
if [ "${1:-}" = --wayland ]; then
  shift
  exec "$here/with-xvfb.sh" "$here/with-weston.sh" "$@"
fi
exec "$here/with-xvfb.sh" "$@"
