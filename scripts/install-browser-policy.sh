#!/usr/bin/env bash
# For an administrator: adds Brisko's extension to Debian's Chromium and to Debian's
# Firefox ESR for every user and every profile on this computer.
#
#   sudo scripts/install-browser-policy.sh [--host PATH] [--xpi PATH] [--remove]
#
# It copies the host program to /usr/local/lib/brisko-desk/, and for each of the two
# browsers that is installed:
#   Chromium     the extension to /usr/share/chromium/extensions/brisko-desk (Debian's
#                Chromium loads every extension there at each start), the host's
#                description to /etc/chromium/native-messaging-hosts/;
#   Firefox ESR  the packed extension to /usr/lib/mozilla/extensions/<Firefox's id>/, where
#                Debian's Firefox ESR takes extensions without a signature and without a
#                question, the host's description to /usr/lib/mozilla/native-messaging-hosts/.
# Restart the browsers afterwards. A Firefox profile that existed before takes the new
# extension in at its next start and runs it from the start after that: restart Firefox twice.
#
# Google Chrome, Brave, Edge, Vivaldi and Opera have no such folder: there each user adds
# the extension with "Load unpacked" (scripts/install-browser-bridge.sh tells how). Their
# managed policy (ExtensionInstallForcelist) installs only a signed package, and Brisko
# keeps no signing key, so it cannot be used here. A release Firefox takes only extensions
# signed by Mozilla.
#
# ROOT=<folder> installs below that folder instead of / (for a look at what it writes).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/brisko-native-host"
xpi="$root/build/bridge@brisko.desk.xpi"
remove=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="$2"; shift 2 ;;
    --xpi) xpi="$2"; shift 2 ;;
    --remove) remove=1; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "Unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

dest="${ROOT:-}"
name="desk.brisko.bridge"
id="ijhceackebhgapoicbocldaobefeeomb"
firefox_id="bridge@brisko.desk"
# Firefox's own id, under which it looks for system-wide extensions.
firefox_app="{ec8030f7-c20a-464f-9b0e-13a3a9e97384}"
libdir="$dest/usr/local/lib/brisko-desk"
extensions="$dest/usr/share/chromium/extensions"
hosts="$dest/etc/chromium/native-messaging-hosts"
firefox_extensions="$dest/usr/lib/mozilla/extensions/$firefox_app"
firefox_hosts="$dest/usr/lib/mozilla/native-messaging-hosts"

if [ -z "$dest" ] && [ "$(id -u)" -ne 0 ]; then
  echo "This changes the browsers for every user: run it as root (sudo $0)." >&2
  exit 1
fi

if [ -n "$remove" ]; then
  rm -rf "$extensions/brisko-desk" "$libdir"
  rm -f "$hosts/$name.json" "$firefox_extensions/$firefox_id.xpi" "$firefox_hosts/$name.json"
  echo "Removed Brisko's extension and host from Chromium and Firefox. Restart them."
  exit 0
fi

chromium=""
firefox=""
if [ -n "$dest" ] || [ -x /usr/lib/chromium/chromium ]; then chromium=1; fi
if [ -n "$dest" ] || [ -x /usr/lib/firefox-esr/firefox-esr ]; then firefox=1; fi
if [ -z "$chromium$firefox" ]; then
  echo "Neither Debian's Chromium nor Debian's Firefox ESR is installed." >&2
  exit 1
fi
if [ ! -x "$host" ]; then
  echo "Brisko's browser helper is not built yet ($host). Run scripts/build.sh first." >&2
  exit 1
fi
if [ -n "$firefox" ] && [ ! -f "$xpi" ]; then
  echo "Brisko's extension for Firefox is not built yet ($xpi). Run scripts/build.sh first." >&2
  exit 1
fi

install -d -m 0755 "$libdir"
install -m 0755 "$host" "$libdir/brisko-native-host"

# write_manifest FOLDER ALLOWED
write_manifest() {
  local folder="$1" allowed="$2"
  install -d -m 0755 "$folder"
  cat >"$folder/$name.json.new" <<JSON
{
  "name": "$name",
  "description": "Brisko: reads and closes the active tab for the desk guard",
  "path": "/usr/local/lib/brisko-desk/brisko-native-host",
  "type": "stdio",
  $allowed
}
JSON
  chmod 0644 "$folder/$name.json.new"
  mv -f "$folder/$name.json.new" "$folder/$name.json"
}

if [ -n "$chromium" ]; then
  # Debian's launcher joins the folders there with ", " and splits the flags at spaces, so
  # it loads only one extension folder reliably. Say so instead of breaking another one.
  if [ -d "$extensions" ]; then
    others=$(find "$extensions" -mindepth 1 -maxdepth 1 ! -name brisko-desk | wc -l)
    if [ "$others" -gt 0 ]; then
      echo "Note: $extensions holds other extensions too; Debian's launcher may load only some of them."
    fi
  fi
  install -d -m 0755 "$extensions"
  rm -rf "$extensions/brisko-desk.new"
  cp -r "$root/resources/browser-extension" "$extensions/brisko-desk.new"
  chmod -R a+rX,go-w "$extensions/brisko-desk.new"
  rm -rf "$extensions/brisko-desk"
  mv "$extensions/brisko-desk.new" "$extensions/brisko-desk"
  write_manifest "$hosts" "\"allowed_origins\": [\"chrome-extension://$id/\"]"
  echo "Chromium: Brisko's extension is installed for every profile on this computer."
  echo "  Restart Chromium; the extension \"Brisko\" (id $id) then shows on chrome://extensions."
fi

if [ -n "$firefox" ]; then
  install -d -m 0755 "$firefox_extensions"
  install -m 0644 "$xpi" "$firefox_extensions/$firefox_id.xpi"
  write_manifest "$firefox_hosts" "\"allowed_extensions\": [\"$firefox_id\"]"
  echo "Firefox ESR: Brisko's extension is installed for every profile on this computer."
  echo "  Restart Firefox twice (a profile that exists takes it in at the first start and runs"
  echo "  it from the second); \"Brisko\" then shows on about:addons."
fi
