#!/usr/bin/env bash
# Adds Brisko's browser extension to Firefox ESR's profiles, and says how to add it to a
# Chromium-family browser, the one step Brisko cannot take itself there. Where its helper
# program is, Brisko tells every installed Chromium-family browser on its own at each start
# (a desk.brisko.bridge.json in the browser's NativeMessagingHosts folder); Firefox's own
# description of the helper is written here.
#
#   scripts/install-browser-bridge.sh [--host PATH] [--xpi PATH]
#                                     [--firefox-into FOLDER] [--firefox-profile DIR]
#
#   --host PATH             the built helper (default: build/brisko-native-host)
#   --xpi PATH              the extension packed for Firefox
#                           (default: build/bridge@brisko.desk.xpi)
#   --firefox-into FOLDER   write Firefox's description of the helper into FOLDER only
#   --firefox-profile DIR   add the extension to this Firefox profile only
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/brisko-native-host"
xpi="$root/build/bridge@brisko.desk.xpi"
firefox_into=""
firefox_profile=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="$2"; shift 2 ;;
    --xpi) xpi="$2"; shift 2 ;;
    --firefox-into) firefox_into="$2"; shift 2 ;;
    --firefox-profile) firefox_profile="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "Unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

name="desk.brisko.bridge"
id="ijhceackebhgapoicbocldaobefeeomb"
firefox_id="bridge@brisko.desk"

# The copy the build stages beside the program, else the source folder itself.
extension="$root/build/share/brisko-desk/browser-extension"
[ -f "$extension/manifest.json" ] || extension="$root/resources/browser-extension"

json_escape() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\"/\\\"}"
  printf '%s' "$s"
}

need_host() {
  if [ ! -x "$host" ]; then
    echo "Brisko's browser helper is not built yet ($host). Run scripts/build.sh first." >&2
    exit 1
  fi
  host="$(cd "$(dirname "$host")" && pwd)/$(basename "$host")"
}

# Firefox's description of our helper: its id for the extension allowed to start it.
write_firefox_manifest() {
  local folder="$1"
  need_host
  mkdir -p "$folder"
  local tmp
  tmp="$(mktemp "$folder/.$name.XXXXXX")"
  cat >"$tmp" <<EOF
{
  "name": "$name",
  "description": "Brisko: reads and closes the active tab for the desk guard",
  "path": "$(json_escape "$host")",
  "type": "stdio",
  "allowed_extensions": ["$firefox_id"]
}
EOF
  chmod 0644 "$tmp"
  mv -f "$tmp" "$folder/$name.json"
}

# Firefox takes an extension that is not signed by Mozilla only where its signature check
# is off: Firefox ESR (Debian's), Developer Edition and Nightly; a release build ignores
# the setting and leaves such an extension out.
firefox_prefs=(
  'user_pref("xpinstall.signatures.required", false);'
  'user_pref("extensions.autoDisableScopes", 0);'
)

# add_to_profile DIR: the extension file in the profile's extensions folder, and the two
# settings that let an unsigned extension there in without a question.
add_to_profile() {
  local profile="$1"
  if [ ! -f "$xpi" ]; then
    echo "Brisko's extension for Firefox is not built yet ($xpi). Run scripts/build.sh first." >&2
    exit 1
  fi
  mkdir -p "$profile/extensions"
  cp -f "$xpi" "$profile/extensions/$firefox_id.xpi"
  touch "$profile/user.js"
  for pref in "${firefox_prefs[@]}"; do
    grep -qxF "$pref" "$profile/user.js" || printf '%s\n' "$pref" >>"$profile/user.js"
  done
}

if [ -n "$firefox_into$firefox_profile" ]; then
  if [ -n "$firefox_into" ]; then
    write_firefox_manifest "$firefox_into"
    echo "Wrote $firefox_into/$name.json"
  fi
  if [ -n "$firefox_profile" ]; then
    add_to_profile "$firefox_profile"
    echo "Added the extension to the Firefox profile $firefox_profile"
  fi
  exit 0
fi

# Firefox is here when its command is, or a profile of this user's. Its description of the
# helper goes where every Firefox of this user reads one (the program keeps the Chromium
# family's itself at each start).
firefox_found=""
for c in firefox-esr firefox; do command -v "$c" >/dev/null 2>&1 && firefox_found=1; done
[ -f "$HOME/.mozilla/firefox/profiles.ini" ] && firefox_found=1
folder=".mozilla/native-messaging-hosts"
page="about:addons"
if [ -n "$firefox_found" ]; then
  write_firefox_manifest "$HOME/$folder"
  echo "Firefox: wrote $HOME/$folder/$name.json"
  firefox_profiles=()
  ini="$HOME/.mozilla/firefox/profiles.ini"
  if [ -f "$ini" ]; then
    while IFS='|' read -r path relative; do
      [ -n "$path" ] || continue
      [ "$relative" = 1 ] && path="$HOME/.mozilla/firefox/$path"
      [ -d "$path" ] || continue
      add_to_profile "$path"
      firefox_profiles+=("$path")
    done < <(awk -F= '
      /^\[/ { if (p != "") print p "|" r; p = ""; r = "" }
      $1 == "Path" { p = substr($0, 6) }
      $1 == "IsRelative" { r = $2 }
      END { if (p != "") print p "|" r }' "$ini")
  fi
  if [ ${#firefox_profiles[@]} -eq 0 ]; then
    cat <<EOF
Firefox: no profile yet. Start Firefox once, close it, and run this again; or add the
extension to one profile with:
  $0 --firefox-profile <profile folder>

EOF
  else
    echo "Firefox: Brisko's extension ($firefox_id) was added to these profiles:"
    for p in "${firefox_profiles[@]}"; do echo "  - $p"; done
    cat <<EOF

  Close Firefox if it runs, and start it again. Brisko then shows on $page, and Brisko
  sees Firefox a second or two later. In each profile two settings were added to user.js:
  the one that lets Firefox ESR take an extension Mozilla has not signed
  (xpinstall.signatures.required) and the one that switches it on without a question
  (extensions.autoDisableScopes). A release Firefox (Mozilla's own download, Ubuntu's snap)
  takes only extensions signed by Mozilla and leaves Brisko's out. Firefox as a Flatpak
  cannot reach Brisko at all: its helper would run in the sandbox.

EOF
  fi
fi

cat <<TEXT
Brisko tells your Chromium-family browsers where its helper is each time it starts: start
it once (scripts/run.sh) before you add the extension.

Then add Brisko's extension, once in each Chromium-family browser you use (Chromium,
Google Chrome, Brave, Microsoft Edge, Vivaldi, Opera):

  1. Open the browser's extensions page: its menu, then Extensions, then Manage
     Extensions (or type chrome://extensions in the address bar).
  2. Turn on "Developer mode" (the switch at the top of the extensions page).
  3. Click "Load unpacked" and choose this folder:
       $extension
  4. "Brisko" appears in the list (id $id). Leave it on.

Brisko sees the browser a second or two later. A browser installed as a snap or flatpak
may not be allowed to start Brisko's helper.

For every user of the computer at once, install Brisko's Debian package: it adds the
extension to Debian's Chromium and tells Chromium, Google Chrome and Microsoft Edge where
the helper is (README, "Install").
TEXT
