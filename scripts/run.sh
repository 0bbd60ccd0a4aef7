#!/usr/bin/env bash
# Sets up, builds and starts Brisko on the user's X11 desktop. Says nothing of its own when
# there is nothing to install or build. BRISKO_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BRISKO_BUILD_DIR:-build}"
if [ -z "${DISPLAY:-}" ]; then
  echo "Brisko needs an X11 desktop, and no display is set (DISPLAY is empty). Start it from your desktop session." >&2
  exit 1
fi
mkdir -p "$build"

# The packages: looked at again when their list changed.
if [ ! -e "$build/.run-setup" ] || [ scripts/setup.sh -nt "$build/.run-setup" ]; then
  scripts/setup.sh
  touch "$build/.run-setup"
fi

# Only what runs: the program and the browser's native-messaging host (scripts/test.sh builds
# the rest), and only when a source or the configuration is newer than their last build.
stale() {
  [ ! -e "$build/.run-built" ] || [ ! -x "$build/brisko-desk" ] ||
    [ ! -x "$build/brisko-native-host" ] ||
    [ -n "$(find CMakeLists.txt cmake src resources tools "$build/CMakeCache.txt" \
      -newer "$build/.run-built" -print -quit 2>/dev/null)" ]
}
if stale; then
  # Taken before the build starts: what changes while it runs is built next time.
  started="$(mktemp "$build/.run-started.XXXXXX")"
  trap 'rm -f "$started"' EXIT
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # What the build does, without its bookkeeping for every target that is up to date.
  set +e
  cmake --build "$build" -j"$(nproc)" --target brisko-desk --target brisko-native-host 2>&1 |
    grep -v -E '(Built target|Automatic (MOC|RCC|UIC) for target|Consolidate compiler generated dependencies of target) '
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || exit "$status"
  mv -f "$started" "$build/.run-built"
  trap - EXIT
fi

exec "$build/brisko-desk" "$@"
