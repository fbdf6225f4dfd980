#!/usr/bin/env bash
# ONVIF devices as real stacks answer: cloned firmware that ships one discovery id on two
# cameras lists both, each marked; a camera listing an IPv6 link-local XAddr before its IPv4 one
# is one row at its IPv4 address, with its MAC.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
lab mac dev 0a:7a:10:00:00:02
lab addrs dev 10.77.0.20 3

cat >"$LAB_TMP/dev.json" <<'JSON'
{"devices": [
  {"name": "Clone A", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.20", "sq610": false,
   "onvif": {"answerDeviceSearch": false, "endpointAddress": "urn:uuid:0a7a1000-c10e-4000-8000-000000000001"}},
  {"name": "Clone B", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.21", "sq610": false,
   "onvif": {"answerDeviceSearch": false, "endpointAddress": "urn:uuid:0a7a1000-c10e-4000-8000-000000000001"}},
  {"name": "Dual", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.22", "sq610": false,
   "onvif": {"xaddrs": ["http://[fe80::22]/onvif/device_service", "http://10.77.0.22/onvif/device_service"]}}
]}
JSON
start_sim --config "$LAB_TMP/dev.json"

export TAVRIN_DATA_DIR="$LAB_TMP/data"
mkdir -p "$TAVRIN_DATA_DIR"
rows=$(lab_exec_scan "$TAVRIN_CLI" scan --onvif --no-udp --json 2>"$LAB_TMP/scan.err") || fail "scan: $(cat "$LAB_TMP/scan.err")"
expect_count "$rows" '"name":"Clone A".*"ipv4Address":"10\.77\.0\.20".*"idConflict":true' 1 "first clone"
expect_count "$rows" '"name":"Clone B".*"ipv4Address":"10\.77\.0\.21".*"idConflict":true' 1 "second clone"
expect_count "$rows" '"name":"Dual".*"mac":"0a7a10000002".*"ipv4Address":"10\.77\.0\.22".*"ipv6Address":"fe80::22"' 1 "dual-stack device"
expect_count "$rows" '"ipVersion":1' 0 "IPv6 rows"
lab_log "cloned ids listed and marked, dual-stack device at its IPv4 address"
