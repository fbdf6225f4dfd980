#!/usr/bin/env bash
# tavrin-cli scan --onvif against what real ONVIF stacks and LANs do: ProbeMatches with an
# anonymous ReplyTo header before the match (gSOAP-based stacks), names with %20 found by
# both paths, a name with raw spaces in its scope, the deep scan's broadcast on a 10.x.y.0/24 network, and a device that leaves
# between two scans while the scanner's neighbour cache keeps its entry.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start

# The maker's cameras in the dev namespace; two cameras of another vendor on a gSOAP stack in
# "other", found only by the search by type (no --advanced).
lab mac dev 0a:7a:10:00:00:02
lab addrs dev 10.77.0.20 2
lab add-dev other 10.77.0.40/24
lab mac other 02:55:00:00:00:40
lab addrs other 10.77.0.41 1
cat >"$LAB_TMP/dev.json" <<'JSON'
{"devices":[
 {"name":"Lobby Cam","mac":"0a:7a:10:00:00:02","ipv4Address":"10.77.0.20","sq610":false,"onvif":{}},
 {"name":"Leaver","mac":"0a:7a:10:00:00:02","ipv4Address":"10.77.0.21","sq610":false,"leavesOnSignal":true,
  "onvif":{"answerDeviceSearch":false}}]}
JSON
cat >"$LAB_TMP/other.json" <<'JSON'
{"devices":[
 {"name":"Gate A","mac":"02:55:00:00:00:40","ipv4Address":"10.77.0.40","sq610":false,"onvif":{"replyToHeader":true}},
 {"name":"Gate B","mac":"02:55:00:00:00:40","ipv4Address":"10.77.0.41","sq610":false,
  "onvif":{"replyToHeader":true,"nameEncoding":"raw"}}]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/dev.json" --record "$record" --random-start 3
dev_sim=$SIM_PID
start_sim --in other --config "$LAB_TMP/other.json" --random-start 4

row() {  # row ADDRESS NAME: the pattern of an ONVIF row
  printf '"name":"%s".*"ipv4Address":"%s".*"sourceKind":3' "$2" "${1//./\\.}"
}

# Both gSOAP-stack devices are listed, and every name is decoded whichever path found it
# first (the search's record comes first and wins the merge).
rows=$(lab_exec_scan "$TAVRIN_CLI" scan --onvif --no-udp --json 2>"$LAB_TMP/scan.err") || fail "scan failed"
expect_count "$rows" "$(row 10.77.0.40 'Gate A')" 1 "first device with a ReplyTo header"
expect_count "$rows" "$(row 10.77.0.41 'Gate B')" 1 "second device with a ReplyTo header and a raw space in its name"
expect_count "$rows" "$(row 10.77.0.20 'Lobby Cam')" 1 "the %20 name"
expect_count "$rows" '%20' 0 "names left escaped"

# The deep scan's second probe goes to the lab subnet's own broadcast, 10.77.0.255; once it
# has come, Ctrl-C spares the test the rounds that follow.
lab_start_bg scan deep "$TAVRIN_CLI" scan --onvif-deep --no-udp --json
wait_for_lines "$record" '"personality":"onvif","source":"10\.77\.0\.1:[0-9]+","destination":"10\.77\.0\.255","port":3702,.*"dialect":"2009/01"' 1 200
kill -INT "$LAB_BG_PID"
wait "$LAB_BG_PID" || fail "deep scan failed: $(cat "$LAB_TMP/deep.err")"

# A device that leaves between two scans of one process is not listed by the second, though
# the scanner's neighbour cache still holds it (a datagram made the kernel learn it).
lab_exec_scan bash -c 'echo > /dev/udp/10.77.0.21/9'
lab_exec_scan ip neigh show 10.77.0.21 | grep -q lladdr || fail "no neighbour entry for the leaver"
lab_start_bg scan rounds "$TAVRIN_CLI" scan --onvif --no-udp --rounds 2 --round-pause-ms 3000 --json
rounds_pid=$LAB_BG_PID
wait_for_lines "$LAB_TMP/rounds.err" '^round 1: scan: ' 1 150
grep -qE '^round 1: scan: 4 devices' "$LAB_TMP/rounds.err" || fail "first round: $(cat "$LAB_TMP/rounds.err")"
kill -USR1 "$dev_sim"
wait_for_lines "$record" '"event":"left"' 1
wait "$rounds_pid" || fail "two rounds failed: $(cat "$LAB_TMP/rounds.err")"
lab_exec_scan ip neigh show 10.77.0.21 | grep -q 10.77.0.21 || fail "the stale neighbour entry went away too soon"
rows=$(cat "$LAB_TMP/rounds.out")
expect_count "$rows" '"ipv4Address":"10\.77\.0\.21"' 0 "the device that left"
expect_count "$rows" "$(row 10.77.0.20 'Lobby Cam')" 1 "the device that stayed"
lab_log "passed"
