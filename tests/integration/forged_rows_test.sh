#!/usr/bin/env bash
# Answers that claim an address no device has, or the scanner's own, get no row from either
# path: the user's requests and passwords would go to this computer or to everyone.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
lab addrs dev 10.77.0.10 7

# 10.77.0.1 is the scanner's address in the lab.
cat >"$LAB_TMP/dev.json" <<'JSON'
{"devices": [
  {"name": "Real", "mac": "02:77:00:00:00:10", "ipv4Address": "10.77.0.10"},
  {"name": "Loop", "mac": "02:77:00:00:00:11", "ipv4Address": "10.77.0.11", "claimedIpv4Address": "127.0.0.1"},
  {"name": "Any", "mac": "02:77:00:00:00:12", "ipv4Address": "10.77.0.12", "claimedIpv4Address": "0.0.0.0"},
  {"name": "Bcast", "mac": "02:77:00:00:00:13", "ipv4Address": "10.77.0.13",
   "claimedIpv4Address": "255.255.255.255"},
  {"name": "Group", "mac": "02:77:00:00:00:14", "ipv4Address": "10.77.0.14", "claimedIpv4Address": "224.0.0.1"},
  {"name": "Ours", "mac": "02:77:00:00:00:15", "ipv4Address": "10.77.0.15", "claimedIpv4Address": "10.77.0.1"},
  {"name": "OnvifOurs", "mac": "0a:7a:10:00:00:16", "ipv4Address": "10.77.0.16", "sq610": false,
   "claimedIpv4Address": "10.77.0.1", "onvif": {"answerDeviceSearch": false}}
]}
JSON
start_sim --config "$LAB_TMP/dev.json"

export TAVRIN_DATA_DIR="$LAB_TMP/data"
mkdir -p "$TAVRIN_DATA_DIR"
devices=$(lab_exec_scan "$TAVRIN_CLI" scan --speed high --onvif --json 2>"$LAB_TMP/scan.err")
expect_count "$devices" '"name":"Real"' 1 "the real device"
expect_count "$devices" '"name":"(Loop|Any|Bcast|Group|Ours|OnvifOurs)"' 0 "forged rows"
expect_count "$devices" '"ipv4Address":"(127\.|0\.0\.0\.0|255\.|224\.|10\.77\.0\.1")' 0 "forged addresses"
lab_log "forged rows refused"
