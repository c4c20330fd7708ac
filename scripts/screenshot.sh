#!/usr/bin/env bash
# Renders the main window and the template editor under Xvfb to PNG files in docs/:
#   scripts/screenshot.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
ninja -C "$build" sms_screenshot >/dev/null
export SMS_HOME=$home
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/main-window.png"
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/main-window-settings.png" --params
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/template-editor.png" --template
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/number-check.png" --numbers
echo "written: docs/main-window.png docs/main-window-settings.png docs/template-editor.png docs/number-check.png"
