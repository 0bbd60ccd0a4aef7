#!/usr/bin/env bash
# Adds Brisko's browser extension to this user's Firefox profiles, and says how to add it to a
# Chromium-family browser: the steps Brisko cannot take itself. Where its helper program is,
# Brisko tells every installed browser on its own at each start (a desk.brisko.bridge.json in
# each browser's folder of native-messaging hosts). With Brisko's Debian package installed,
# Debian's Firefox ESR has the extension already and nothing is added here.
#
#   scripts/install-browser-bridge.sh [--xpi PATH] [--firefox-profile DIR]
#
#   --xpi PATH              the extension packed for Firefox
#                           (default: build/bridge@brisko.desk.xpi)
#   --firefox-profile DIR   add the extension to this Firefox profile only
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
xpi="$root/build/bridge@brisko.desk.xpi"
firefox_profile=""
while [ $# -gt 0 ]; do
  case "$1" in
    --xpi) xpi="$2"; shift 2 ;;
    --firefox-profile) firefox_profile="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "Unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

id="ijhceackebhgapoicbocldaobefeeomb"
firefox_id="bridge@brisko.desk"

# The copy the build stages beside the program, else the source folder itself.
extension="$root/build/share/brisko-desk/browser-extension"
[ -f "$extension/manifest.json" ] || extension="$root/resources/browser-extension"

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

if [ -n "$firefox_profile" ]; then
  add_to_profile "$firefox_profile"
  echo "Added the extension to the Firefox profile $firefox_profile"
  exit 0
fi

restart_text="Brisko sees Firefox a second or two after Firefox starts with it. In a profile
  that was there before, Firefox takes the extension in at its first start and runs it from
  the next: quit Firefox and start it once more."

if dpkg-query -L brisko-desk 2>/dev/null | grep -qF "/$firefox_id.xpi"; then
  # The package's copy, which Debian's Firefox ESR loads for every user and profile.
  cat <<EOF
Firefox: Brisko's Debian package has added its extension to Firefox ESR for every user.
  There is nothing to add: start Brisko, then quit Firefox if it runs and start it again.
  $restart_text

EOF
else
  # Each profile of this user's that Firefox lists: in ~/.mozilla/firefox, or in the XDG
  # configuration folder where a newer Firefox puts a new user's profiles.
  firefox_profiles=()
  for folder in "$HOME/.mozilla/firefox" "${XDG_CONFIG_HOME:-$HOME/.config}/mozilla/firefox"; do
    ini="$folder/profiles.ini"
    [ -f "$ini" ] || continue
    while IFS='|' read -r path relative; do
      [ -n "$path" ] || continue
      [ "$relative" = 1 ] && path="$folder/$path"
      [ -d "$path" ] || continue
      add_to_profile "$path"
      firefox_profiles+=("$path")
    done < <(awk -F= '
      /^\[/ { if (p != "") print p "|" r; p = ""; r = "" }
      $1 == "Path" { p = substr($0, 6) }
      $1 == "IsRelative" { r = $2 }
      END { if (p != "") print p "|" r }' "$ini")
  done
  if [ ${#firefox_profiles[@]} -eq 0 ]; then
    cat <<EOF
Firefox: no profile found. If you use Firefox, start it once, quit it, and run this again;
or add the extension to one profile with:
  $0 --firefox-profile <profile folder>

EOF
  else
    echo "Firefox: Brisko's extension ($firefox_id) was added to these profiles:"
    for p in "${firefox_profiles[@]}"; do echo "  - $p"; done
    cat <<EOF

  Start Brisko (scripts/run.sh) once, so that it tells Firefox where its helper is. Then
  quit Firefox if it runs and start it again: Brisko shows on about:addons.
  $restart_text

  In each profile two settings were added to user.js: the one that lets Firefox ESR take
  an extension Mozilla has not signed (xpinstall.signatures.required) and the one that
  switches it on without a question (extensions.autoDisableScopes). A release Firefox
  (Mozilla's own download, Ubuntu's snap) takes only extensions signed by Mozilla and
  leaves Brisko's out until a signed build is published. Firefox as a Flatpak cannot
  reach Brisko at all: its helper would run in the sandbox.

EOF
  fi
fi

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
  4. "Brisko" appears in the list (id $id). Leave it on.

Brisko sees the browser a second or two later. A browser installed as a snap or flatpak
may not be allowed to start Brisko's helper.

For every user of the computer at once, install Brisko's Debian package: it adds the
extension to Debian's Firefox ESR and Chromium and tells Firefox, Chromium, Google Chrome
and Microsoft Edge where the helper is (README, "Install").
TEXT
