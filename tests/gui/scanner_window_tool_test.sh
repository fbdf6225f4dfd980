#!/usr/bin/env bash
# The scanner window with the maintenance tool (offscreen) against simulated recorders in a lab
# of its own: runs the ToolWindowTest cases of scanner_window_tests in the scanner namespace,
# with morvel and its library beside the test program. See the devices in
# scanner_window_test.cpp.
# Environment: TAVRIN_WINDOW_TESTS (the test program) besides the lab fixture's.
# shellcheck source=../integration/lab_fixture.sh
source "$TAVRIN_SOURCE_DIR/tests/integration/lab_fixture.sh"
: "${TAVRIN_WINDOW_TESTS:?TAVRIN_WINDOW_TESTS must name scanner_window_tests}"
folder="$(dirname "$TAVRIN_WINDOW_TESTS")"
[[ -x "$folder/morvel" && -f "$folder/libHarlanNetApi.so" ]] || fail "morvel and its library are not beside $TAVRIN_WINDOW_TESTS"

lab_start
lab addrs dev 10.77.0.30 3

recorder() { # NAME MAC ADDRESS EXTRA-RECORDER-JSON
  cat <<JSON
{"name":"$1","mac":"$2","ipv4Address":"$3","subnetMask":"255.255.255.0","gateway":"10.77.0.254","httpPort":80,
 "recorder":{"account":{"user":"admin","password":"Kite5678"}$4}}
JSON
}
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 $(recorder "Rec-One" 0a7a13500031 10.77.0.30 ',"firmwareVersion":"0x00A10203"'),
 $(recorder "Rec-Mute" 0a7a13500032 10.77.0.31 ',"silent":true')
]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

runtime="$LAB_TMP/runtime"
mkdir -m 0700 "$runtime"
lab_exec scan env QT_QPA_PLATFORM=offscreen TAVRIN_SIM_RECORD="$record" TMPDIR="$LAB_TMP" \
  TAVRIN_RUNTIME_DIR="$runtime" XDG_RUNTIME_DIR="$runtime" \
  "$TAVRIN_WINDOW_TESTS" --gtest_filter='ToolWindowTest.*' || fail "scanner window tool tests failed"
