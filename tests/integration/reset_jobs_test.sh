#!/usr/bin/env bash
# tavrin-cli default, zeph-default and zeph-ip against simulated devices: target type 1 sends
# one /develop?default=3 per camera; target type 3 runs all three stages for real (the AI
# device's reset on 8592, the /server probe after 30 s once the device is back, the camera
# part's reset 10 s later) and ends only after them, while a device that never comes back
# fails after its third probe without a second reset; the ZEPH documents and the DVRPOST head
# arrive byte for byte; five recorders from 10.0.0.250 are "Beyond the limits..." and nothing
# is sent, four get .250 to .253; values that are no addresses send nothing, and a recorder
# refuses a document they would have changed.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
# A data folder of its own: the device keys pinned at first contact and the account settings
# must come from this run alone.
export TAVRIN_DATA_DIR="$LAB_TMP/data/"
mkdir -m 700 "$TAVRIN_DATA_DIR"
command -v jq >/dev/null || skip "needs jq"

lab addrs dev 10.77.0.30 3
lab addrs dev 10.77.0.40 5
zeph=""
for i in 40 41 42 43 44; do
  zeph+=",{\"name\":\"Zeph-$i\",\"mac\":\"0a:7a:30:00:00:$i\",\"ipv4Address\":\"10.77.0.$i\",\"modelCode\":\"9992\",
    \"http\":{\"rawPorts\":[80],\"credentials\":{\"user\":\"admin\",\"password\":\"Kite5678\"},\"zeph\":{\"okPhrase\":\"OK\"}}}"
done
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 {"name":"Cam-AI","mac":"0a:7a:30:00:00:30","ipv4Address":"10.77.0.30","modelCode":"100",
  "http":{"rawPorts":[80,8592],"credentials":{"user":"admin","password":"Kite5678"},"defaults":{"awayMs":5000}}},
 {"name":"Cam-AI-gone","mac":"0a:7a:30:00:00:32","ipv4Address":"10.77.0.32","modelCode":"100",
  "http":{"rawPorts":[80,8592],"credentials":{"user":"admin","password":"Kite5678"},"defaults":{"neverBack":true}}},
 {"name":"Cam","mac":"0a:7a:30:00:00:31","ipv4Address":"10.77.0.31","modelCode":"100",
  "http":{"rawPorts":[80],"credentials":{"user":"admin","password":"Kite5678"}}}
 $zeph]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"
lab_exec_scan "$TAVRIN_CLI" scan --json >"$LAB_TMP/all.jsonl" || fail "scan failed"
pick() { grep -E "\"ipv4Address\":\"10\\.77\\.0\\.($1)\"" "$LAB_TMP/all.jsonl"; }
pick '30|32' >"$LAB_TMP/ai.jsonl"
[[ $(wc -l <"$LAB_TMP/ai.jsonl") == 2 ]] || fail "found $(wc -l <"$LAB_TMP/ai.jsonl") of 2 AI cameras"
pick 31 >"$LAB_TMP/cam.jsonl" || fail "the camera was not found"
pick '4[0-4]' >"$LAB_TMP/zeph5.jsonl"
[[ $(wc -l <"$LAB_TMP/zeph5.jsonl") == 5 ]] || fail "found $(wc -l <"$LAB_TMP/zeph5.jsonl") of 5 ZEPH recorders"

# Target type 3 takes 40 s, and 90 s for the device that never comes back: it runs while the
# others are checked.
lab_start_bg scan default3 "$TAVRIN_CLI" default --target-type 3 --devices "$LAB_TMP/ai.jsonl" --password Kite5678
default3=$LAB_BG_PID

lab_exec_scan "$TAVRIN_CLI" default --target-type 1 --devices "$LAB_TMP/cam.jsonl" --password Kite5678 \
  >"$LAB_TMP/type1.out" 2>"$LAB_TMP/type1.err" || fail "target type 1 failed: $(cat "$LAB_TMP/type1.out")"
