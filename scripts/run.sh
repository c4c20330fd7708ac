#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
#   scripts/run.sh [arguments for the console, e.g. auto]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSMS_BUILD_NUMBER="$(git -C "$root" rev-list --count HEAD 2>/dev/null || echo 0)" >/dev/null
cmake --build "$build" --target SMS
exec "$build/SMS" "$@"
