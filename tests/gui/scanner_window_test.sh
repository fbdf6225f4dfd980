#!/usr/bin/env bash
# The scanner window (offscreen) against simulated devices in a lab of its own: runs
# scanner_window_tests in the scanner namespace; see the devices in scanner_window_test.cpp.
# Environment: TAVRIN_WINDOW_TESTS (the test program) and TAVRIN_BIN (the scanner) besides the
# lab fixture's.
# shellcheck source=../integration/lab_fixture.sh
source "$TAVRIN_SOURCE_DIR/tests/integration/lab_fixture.sh"
: "${TAVRIN_WINDOW_TESTS:?TAVRIN_WINDOW_TESTS must name scanner_window_tests}"
: "${TAVRIN_BIN:?TAVRIN_BIN must name the tavrin program}"
export TAVRIN_BIN

lab_start
# One MAC of the maker's range for the whole device namespace, so the ONVIF device's address
# resolves to a maker's MAC.
lab mac dev 0a:7a:10:00:00:02
lab addrs dev 10.77.0.3 1
lab addrs dev 10.77.0.10 4
lab addrs dev 10.77.0.20 2
lab addrs dev 10.77.0.50 1

cat >"$LAB_TMP/devices.json" <<'JSON'
{"devices": [
  {"name": "Cam-A", "mac": "02:77:00:00:00:0a", "ipv4Address": "10.77.0.10", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 80, "modelCode": "107", "firmwareVersion": "V2.0.1"},
  {"name": "Cam-B", "mac": "02:77:00:00:00:0b", "ipv4Address": "10.77.0.11", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 8080, "modelCode": "107", "networkMode": "dhcp"},
  {"name": "Cam-C", "mac": "02:77:00:00:00:0c", "ipv4Address": "10.77.0.3", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 80, "modelCode": "107"},
  {"name": "Cam-D", "mac": "02:77:00:00:00:0d", "ipv4Address": "10.77.0.20", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 80, "modelCode": "107"},
  {"name": "Cam-F", "mac": "02:77:00:00:00:0f", "ipv4Address": "10.77.0.12", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 80, "modelCode": "107"},
  {"name": "Cam-G", "mac": "02:77:00:00:00:10", "ipv4Address": "10.77.0.13", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 80, "modelCode": "107", "networkMode": "dhcp"},
  {"name": "Cam-H", "mac": "02:77:00:00:00:11", "ipv4Address": "10.77.0.21", "subnetMask": "255.255.255.0",
   "gateway": "10.77.0.254", "httpPort": 80, "modelCode": "107"},
  {"name": "Onvif-E", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.50",
   "scenario": {"malformed": "garbage"}, "onvif": {"answerDelayMaxMs": 100}}
]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

# The window's socket and lock go to a private folder of the test's own.
runtime="$LAB_TMP/runtime"
mkdir -m 0700 "$runtime"
lab_exec scan env QT_QPA_PLATFORM=offscreen TAVRIN_SIM_RECORD="$record" TMPDIR="$LAB_TMP" \
  TAVRIN_RUNTIME_DIR="$runtime" XDG_RUNTIME_DIR="$runtime" \
  "$TAVRIN_WINDOW_TESTS" --gtest_filter='-ToolWindowTest.*' || fail "scanner window tests failed"