resets=$(jq -r 'select(.local == "10.77.0.31:80" and .feature == "defaults") | "\(.target) \(.userAgent)"' "$record")
[[ "$resets" == "/develop?default=3 ActiveX(Ambrelix)" ]] || fail "target type 1 sent: $resets"

# ZEPH default: both documents and the head as sent.
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
pick 40 >"$LAB_TMP/zeph1.jsonl"
lab_exec_scan "$TAVRIN_CLI" zeph-default --devices "$LAB_TMP/zeph1.jsonl" --password Kite5678 \
  >"$LAB_TMP/zd.out" 2>"$LAB_TMP/zd.err" || fail "zeph-default failed (an OK in capitals counts): $(cat "$LAB_TMP/zd.out")"
clear=$'<?xml version="1.0" encoding="UTF-8" ?>\r\n<DVR Platform="Hi3520" >\r\n<ClearLog/>\r\n</DVR>\r\n'
import=$'<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>\r\n<DVR Platform="Hi3520" >\r\n<ImportConfig Device="Default"/>\r\n</DVR>\r\n'
[[ $(jq -r 'select(.local == "10.77.0.40:80" and .command == "ClearLog") | .bodyHex' "$record") == "$(hex "$clear")" ]] ||
  fail "the ClearLog document differs"
[[ $(jq -r 'select(.local == "10.77.0.40:80" and .command == "ImportConfig") | .bodyHex' "$record") == "$(hex "$import")" ]] ||
  fail "the ImportConfig document differs"
head=$'DVRPOST /dvr/cmd HTTP/1.1\r\nHost: 10.77.0.40:80\r\nUser-Agent: QUILL_BRAE Client\r\nConnection: close\r\nAuthorization: Basic YWRtaW46S2l0ZTU2Nzg=\r\nContent-Length: '"${#import}"$'\r\nContent-Disposition: form-data; name="datafile";filename="command.xml"\r\nContent-Type:text/xml\r\n\r\n'
[[ $(jq -r 'select(.local == "10.77.0.40:80" and .command == "ImportConfig") | .headHex' "$record") == "$(hex "$head")" ]] ||
  fail "the DVRPOST head differs"

# ZEPH network: five recorders from .250 pass .254; nothing is sent.
before=$(grep -c '"command":"SetConfiguration"' "$record" || true)
status=0
lab_exec_scan "$TAVRIN_CLI" zeph-ip --ip 10.0.0.250 --mask 255.255.255.0 --gateway 10.0.0.1 \
  --devices "$LAB_TMP/zeph5.jsonl" --password Kite5678 >"$LAB_TMP/zip5.out" 2>"$LAB_TMP/zip5.err" || status=$?
((status == 1)) && grep -q '^Beyond the limits\.\.\.$' "$LAB_TMP/zip5.err" || fail "five recorders from .250: $status $(cat "$LAB_TMP/zip5.err")"
[[ $(grep -c '"command":"SetConfiguration"' "$record" || true) == "$before" ]] || fail "something was sent beyond the limits"
head -n 4 "$LAB_TMP/zeph5.jsonl" >"$LAB_TMP/zeph4.jsonl"
lab_exec_scan "$TAVRIN_CLI" zeph-ip --ip 10.0.0.250 --mask 255.255.255.0 --gateway 10.0.0.1 \
  --devices "$LAB_TMP/zeph4.jsonl" --password Kite5678 >"$LAB_TMP/zip4.out" 2>"$LAB_TMP/zip4.err" ||
  fail "zeph-ip of four failed: $(cat "$LAB_TMP/zip4.out")"
given=$(jq -r 'select(.command == "SetConfiguration") | "\(.local) \(.static.ip) \(.static.dns)"' "$record" | sort)
[[ "$given" == "10.77.0.40:80 10.0.0.250 8.8.8.8"$'\n'"10.77.0.41:80 10.0.0.251 8.8.8.8"$'\n'"10.77.0.42:80 10.0.0.252 8.8.8.8"$'\n'"10.77.0.43:80 10.0.0.253 8.8.8.8" ]] ||
  fail "consecutive addresses: $given"

