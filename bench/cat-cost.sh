#!/usr/bin/env bash
# Measures what the desk cat costs at rest, walking, hidden, with the user away and back, beside
# Debian's oneko on the same private desktop; then, beside the same resting cat, each step of
# the welcome tour, each pane of the settings window and both windows together. Builds the
# program first; takes about 20 minutes (less with --states or shorter windows).
#
#   bench/cat-cost.sh [--window SECONDS] [--pane-window SECONDS]
#                     [--states rest,moving,hidden,away,back,return,tour,settings,both]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if ! command -v oneko >/dev/null && [ ! -x /usr/games/oneko ] || ! command -v python3 >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y oneko python3
fi
scripts/build.sh >/dev/null
export PATH="$PATH:/usr/games"
exec python3 bench/cat_cost.py "$@"
