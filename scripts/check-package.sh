#!/usr/bin/env bash
# Builds the Debian packages in a build folder made by scripts/test.sh,
# installs their files into a temporary root (DESTDIR) and starts the installed
# console there in automatic mode with an empty list and a fresh HOME:
# it must end by itself and keep its day log in the per-user data folder.
# The sender without a window ("sms-send") must link no graphics library and
# run without a display, with its exit codes.
#   scripts/check-package.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
"$root/scripts/install-deps.sh" --test
fail() { echo "check-package: $*" >&2; exit 1; }

rm -f "$build"/sms-console_*.deb "$build"/sms-send_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/sms-console_*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}
clidebs=("$build"/sms-send_*.deb)
[ -f "${clidebs[0]}" ] && [ ${#clidebs[@]} -eq 1 ] || fail "cpack made no single sms-send package: ${clidebs[*]}"
clideb=${clidebs[0]}

# Every package a .deb depends on must be one this machine knows and has
# installed (scripts/install-deps.sh installs the run-time ones), or the
# other package of this build.
provided=$(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' | awk -F'|' '$1 ~ /^ii/ && $2 != "" {print $2}')
check_depends() {
  local depends=$1 item alt name ok
  IFS=',' read -ra items <<<"$depends"
  for item in "${items[@]}"; do
    ok=""
    IFS='|' read -ra alternatives <<<"$item"
    for alt in "${alternatives[@]}"; do
      name=$(awk '{print $1}' <<<"$alt")
      [ "$name" = sms-send ] && ok=yes
      dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" && ok=yes
      # a virtual package (e.g. libphonenumber8-protobuf32) that an installed package provides
      [ -n "$ok" ] || ! grep -qE "(^|, )$name( |,|$)" <<<"$provided" || ok=yes
    done
    [ -n "$ok" ] || fail "dependency not installed here: $item"
  done
}
# Debian's own checks of both packages: no error (warnings are shown).
for d in "$deb" "$clideb"; do
  out=$(lintian --tag-display-limit 0 "$d" 2>&1 | grep -v 'running with root privileges') || true
  [ -z "$out" ] || echo "$out" >&2
  ! grep -q '^E: ' <<<"$out" || fail "lintian finds errors in $(basename "$d")"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "no library dependencies from shlibdeps: $depends"
[[ $depends == *"sms-send (= $(dpkg-deb -f "$clideb" Version))"* ]] || fail "the console does not depend on sms-send: $depends"
check_depends "$depends"
clidepends=$(dpkg-deb -f "$clideb" Depends)
[[ $clidepends == *libqt6core6* ]] || fail "no library dependencies from shlibdeps for sms-send: $clidepends"
! grep -qE 'libqt6(gui|widgets|opengl)|libx11|libxcb|libwayland|libgl|libegl' <<<"$clidepends" ||
  fail "sms-send depends on a graphics package: $clidepends"
check_depends "$clidepends"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work/root
home=$work/home
# The package's files where dpkg would put them, below DESTDIR.
dpkg-deb -x "$deb" "$DESTDIR"
dpkg-deb -x "$clideb" "$DESTDIR"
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

# sms-send: no graphics library among everything it loads, and a run without
# any display in a fresh HOME: a number whose modem port cannot be opened
# stops the batch on a channel breakdown (exit 2) with the run log in the
# per-user folder; an unknown channel is bad input (exit 3); the lock file is
# gone afterwards.
cli=$DESTDIR/usr/bin/sms-send
[ -x "$cli" ] || fail "no sms-send in the package"
for f in usr/share/doc/sms-send/README.md usr/share/doc/sms-send/sms-send.md usr/share/doc/sms-send/copyright \
  usr/share/doc/sms-console/copyright usr/share/man/man1/sms-send.1.gz; do
  [ -f "$DESTDIR/$f" ] || fail "missing in the packages: /$f"
done
# The manual page reads without a warning from man and names the exit statuses.
manpage=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$DESTDIR/usr/share/man/man1/sms-send.1.gz" 2>"$work/man.err") ||
  fail "man cannot show sms-send(1)"
[ ! -s "$work/man.err" ] || fail "sms-send(1): $(cat "$work/man.err")"
grep -q 'SMS_HOME' <<<"$manpage" && grep -q '130' <<<"$manpage" || fail "sms-send(1) lacks the environment or the exit statuses"
! readelf -d "$cli" | grep -qE 'RPATH|RUNPATH' || fail "the installed sms-send carries a library path"
libs=$(ldd "$cli")
graphics='libQt6(Gui|Widgets|OpenGL|XcbQpa)|libX11|libxcb|libwayland|libGL[.X]|libEGL|libOpenGL|libvulkan'
! grep -qE "$graphics" <<<"$libs" || fail "sms-send links a graphics library: $(grep -E "$graphics" <<<"$libs" | tr '\n' ' ')"
clihome=$work/clihome
clidata=$clihome/.local/share/SMS
mkdir -p "$clidata" "$work/clicwd"
printf '[Options]\r\nTickMs=0\r\n[SerialPorts]\r\n1=/nonexistent/tty\r\n' >"$clidata/SMS.ini"
printf '13900000001\n' >"$work/clicwd/numbers.txt"
printf 'installation check\n' >"$work/clicwd/text.txt"
clirun() {
  (cd "$work/clicwd" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$clihome" LANG=C.UTF-8 \
    timeout --kill-after=5 60 "$cli" "$@")
}
clirun --version >/dev/null || fail "sms-send --version failed"
rc=0
clirun --channel modem --numbers numbers.txt --text text.txt --json >"$work/cli.out" 2>"$work/cli.err" || rc=$?
[ $rc -eq 2 ] || fail "sms-send on a missing port ended with status $rc: $(cat "$work/cli.err")"
grep -q '"not_sent":1' "$work/cli.out" || fail "sms-send summary: $(cat "$work/cli.out")"
clilogs=("$clidata"/SMSLogs/[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].log)
[ -f "${clilogs[0]}" ] || fail "no day log of sms-send in $clidata/SMSLogs"
[ ! -e "$clidata/SMSBatch.lock" ] || fail "sms-send left its lock file behind"
rc=0
clirun --channel fax --numbers numbers.txt --text text.txt 2>/dev/null || rc=$?
[ $rc -eq 3 ] || fail "sms-send with an unknown channel ended with status $rc"
# A workbook goes through the numbers module, found beside the installed
# program (a fresh HOME: the batch above is left unfinished in the first).
/usr/bin/python3 -c 'import sys, xlsxwriter; wb = xlsxwriter.Workbook(sys.argv[1]); wb.add_worksheet().write_string(0, 0, "13900000001"); wb.close()' \
  "$work/clicwd/numbers.xlsx"
mkdir -p "$work/clihome2/.local/share/SMS"
cp "$clidata/SMS.ini" "$work/clihome2/.local/share/SMS/"
rc=0
(cd "$work/clicwd" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/clihome2" LANG=C.UTF-8 \
  timeout --kill-after=5 60 "$cli" --channel modem --numbers numbers.xlsx --text text.txt --json) \
  >"$work/cli.out" 2>"$work/cli.err" || rc=$?
[ $rc -eq 2 ] && grep -q '"not_sent":1' "$work/cli.out" ||
  fail "sms-send with a workbook ended with status $rc: $(cat "$work/cli.err")"
[ "$(cd "$DESTDIR" && find . | sort)" = "$installed" ] || fail "sms-send wrote files beside the executable"
echo "check-package: $(basename "$deb") and $(basename "$clideb") install and run"
