#!/usr/bin/env bash
# Installs the Debian 12 packages the console needs; with --test also what the
# tests need (test peers, fonts for screenshots). Only missing packages are
# fetched, so a second run is quick and needs no network.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6sql6-mysql libqt6sql6-odbc libgl-dev
  rapidjson-dev libpugixml-dev fonts-noto-cjk)
# the Debian package (cpack -G DEB: dpkg-shlibdeps, file) and Qt's own texts (message-box buttons, dialogs, context menus) in Chinese
packages+=(dpkg-dev file qt6-translations-l10n)
# numbers files (.xlsx/.ods, .xls) and the number check
# (zlib: the workbook package check before liborcus reads a package)
packages+=(liborcus-dev libfreexl-dev libphonenumber-dev zlib1g-dev)
# the history of batches draws its charts with Qt Charts (whose CMake package
# needs Qt's OpenGL one, which Debian 12's qt6-charts-dev does not pull in)
packages+=(qt6-charts-dev libqt6opengl6-dev)
if [ "${1:-}" = "--test" ]; then
  packages+=(libbenchmark-dev mariadb-server openssl xvfb xauth clang-format)
  # the window tests hand in input as the window system does (Qt's platform interface)
  packages+=(qt6-base-private-dev)
  # CI checks the installed desktop entry, the packages (lintian) and the manual page (man)
  packages+=(desktop-file-utils lintian man-db)
  # the database channel's ODBC path is tested against MariaDB through its ODBC driver
  packages+=(odbc-mariadb unixodbc)
  # independent SOAP stacks that check the web channels' requests against docs/*.wsdl
  packages+=(python3 python3-lxml python3-zeep python3-suds)
  # an independent SMS library that decodes the modem frames and status reports the tests record
  packages+=(python3-gammu)
  # the sanitizer build of CI: clang and its sanitizer runtimes
  packages+=(clang libclang-rt-14-dev)
  # the import tests and benchmark write .xlsx and .ods files themselves
  packages+=(python3-xlsxwriter python3-openpyxl)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
