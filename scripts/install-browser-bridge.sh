#!/usr/bin/env bash
# Says how to add Brisko's browser extension to a browser, the one step Brisko cannot take
# itself. Where its helper program is, Brisko tells every installed Chromium-family browser
# on its own at each start (a desk.brisko.bridge.json in the browser's NativeMessagingHosts
# folder), so nothing here writes anything.
#
#   scripts/install-browser-bridge.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
  *) echo "Unknown argument: $1 (see --help)" >&2; exit 2 ;;
esac

# The copy the build stages beside the program, else the source folder itself.
extension="$root/build/share/brisko-desk/browser-extension"
[ -f "$extension/manifest.json" ] || extension="$root/resources/browser-extension"

cat <<TEXT
Brisko tells your browsers where its helper is each time it starts: start it once
(scripts/run.sh) before you add the extension.

Then add Brisko's extension, once in each Chromium-family browser you use (Chromium,
Google Chrome, Brave, Microsoft Edge, Vivaldi, Opera):

  1. Open the browser's extensions page: its menu, then Extensions, then Manage
     Extensions (or type chrome://extensions in the address bar).
  2. Turn on "Developer mode" (the switch at the top of the extensions page).
  3. Click "Load unpacked" and choose this folder:
       $extension
  4. "Brisko for Mac" appears in the list (id ijhceackebhgapoicbocldaobefeeomb). Leave it on.

Brisko sees the browser a second or two later. A browser installed as a snap or flatpak
may not be allowed to start Brisko's helper.

For every user of the computer at once, install Brisko's Debian package: it adds the
extension to Debian's Chromium and tells Chromium, Google Chrome and Microsoft Edge where
the helper is (README, "Install").
TEXT
