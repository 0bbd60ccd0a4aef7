#!/usr/bin/env bash
# Tells every installed browser that Brisko can read where Brisko's native-messaging host
# is (a small description file in the browser's per-user folder for such hosts), adds
# Brisko's extension to Firefox ESR's profiles, and says what to do once in each
# Chromium-family browser to add the extension there.
#
#   scripts/install-browser-bridge.sh [--host PATH] [--xpi PATH] [--into FOLDER]
#                                     [--firefox-into FOLDER] [--firefox-profile DIR]
#
#   --host PATH             the built host (default: build/brisko-native-host)
#   --xpi PATH              the extension packed for Firefox (default: build/bridge@brisko.desk.xpi)
#   --into FOLDER           write the Chromium-family description into FOLDER only (a browser
#                           started with --user-data-dir=DIR reads DIR/NativeMessagingHosts)
#   --firefox-into FOLDER   write the Firefox description into FOLDER only
#   --firefox-profile DIR   add the extension to this Firefox profile only
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/brisko-native-host"
xpi="$root/build/bridge@brisko.desk.xpi"
into=""
firefox_into=""
firefox_profile=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="$2"; shift 2 ;;
    --xpi) xpi="$2"; shift 2 ;;
    --into) into="$2"; shift 2 ;;
    --firefox-into) firefox_into="$2"; shift 2 ;;
    --firefox-profile) firefox_profile="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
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
firefox_id="bridge@brisko.desk"
extension="$root/resources/browser-extension"

json_escape() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\"/\\\"}"
  printf '%s' "$s"
}

# write_manifest FOLDER allowed_origins|allowed_extensions
write_manifest() {
  local folder="$1" kind="$2" allowed
  if [ "$kind" = allowed_extensions ]; then
    allowed="\"allowed_extensions\": [\"$firefox_id\"]"
  else
    allowed="\"allowed_origins\": [\"chrome-extension://$id/\"]"
  fi
  mkdir -p "$folder"
  local tmp
  tmp="$(mktemp "$folder/.$name.XXXXXX")"
  cat >"$tmp" <<EOF
{
  "name": "$name",
  "description": "Brisko: reads and closes the active tab for the desk guard",
  "path": "$(json_escape "$host")",
  "type": "stdio",
  $allowed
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

if [ -n "$into$firefox_into$firefox_profile" ]; then
  if [ -n "$into" ]; then
    write_manifest "$into" allowed_origins
    echo "Wrote $into/$name.json"
  fi
  if [ -n "$firefox_into" ]; then
    write_manifest "$firefox_into" allowed_extensions
    echo "Wrote $firefox_into/$name.json"
  fi
  if [ -n "$firefox_profile" ]; then
    add_to_profile "$firefox_profile"
    echo "Added the extension to the Firefox profile $firefox_profile"
  fi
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
# Firefox: its commands, its program files, its hosts folder below the home folder, and
# its add-ons page (checked against the program's table too).
firefox="Firefox|firefox-esr firefox|/usr/lib/firefox-esr/firefox-esr /usr/lib/firefox/firefox /usr/lib64/firefox/firefox /opt/firefox/firefox /opt/firefox/firefox-bin|.mozilla/native-messaging-hosts|about:addons"

installed=()
for row in "${browsers[@]}"; do
  IFS='|' read -r label commands files folder page <<<"$row"
  found=""
  for c in $commands; do command -v "$c" >/dev/null 2>&1 && found=1; done
  for f in $files; do [ -x "$f" ] && found=1; done
  [ -n "$found" ] || continue
  write_manifest "$config/$folder/NativeMessagingHosts" allowed_origins
  echo "$label: installed $config/$folder/NativeMessagingHosts/$name.json"
  installed+=("$label|$page")
done

IFS='|' read -r _ commands files folder page <<<"$firefox"
firefox_found=""
for c in $commands; do command -v "$c" >/dev/null 2>&1 && firefox_found=1; done
for f in $files; do [ -x "$f" ] && firefox_found=1; done
firefox_profiles=()
if [ -n "$firefox_found" ]; then
  write_manifest "$HOME/$folder" allowed_extensions
  echo "Firefox: installed $HOME/$folder/$name.json"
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
fi

if [ ${#installed[@]} -eq 0 ] && [ -z "$firefox_found" ]; then
  echo "No browser that Brisko can read was found (Firefox, Chromium, Google Chrome, Brave,"
  echo "Microsoft Edge, Vivaldi, Opera). Install one, then run this again."
  exit 0
fi

if [ -n "$firefox_found" ]; then
  echo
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

  Restart Firefox. Brisko then shows on $page, and Brisko sees Firefox a second or two
  later. In each profile two settings were added to user.js: the one that lets Firefox ESR
  take an extension Mozilla has not signed (xpinstall.signatures.required) and the one that
  enables it without a question (extensions.autoDisableScopes). A release Firefox (Mozilla's
  own download, Ubuntu's snap) takes only extensions signed by Mozilla and leaves Brisko's
  out. Firefox as a Flatpak cannot reach Brisko at all: its helper would run in the sandbox.
EOF
  fi
fi

if [ ${#installed[@]} -gt 0 ]; then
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
  3. "Brisko" appears in the list (id $id). Leave it on.

Brisko sees the browser a second or two later. Run this script again if you move
Brisko's folder. A browser installed as a snap or flatpak may not be allowed to start the helper.
EOF
fi

cat <<EOF

For every user on this computer at once (Debian's Chromium and Firefox ESR), an
administrator runs:
  sudo $root/scripts/install-browser-policy.sh
EOF
