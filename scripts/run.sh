#!/usr/bin/env bash
# Sets up, builds and starts Brisko on the user's X11 desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "Brisko needs an X11 desktop, and no display is set (DISPLAY is empty). Start it from your desktop session." >&2
  exit 1
fi
scripts/setup.sh
# Only what runs: the program and the browser's native-messaging host. scripts/test.sh
# builds the rest.
scripts/build.sh brisko-desk brisko-native-host
exec build/brisko-desk "$@"
