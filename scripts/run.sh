#!/usr/bin/env bash
# Installs what is missing, builds, and starts Obrinthal Desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --target obrinthal-desktop
app="$root/build/src/app/obrinthal-desktop"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Obrinthal Desktop on a virtual X display (Xvfb)."
  exec "$root/tests/support/with-xvfb.sh" "$app" "$@"
fi
exec "$app" "$@"