# ZEPH network values that are no addresses: refused before anything is sent; and the
# recorders themselves refuse a document a quote has changed.
before=$(grep -c '"command":"SetConfiguration"' "$record" || true)
status=0
lab_exec_scan "$TAVRIN_CLI" zeph-ip --ip 'abc.7' --mask '255.255.255.0" Evil="1' --gateway 10.0.0.1 \
  --dns '8.8.8.8"/><PPPoE Enable="True' --devices "$LAB_TMP/zeph4.jsonl" --password Kite5678 \
  >"$LAB_TMP/zipbad.out" 2>"$LAB_TMP/zipbad.err" || status=$?
((status == 2)) || fail "zeph-ip with values that are no addresses: $status $(cat "$LAB_TMP/zipbad.err")"
[[ $(grep -c '"command":"SetConfiguration"' "$record" || true) == "$before" ]] || fail "a malformed value was sent"
printf '%s\r\n' '<DVR Platform="Hi3520" >' '<SetConfiguration File="service.xml" >' '<![CDATA[' '<Service>' \
  '<Static Enable="True" IP="10.0.0.9" Mask="255.255.255.0" Gateway="10.0.0.1" DNS="8.8.8.8"/><PPPoE Enable="True" />' \
  '<PPPoE Enable="False" User="" Password=""  />' '</Service>' >"$LAB_TMP/injected.xml"
out=$(lab_exec_scan curl -s -i --max-time 5 -X DVRPOST -u admin:Kite5678 -H 'Content-Type:text/xml' \
  --data-binary "@$LAB_TMP/injected.xml" http://10.77.0.44/dvr/cmd) || fail "DVRPOST failed"
grep -q '^HTTP/1.1 400' <<<"$out" || fail "the changed document was answered: $out"
[[ $(jq -r 'select(.local == "10.77.0.44:80" and .command == "SetConfiguration") | .result' "$record") == rejected ]] ||
  fail "the changed document was not recorded as rejected"

# Target type 3's three stages, in order and on time.
for _ in $(seq 1 1200); do kill -0 "$default3" 2>/dev/null || break; sleep 0.1; done
kill -0 "$default3" 2>/dev/null && fail "target type 3 did not end within 120 s more"
status=0
wait "$default3" || status=$?
((status == 1)) || fail "target type 3 ended with $status: $(cat "$LAB_TMP/default3.out" "$LAB_TMP/default3.err")"
stages=$(jq -r 'select(.local | startswith("10.77.0.30:")) | select(.request != null) | "\(.timeMs) \(.request) \(.local) \(.result)"' "$record")
[[ $(awk '{print $2, $3}' <<<"$stages" | tr '\n' ';') == "ai-reset 10.77.0.30:8592;server 10.77.0.30:80;second-stage 10.77.0.30:80;" ]] ||
  fail "target type 3 stages: $stages"
probe=$(awk '$2 == "server" {print $1}' <<<"$stages")
reset=$(awk '$2 == "ai-reset" {print $1}' <<<"$stages")
second=$(awk '$2 == "second-stage" {print $1}' <<<"$stages")
(( probe - reset >= 29000 && probe - reset <= 33000 )) || fail "the probe came $((probe - reset)) ms after the reset"
(( second - probe >= 9000 && second - probe <= 11500 )) || fail "the second stage came $((second - probe)) ms after the probe"
grep '"10.77.0.30"' "$LAB_TMP/default3.out" | grep -q '"result":"success"' ||
  fail "target type 3 result: $(cat "$LAB_TMP/default3.out")"
grep '"10.77.0.32"' "$LAB_TMP/default3.out" | grep -q '"result":"failed".*did not come back' ||
  fail "the device that never came back: $(cat "$LAB_TMP/default3.out")"
[[ $(jq -r 'select(.local | startswith("10.77.0.32:")) | select(.request == "second-stage") | .request' "$record") == "" ]] ||
  fail "the device that never came back got the second reset"
lab_log "default and ZEPH jobs as expected"
