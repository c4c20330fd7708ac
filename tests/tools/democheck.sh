#!/usr/bin/env bash
# The demo of "scripts/run.sh --demo" end to end: scripts/demo.sh starts the
# peers and the console (here in automatic mode, on Qt's offscreen platform),
# the three demo numbers go through the modem simulator, and the peers are
# gone when the console has ended.
#   democheck.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
src=$1
build=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/sms-democheck.XXXXXX")
trap 'rm -rf "$dir"' EXIT
export QT_QPA_PLATFORM=offscreen
SMS_DEMO_DIR=$dir timeout 120 "$src/scripts/demo.sh" "$build" auto
log=$(iconv -f GBK -t UTF-8 "$dir"/SMSLogs/*.log)
for line in "短信猫: 13800138000发送成功" "短信猫: 3个号码发送成功,0个号码发送失败"; do
  grep -qF "$line" <<<"$log" || { echo "missing in the run log: $line"; echo "$log"; exit 1; }
done
# The template of "测试岚朵短信" is there, with the code the service gets.
templates=$(iconv -f GBK -t UTF-8 "$dir/TavrelTemplate.ini")
for line in "[充值]" "TemplateID=SMS_DEMO_0001"; do
  grep -qF "$line" <<<"$templates" || { echo "missing in the demo's TavrelTemplate.ini: $line"; exit 1; }
done
grep -q '^rest=http://127\.0\.0\.1:' "$dir/peers.info" || { echo "the REST peer is not on loopback"; exit 1; }
# (Through /proc, so that the check needs no process tools installed.)
if grep -qsF "$dir/peers.info" /proc/[0-9]*/cmdline; then
  echo "the demo peers still run after the console ended"
  exit 1
fi
echo "demo: 3 numbers sent through the modem simulator; peers stopped"
