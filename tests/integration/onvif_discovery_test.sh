#!/usr/bin/env bash
# tavrin-cli scan --onvif against simulated ONVIF devices: the multicast probe finds the
# maker's devices and decodes their names (%20, +, GBK for the recorder family), keeps other
# vendors out unless --advanced is set, the deep scan adds devices that answer only the
# 2009/01 dialect, malformed answers are survived, and a device that answers both the SQ610
# exchange and ONVIF is one row.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start

# The dev namespace plays the maker's cameras (one MAC for all its addresses); "rec" the
# recorder family; "other" another vendor. ARP must answer for every device address.
lab mac dev 0a:7a:10:00:00:02
lab addrs dev 10.77.0.20 7
lab add-dev rec 10.77.0.30/24
lab mac rec 0a:7a:13:50:00:30
lab addrs rec 10.77.0.31 1
lab add-dev other 10.77.0.40/24
lab mac other 02:55:00:00:00:40
lab addrs other 10.77.0.41 1
lab add-dev both 10.77.0.50/24
lab mac both 0a:7a:11:00:00:50

cat >"$LAB_TMP/dev.json" <<'JSON'
{"devices": [
  {"name": "Lobby Cam", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.20",
   "onvif": {"answerDeviceSearch": false,
             "xaddrs": ["https://[fd77::20]/onvif/device_service", "http://10.77.0.20/onvif/device_service"]}},
  {"name": "Yard Cam", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.21",
   "onvif": {"answerDeviceSearch": false, "nameEncoding": "plus"}},
  {"name": "Deep Cam", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.22",
   "onvif": {"answerDeviceSearch": false, "dialects": "2009/01"}},
  {"name": "Empty", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.23",
   "onvif": {"answerDeviceSearch": false, "malformed": "emptyMatches"}},
  {"name": "NoX", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.24",
   "onvif": {"answerDeviceSearch": false, "malformed": "noXAddrs"}},
  {"name": "EmptyX", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.25",
   "onvif": {"answerDeviceSearch": false, "malformed": "emptyXAddrs"}},
  {"name": "Echo Cam", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.26",
   "onvif": {"answerDeviceSearch": false, "malformed": "echoMessageId"}}
]}
JSON
# GBK bytes of the recorder names: "录像机" raw, and "录像机 2" percent-escaped.
cat >"$LAB_TMP/rec.json" <<'JSON'
{"devices": [
  {"name": "rec", "mac": "0a:7a:13:50:00:30", "ipv4Address": "10.77.0.30",
   "onvif": {"answerDeviceSearch": false, "nameHex": "c2bccff1bbfa", "nameEncoding": "raw"}},
  {"name": "rec2", "mac": "0a:7a:13:50:00:30", "ipv4Address": "10.77.0.31",
   "onvif": {"answerDeviceSearch": false, "nameHex": "c2bccff1bbfa2032"}}
]}
JSON
# Other vendor: one that matches types strictly (the probe only), one that also answers the
# search by type "Device", which lists every vendor.
cat >"$LAB_TMP/other.json" <<'JSON'
{"devices": [
  {"name": "Other Cam", "mac": "02:55:00:00:00:40", "ipv4Address": "10.77.0.40",
   "onvif": {"answerDeviceSearch": false}},
  {"name": "Search Cam", "mac": "02:55:00:00:00:40", "ipv4Address": "10.77.0.41", "onvif": {}}
]}
JSON

# One device alone in its namespace (so that no other device shares its MAC in the SQ610
# exchange), answering that exchange, the probe and the search by type.
cat >"$LAB_TMP/both.json" <<'JSON'
{"devices": [{"name": "Both Cam", "mac": "0a:7a:11:00:00:50", "ipv4Address": "10.77.0.50", "onvif": {}}]}
JSON

record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/dev.json" --record "$record" --random-start 7
dev_sim=$SIM_PID
start_sim --in rec --config "$LAB_TMP/rec.json" --record "$LAB_TMP/rec.jsonl" --random-start 8
start_sim --in other --config "$LAB_TMP/other.json" --record "$LAB_TMP/other.jsonl" --random-start 9
start_sim --in both --config "$LAB_TMP/both.json" --random-start 10

scan() {
  local started=$SECONDS out
  out=$(lab_exec_scan "$TAVRIN_CLI" scan --json "$@") || fail "scan $* failed"
  lab_log "scan $*: $((SECONDS - started)) s, $(grep -c . <<<"$out" || true) rows"
  printf '%s\n' "$out"
}

row() {  # row ADDRESS: the pattern of an ONVIF row of that address
  printf '"ipv4Address":"%s".*"sourceKind":3' "${1//./\\.}"
}

