#!/usr/bin/env bash
# For an administrator: adds Brisko's extension to Debian's Chromium for every user and
# every profile on this computer.
#
#   sudo scripts/install-browser-policy.sh [--host PATH] [--remove]
#
# It copies the extension to /usr/share/chromium/extensions/brisko-desk (Debian's
# Chromium loads every extension there at each start), the host program to
# /usr/local/lib/brisko-desk/, and the host's description to
# /etc/chromium/native-messaging-hosts/. Restart Chromium afterwards.
#
# Google Chrome, Brave, Edge, Vivaldi and Opera have no such folder: there each user adds
# the extension with "Load unpacked" (scripts/install-browser-bridge.sh tells how). Their
# managed policy (ExtensionInstallForcelist) installs only a signed package, and Brisko
# keeps no signing key, so it cannot be used here.
#
# ROOT=<folder> installs below that folder instead of / (for a look at what it writes).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/brisko-native-host"
remove=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="$2"; shift 2 ;;
    --remove) remove=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "Unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

dest="${ROOT:-}"
name="desk.brisko.bridge"
id="ijhceackebhgapoicbocldaobefeeomb"
extensions="$dest/usr/share/chromium/extensions"
libdir="$dest/usr/local/lib/brisko-desk"
hosts="$dest/etc/chromium/native-messaging-hosts"

if [ -z "$dest" ] && [ "$(id -u)" -ne 0 ]; then
  echo "This changes Chromium for every user: run it as root (sudo $0)." >&2
  exit 1
fi

if [ -n "$remove" ]; then
  rm -rf "$extensions/brisko-desk" "$libdir"
  rm -f "$hosts/$name.json"
  echo "Removed Brisko's extension and host from Chromium. Restart Chromium."
  exit 0
fi

if [ -z "$dest" ] && [ ! -x /usr/lib/chromium/chromium ]; then
  echo "Debian's Chromium is not installed (/usr/lib/chromium/chromium)." >&2
  exit 1
fi
if [ ! -x "$host" ]; then
  echo "Brisko's browser helper is not built yet ($host). Run scripts/build.sh first." >&2
  exit 1
fi

# Debian's launcher joins the folders there with ", " and splits the flags at spaces, so
# it loads only one extension folder reliably. Say so instead of breaking another one.
if [ -d "$extensions" ]; then
  others=$(find "$extensions" -mindepth 1 -maxdepth 1 ! -name brisko-desk | wc -l)
  if [ "$others" -gt 0 ]; then
    echo "Note: $extensions holds other extensions too; Debian's launcher may load only some of them."
  fi
fi

install -d -m 0755 "$extensions" "$libdir" "$hosts"
rm -rf "$extensions/brisko-desk.new"
cp -r "$root/resources/browser-extension" "$extensions/brisko-desk.new"
chmod -R a+rX,go-w "$extensions/brisko-desk.new"
rm -rf "$extensions/brisko-desk"
mv "$extensions/brisko-desk.new" "$extensions/brisko-desk"

install -m 0755 "$host" "$libdir/brisko-native-host"

cat >"$hosts/$name.json.new" <<JSON
{
  "name": "$name",
  "description": "Brisko: reads and closes the active tab for the desk guard",
  "path": "/usr/local/lib/brisko-desk/brisko-native-host",
  "type": "stdio",
  "allowed_origins": ["chrome-extension://$id/"]
}
JSON
chmod 0644 "$hosts/$name.json.new"
mv -f "$hosts/$name.json.new" "$hosts/$name.json"

echo "Brisko's extension is installed for every Chromium profile on this computer."
echo "Restart Chromium; the extension \"Brisko for Mac\" (id $id) then shows on chrome://extensions."
