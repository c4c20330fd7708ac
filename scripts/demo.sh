#!/usr/bin/env bash
# Starts the console against its test peers, for trying it without a modem,
# gateway or service account (scripts/run.sh --demo builds and calls this):
#   scripts/demo.sh BUILD-DIR [arguments for the console, e.g. auto]
# A modem simulator on a pseudo-terminal answers on port 1 and a REST SMS
# service answers on 127.0.0.1; the console runs in a throw-away program
# folder (also its working directory, so "ZAZARAD1.Ini" is thrown away too)
# whose "sms.txt" holds three demo numbers and a text: press 发送(&S).
# The peers stop and the folder goes when the console ends. SMS_DEMO_DIR
# names a folder to use and keep instead (tests look at its run log).
set -euo pipefail
build=${1:?usage: scripts/demo.sh BUILD-DIR [console arguments]}
shift
build=$(cd "$build" && pwd)
# SMS_DEMO_CONSOLE runs another program in the console's place (the
# screenshot tool).
console=${SMS_DEMO_CONSOLE:-$build/SMS}
for program in "$console" "$build/sms_demo_peers"; do
  [ -x "$program" ] || { echo "demo.sh: $program is not built" >&2; exit 1; }
done

if [ -n "${SMS_DEMO_DIR:-}" ]; then
  dir=$SMS_DEMO_DIR
  mkdir -p "$dir"
  keep=1
else
  dir=$(mktemp -d "${TMPDIR:-/tmp}/sms-demo.XXXXXX")
  keep=0
fi
peers=
cleanup() {
  if [ -n "$peers" ]; then
    kill "$peers" 2>/dev/null || true
    wait "$peers" 2>/dev/null || true
  fi
  [ "$keep" = 1 ] || rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

info=$dir/peers.info
rm -f "$info"
"$build/sms_demo_peers" "$info" &
peers=$!
for _ in $(seq 100); do
  [ -s "$info" ] && grep -q '^rest=' "$info" && break
  kill -0 "$peers" 2>/dev/null || { echo "demo.sh: the demo peers did not start" >&2; exit 1; }
  sleep 0.1
done
modem=$(sed -n 's/^modem=//p' "$info")
rest=$(sed -n 's/^rest=//p' "$info")
[ -n "$modem" ] && [ -n "$rest" ] || { echo "demo.sh: the demo peers gave no addresses" >&2; exit 1; }

# Settings of the throw-away folder: port 1 is the simulator, the REST
# service is the local one. Plain ASCII, so the code page does not matter.
printf '[Options]\r\nRestBaseUrl=%s\r\n[SerialPorts]\r\n1=%s\r\n' "$rest" "$modem" >"$dir/SMS.ini"
# Numbers and text to send, in the code page "sms.txt" is read in (GBK).
printf '13800138000\r\n13912345678\r\n15900000001\r\n发送内容\r\n您好，这是一条演示短信：调制解调器是模拟的，没有真的发出。\r\n' |
  iconv -f UTF-8 -t GBK >"$dir/sms.txt"

# The template "测试岚朵短信" sends with, so that every button of the demo
# works against the demo REST service (GBK, as the template editor writes it).
printf '%s\r\n' '[充值]' 'TemplateName=充值' 'TemplateType=通知' 'TemplateID=SMS_DEMO_0001' \
  'TemplateContent=您的卡${cardid}于${date}充值${money}元,余额${balance}元。${shop}' \
  'JSON={"template_type":"通知","SMSTYPE":"充值","${cardid}":"[卡号]","${date}":"[日期]","${money}":"[金额]","${balance}":"[余额]","${shop}":"[商户]"}' |
  iconv -f UTF-8 -t GBK >"$dir/TavrelTemplate.ini"

echo "demo.sh: modem simulator on $modem (port 1), REST service at $rest, program folder $dir"
status=0
(cd "$dir" && SMS_HOME=$dir "$console" "$@") || status=$?
exit "$status"