# The multicast probe alone: maker devices with decoded names, no other vendor.
rows=$(scan --onvif --no-udp)
expect_count "$rows" "\"name\":\"Lobby Cam\".*\"mac\":\"0a7a10000002\".*$(row 10.77.0.20)" 1 "maker device, %20 name"
expect_count "$rows" "\"name\":\"Yard Cam\".*$(row 10.77.0.21)" 1 "maker device, + name"
expect_count "$rows" "\"name\":\"Echo Cam\".*$(row 10.77.0.26)" 1 "device echoing the probe's MessageID"
expect_count "$rows" "\"name\":\"录像机\".*$(row 10.77.0.30).*\"modelCode\":9986" 1 "recorder, raw GBK name"
expect_count "$rows" "\"name\":\"录像机 2\".*$(row 10.77.0.31).*\"modelCode\":9986" 1 "recorder, escaped GBK name"
expect_count "$rows" '"ipv4Address":"10\.77\.0\.2[2345]"' 0 "2009/01-only and malformed devices"
expect_count "$rows" '"ipv4Address":"10\.77\.0\.40"' 0 "other vendor without --advanced"
# The search by type lists a device of any vendor that answers it.
expect_count "$rows" "$(row 10.77.0.41)" 1 "other vendor answering the search by type"
expect_count "$rows" '"ipVersion":1' 0 "IPv6 XAddrs"

# The advanced option lets every vendor in.
rows=$(scan --onvif --no-udp --advanced 1)
expect_count "$rows" "\"name\":\"Other Cam\".*\"mac\":\"025500000040\".*$(row 10.77.0.40)" 1 "other vendor with --advanced"
expect_count "$rows" "$(row 10.77.0.20)" 1 "maker device with --advanced"
expect_count "$rows" "$(row 10.77.0.30)" 1 "recorder with --advanced"

# Both dialects reached the devices: the hand-made probes and the search in 2005/04 only so far.
wait_for_lines "$record" '"personality":"onvif".*"kind":"probe","dialect":"2005/04".*"types":"tds:Device"' 1
wait_for_lines "$record" '"personality":"onvif".*"types":"dn:NetworkVideoTransmitter"' 1
expect_count "$(cat "$record")" '"dialect":"2009/01"' 0 "2009/01 probes before the deep scan and the broadcast probes"

# Probes by broadcast reach the devices too, in either dialect (no Types: every device asked).
bcast_probe() {  # bcast_probe TO ACTION-NAMESPACE MESSAGE-ID
  printf '<Envelope><Header><wsa:MessageID>%s</wsa:MessageID><wsa:Action>%s/Probe</wsa:Action></Header><Body><Probe/></Body></Envelope>' \
    "$3" "$2" | od -An -tx1 | tr -d ' \n' >"$LAB_TMP/probe.hex"
  probe --to "$1" --port 3702 --payload-hex "$LAB_TMP/probe.hex" --listen-seconds 0.2 >/dev/null
}
bcast_probe 10.77.0.255 http://schemas.xmlsoap.org/ws/2005/04/discovery uuid:bcast-0504
bcast_probe 255.255.255.255 http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01 urn:uuid:bcast-0901
wait_for_lines "$record" '"destination":"10\.77\.0\.255","port":3702,.*"dialect":"2005/04","messageId":"uuid:bcast-0504".*"answers":6\}' 1
wait_for_lines "$record" '"destination":"255\.255\.255\.255","port":3702,.*"dialect":"2009/01","messageId":"urn:uuid:bcast-0901".*"answers":7\}' 1

# The deep scan finds the device that answers only 2009/01.
rows=$(scan --onvif --onvif-deep --no-udp)
wait_for_lines "$record" '"personality":"onvif".*"source":"10\.77\.0\.1:[0-9]+",.*"kind":"probe","dialect":"2009/01","messageId":"urn:uuid:' 1
expect_count "$rows" "\"name\":\"Deep Cam\".*$(row 10.77.0.22)" 1 "2009/01-only device with --onvif-deep"
expect_count "$rows" "$(row 10.77.0.20)" 1 "maker device in the deep scan"

# A device found by the SQ610 exchange, the probe and the search is one row, the exchange's.
expect_count "$rows" "$(row 10.77.0.50)" 1 "ONVIF-only scan of the device answering both"
rows=$(scan --onvif)
expect_count "$rows" '"ipv4Address":"10\.77\.0\.50"' 1 "device found by UDP and ONVIF"
expect_count "$rows" '"name":"Both Cam","firmwareVersion":"[^"]*","mac":"0a7a11000050".*"ipv4Address":"10\.77\.0\.50".*"sourceKind":1,' 1 "the exchange's row"

stop_sim "$dev_sim" || fail "tavrin-devsim did not stop cleanly"
grep -qE 'onvif received [0-9]+ \([1-9][0-9]* probes\); sent [1-9][0-9]* answers; 0 send errors' "$LAB_TMP/sim0.err" ||
  fail "simulator counts: $(cat "$LAB_TMP/sim0.err")"
lab_log "passed"
