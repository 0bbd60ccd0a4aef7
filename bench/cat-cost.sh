#!/usr/bin/env bash
# Measures what the desk cat costs at rest, walking, hidden and with the user away, beside
# Debian's oneko on the same private desktop. Builds the program first; takes about 5 minutes.
#
#   bench/cat-cost.sh [--window SECONDS] [--states rest,moving,hidden,away]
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
