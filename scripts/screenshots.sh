#!/usr/bin/env bash
# Makes the pictures of docs/ with the client's --screenshot: the main window after the demo's run
# (scripts/demo-options: the sample rules and mail, the junk check on), on a fresh home of its own
# that is removed afterwards. Safe to rerun: it overwrites the pictures and touches nothing else.
# Offscreen, with every DNS question sent to a loopback address where no server answers.
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
mailhost="$build/apps/mailhost/mailhost"
[ -x "$mailhost" ] || { echo "screenshots: $mailhost is not built (run make build)" >&2; exit 1; }

. "$root/scripts/demo-options"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
demo_prepare "$home/.local/share/Ostrel/Outlook"

export QT_QPA_PLATFORM=offscreen OSTREL_DNS_SERVER=127.0.0.1:9
"$mailhost" --home "$home" --headless --until-idle --progress 0 "${demo_options[@]}" \
  --select 'Build is green' --screenshot "$root/docs/main-window.png"
echo "screenshots: wrote $root/docs/main-window.png"
