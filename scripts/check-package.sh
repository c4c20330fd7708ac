#!/usr/bin/env bash
# Builds the Debian package in a build folder made by scripts/test.sh,
# installs its files into a temporary root (DESTDIR) and starts the installed
# console there in automatic mode with an empty list and a fresh HOME:
# it must end by itself and keep its day log in the per-user data folder.
#   scripts/check-package.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
"$root/scripts/install-deps.sh" --test
fail() { echo "check-package: $*" >&2; exit 1; }

rm -f "$build"/sms-console_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/sms-console_*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

# Every package the .deb depends on must be one this machine knows and has
# installed (scripts/install-deps.sh installs the run-time ones).
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "no library dependencies from shlibdeps: $depends"
IFS=',' read -ra items <<<"$depends"
for item in "${items[@]}"; do
  ok=""
  IFS='|' read -ra alternatives <<<"$item"
  for alt in "${alternatives[@]}"; do
    name=$(awk '{print $1}' <<<"$alt")
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" && ok=yes
  done
  [ -n "$ok" ] || fail "dependency not installed here: $item"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work/root
home=$work/home
# The package's files where dpkg would put them, below DESTDIR.
dpkg-deb -x "$deb" "$DESTDIR"
exe=$DESTDIR/usr/bin/SMS
[ -x "$exe" ] || fail "no executable in the package"
! readelf -d "$exe" | grep -qE 'RPATH|RUNPATH' || fail "the installed executable carries a library path"
for f in usr/share/applications/sms-console.desktop usr/share/icons/hicolor/scalable/apps/sms-console.svg \
  usr/share/icons/hicolor/256x256/apps/sms-console.png usr/share/doc/sms-console/README.md; do
  [ -f "$DESTDIR/$f" ] || fail "missing in the package: /$f"
done
desktop-file-validate "$DESTDIR/usr/share/applications/sms-console.desktop"

# Automatic mode with a message text but no numbers: one empty pass on the
# default channel (the modem, never opened without numbers), a summary line
# in the day log, the program ends a second later. Without a text the
# console would stop at a message box instead.
data=$home/.local/share/SMS
mkdir -p "$data" "$work/cwd"
printf '\xef\xbb\xbf%s\r\n%s\r\n' "发送内容" "installation check" >"$data/sms.txt"
installed=$(cd "$DESTDIR" && find . | sort)
rc=0
(cd "$work/cwd" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  timeout --kill-after=5 60 "$exe" auto) || rc=$?
[ $rc -ne 124 ] && [ $rc -ne 137 ] || fail "the console did not end by itself in automatic mode"
[ $rc -eq 0 ] || fail "the console ended with status $rc"

logs=("$data"/SMSLogs/[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].log)
[ -f "${logs[0]}" ] || fail "no day log in $data/SMSLogs"
iconv -f GBK -t UTF-8 "${logs[0]}" | grep -q "0个号码发送成功" || fail "the day log lacks the pass summary"
[ "$(cd "$DESTDIR" && find . | sort)" = "$installed" ] || fail "files were written beside the executable"
echo "check-package: $(basename "$deb") installs and runs"
