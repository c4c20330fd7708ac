#!/usr/bin/env bash
# Renders the main window, the template editor and a finished demo batch
# under Xvfb to PNG files in docs/:
#   scripts/screenshot.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
ninja -C "$build" sms_screenshot sms_screens sms_demo_peers >/dev/null
export SMS_HOME=$home
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/main-window.png"
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/main-window-settings.png" --params
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/template-editor.png" --template
xvfb-run -a -s "-screen 0 1280x900x24" "$build/sms_screenshot" "$root/docs/number-check.png" --numbers
# The operator's view on a small screen and a wide one, window and box together.
for m in count empty resume; do
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/sms_screenshot" "$root/docs/screens/view-$m.png" "--$m"
done
xvfb-run -a -s "-screen 0 1280x800x24" "$build/sms_screenshot" "$root/docs/screens/view-wide.png" --wide
# The hidden controls at 1024 px with the focus in the log box, and Qt's file
# dialog under the C locale of a server.
xvfb-run -a -s "-screen 0 1024x768x24" "$build/sms_screenshot" "$root/docs/screens/hidden-controls.png" --hidden
LC_ALL=C LANG=C xvfb-run -a -s "-screen 0 1024x768x24" "$build/sms_screenshot" "$root/docs/screens/file-dialog.png" --files
# The demo of "scripts/run.sh --demo", with the screen renderer in the
# console's place: it sends "sms.txt" through the modem simulator.
SMS_DEMO_CONSOLE="$build/sms_screens" xvfb-run -a -s "-screen 0 1280x900x24" \
  "$root/scripts/demo.sh" "$build" "$root/docs/demo-batch.png" demo
echo "written: docs/main-window.png docs/main-window-settings.png docs/template-editor.png docs/demo-batch.png docs/number-check.png docs/screens/view-*.png docs/screens/hidden-controls.png docs/screens/file-dialog.png"
