#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
#   scripts/run.sh [arguments for the console, e.g. auto]
#   scripts/run.sh --demo [arguments]   the console against a simulated modem
#                                       and REST service (scripts/demo.sh)
# The build folder is not a portable installation (no file "portable" in
# it), so the console keeps its files in $SMS_HOME when set, else in the
# per-user data folder (~/.local/share/SMS): a rebuild or a deleted build
# folder leaves them alone. "ZAZARAD1.Ini" stays in the directory run.sh is
# started from, as with any start from a shell.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi
"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSMS_BUILD_NUMBER="$(git -C "$root" rev-list --count HEAD 2>/dev/null || echo 0)" >/dev/null
if [ "$demo" = 1 ]; then
  cmake --build "$build" --target SMS sms_demo_peers
  exec "$root/scripts/demo.sh" "$build" "$@"
fi
cmake --build "$build" --target SMS
[ ! -e "$build/portable" ] ||
  echo "run.sh: $build/portable makes the build folder the program folder; a rebuild deletes its files" >&2
exec "$build/SMS" "$@"
