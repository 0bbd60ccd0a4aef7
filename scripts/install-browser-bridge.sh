#!/usr/bin/env bash
# Tells every installed Chromium-family browser where Brisko's native-messaging host is
# (a small description file in the browser's per-user NativeMessagingHosts folder), then
# says what to do once in each browser to add Brisko's extension.
#
#   scripts/install-browser-bridge.sh [--host PATH] [--into FOLDER]
#
#   --host PATH     the built host (default: build/brisko-native-host)
#   --into FOLDER   write the description into FOLDER only (a browser started with
#                   --user-data-dir=DIR reads DIR/NativeMessagingHosts)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/brisko-native-host"
into=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="$2"; shift 2 ;;
    --into) into="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "Unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ ! -x "$host" ]; then
  echo "Brisko's browser helper is not built yet ($host). Run scripts/build.sh first." >&2
  exit 1
fi
host="$(cd "$(dirname "$host")" && pwd)/$(basename "$host")"

name="desk.brisko.bridge"
id="ijhceackebhgapoicbocldaobefeeomb"
extension="$root/resources/browser-extension"

json_escape() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\"/\\\"}"
  printf '%s' "$s"
}

write_manifest() {
  local folder="$1"
  mkdir -p "$folder"
  local tmp
  tmp="$(mktemp "$folder/.$name.XXXXXX")"
  cat >"$tmp" <<EOF
{
  "name": "$name",
  "description": "Brisko: reads and closes the active tab for the desk guard",
  "path": "$(json_escape "$host")",
  "type": "stdio",
  "allowed_origins": ["chrome-extension://$id/"]
}
EOF
  chmod 0644 "$tmp"
  mv -f "$tmp" "$folder/$name.json"
}

if [ -n "$into" ]; then
  write_manifest "$into"
  echo "Wrote $into/$name.json"
  exit 0
fi

config="${XDG_CONFIG_HOME:-$HOME/.config}"
# name | commands on the search path | program files | config folder | extensions page
# (the program's own table of these facts, src/platform/linux/LinuxBrowsers.h, is checked
# against this one by its tests)
browsers=(
  "Chromium|chromium chromium-browser|/usr/lib/chromium/chromium /usr/lib/chromium-browser/chromium-browser /usr/lib64/chromium-browser/chromium-browser|chromium|chrome://extensions"
  "Google Chrome|google-chrome google-chrome-stable|/opt/google/chrome/chrome|google-chrome|chrome://extensions"
  "Chrome Beta|google-chrome-beta|/opt/google/chrome-beta/chrome|google-chrome-beta|chrome://extensions"
  "Chrome Canary (unstable)|google-chrome-unstable|/opt/google/chrome-unstable/chrome|google-chrome-unstable|chrome://extensions"
  "Brave|brave-browser brave-browser-stable brave|/opt/brave.com/brave/brave|BraveSoftware/Brave-Browser|brave://extensions"
  "Microsoft Edge|microsoft-edge microsoft-edge-stable|/opt/microsoft/msedge/msedge|microsoft-edge|edge://extensions"
  "Vivaldi|vivaldi vivaldi-stable|/opt/vivaldi/vivaldi-bin|vivaldi|vivaldi://extensions"
  "Opera|opera|/usr/lib/x86_64-linux-gnu/opera/opera /usr/lib/opera/opera|opera|opera://extensions"
)

installed=()
for row in "${browsers[@]}"; do
  IFS='|' read -r label commands files folder page <<<"$row"
  found=""
  for c in $commands; do command -v "$c" >/dev/null 2>&1 && found=1; done
  for f in $files; do [ -x "$f" ] && found=1; done
  [ -n "$found" ] || continue
  write_manifest "$config/$folder/NativeMessagingHosts"
  echo "$label: installed $config/$folder/NativeMessagingHosts/$name.json"
  installed+=("$label|$page")
done

if [ ${#installed[@]} -eq 0 ]; then
  echo "No Chromium-family browser found (Chromium, Google Chrome, Brave, Microsoft Edge, Vivaldi, Opera)."
  echo "Install one, then run this again."
  exit 0
fi

cat <<EOF

Now add Brisko's extension, once in each of these browsers:
EOF
for row in "${installed[@]}"; do
  IFS='|' read -r label page <<<"$row"
  echo "  - $label: open $page"
done
cat <<EOF

  1. Turn on "Developer mode" (the switch at the top of the extensions page).
  2. Click "Load unpacked" and choose this folder:
       $extension
  3. "Brisko for Mac" appears in the list (id $id). Leave it on.

Brisko sees the browser a second or two later. Run this script again if you move
Brisko's folder. A browser installed as a snap or flatpak may not be allowed to start the helper.

For every profile on this computer at once (Debian's Chromium), an administrator runs:
  sudo $root/scripts/install-browser-policy.sh
EOF
