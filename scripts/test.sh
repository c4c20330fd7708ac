#!/usr/bin/env bash
# Installs what is missing (test peers included), builds everything with
# warnings as errors and runs the whole test suite with ctest.
#   scripts/test.sh [ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
build=${SMS_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSMS_WERROR=ON \
  -DSMS_BUILD_NUMBER="$(git -C "$root" rev-list --count HEAD 2>/dev/null || echo 0)" >/dev/null
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@"
