#!/usr/bin/env bash
# The maintenance tool through the real programs: tavrin-cli tool ... starts morvel beside it,
# morvel drives libHarlanNetApi.so, and the library talks to simulated recorders. Search with
# the devices' texts; set-network with only a name (the MAC checked by 21, then 3 and 4) and
# with an address; a device that answers with another MAC, retried behind the other jobs and
# ended by the bound, and never written to by any job; a device that floods stray frames; factory default; a wrong password;
# a search without the library; a forged result from another process; firmware that completes (a "Web" package at
# 100 %, another at the device's end), fails, or meets a device that goes silent; and the
# tool's own ending: at once on an empty command line, at its next result when its caller
# has gone.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v jq >/dev/null || skip "needs jq"

MORVEL="$(dirname "$TAVRIN_CLI")/morvel"
[[ -x "$MORVEL" && -f "$(dirname "$TAVRIN_CLI")/libHarlanNetApi.so" ]] || fail "morvel and its library are not beside tavrin-cli"

recorder() { # NAME MAC ADDRESS EXTRA-RECORDER-JSON
  cat <<JSON
{"name":"$1","mac":"$2","ipv4Address":"$3","subnetMask":"255.255.255.0","gateway":"10.77.0.254","httpPort":80,
 "recorder":{"account":{"user":"admin","password":"Kite5678"},"upgrade":{"stepMs":50}$4}}
JSON
}
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 $(recorder "Recorder One" 0a7a13500001 10.77.0.2 ',"firmwareVersion":"0x00A10203"'),
 $(recorder "Recorder Two" 0a7a13500002 10.77.0.3 ',"firmwareVersion":"0x01020304"'),
 $(recorder "Busy Door" 0a7a13500003 10.77.0.4 ',"otherMac":"0a7a13500099"'),
 $(recorder "Late Match" 0a7a13500004 10.77.0.5 ',"otherMac":"0a7a13500098","otherMacReads":2'),
 $(recorder "Bad Flash" 0a7a13500005 10.77.0.6 ',"upgrade":{"stepMs":50,"behaviour":"fail","stopAtPercent":50}'),
 $(recorder "Goes Quiet" 0a7a13500006 10.77.0.7 ',"upgrade":{"stepMs":50,"behaviour":"silent","stopAtPercent":50}'),
 $(recorder "Web Unit" 0a7a13500007 10.77.0.8 ',"upgrade":{"stepMs":50,"behaviour":"silent","stopAtPercent":100}'),
 $(recorder "Mute Box" 0a7a13500008 10.77.0.9 ',"silent":true'),
 $(recorder "Web Reject" 0a7a13500009 10.77.0.11 ',"upgrade":{"stepMs":50,"behaviour":"fail","stopAtPercent":100}'),
 $(recorder "Chatter Box" 0a7a1350000a 10.77.0.12 ',"strayFrames":16,"strayGapMs":400'),
 $(recorder "Stranger" 0a7a10000005 10.77.0.10 '')
]}
JSON
lab addrs dev 10.77.0.3 10
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

tool() { # tool ARGS...: tavrin-cli tool in the scanner's namespace
  lab_exec_scan "$TAVRIN_CLI" tool "$@"
}
devices_line() { # devices_line NAME...: the search's lines of these devices, in this order
  local name
  for name in "$@"; do
    jq -c --arg name "$name" 'select(.name == $name)' "$LAB_TMP/found.jsonl"
  done
}
result_of() { # result_of OUTPUT MAC: "status result" of the device's result line
  jq -r --arg mac "$2" 'select(.mac == $mac) | "\(.status) \(.result)"' <<<"$1"
}
since() { # since MARK: the record's lines after line MARK
  tail -n +"$(($1 + 1))" "$record"
}
mark() {
  wc -l <"$record"
}
recorded() { # recorded MARK FILTER: some line after MARK passes the jq filter
  since "$1" | jq -c "select($2)" | grep -q .
}

# Search: the recorder family's devices with their texts; the stranger's MAC is outside the
# family's ranges.
tool search >"$LAB_TMP/found.jsonl" 2>"$LAB_TMP/search.err" || fail "search: $(cat "$LAB_TMP/search.err")"
found=$(cat "$LAB_TMP/found.jsonl")
expect_count "$found" '"sourceKind":4,"modelCode":9986' 10 "recorder-family devices"
expect_count "$found" '"name":"Stranger"' 0 "device outside the ranges"
expect_count "$found" '"name":"Recorder One","firmwareVersion":"10\.1\.2\.3","mac":"0a7a13500001".*"ipv4Address":"10\.77\.0\.2","subnetMask":"255\.255\.255\.0","gateway":"10\.77\.0\.254".*"httpPort":80.*"controlPort":7108' 1 "first device's texts"
expect_count "$found" '"name":"Recorder Two","firmwareVersion":"0\.2\.3\.4"' 1 "second device's version"
if lab_exec_scan "$TAVRIN_CLI" message --to Morvel --code 0 2>/dev/null; then
  fail "morvel still runs after its search"
fi

# Without the control library the search fails with the reason, as the jobs do, rather than
# listing no devices.
mkdir "$LAB_TMP/nolib"
cp "$TAVRIN_CLI" "$MORVEL" "$LAB_TMP/nolib/"
status=0
lab_exec_scan "$LAB_TMP/nolib/tavrin-cli" tool search >"$LAB_TMP/nolib.out" 2>"$LAB_TMP/nolib.err" || status=$?
((status == 1)) || fail "a search without the library exited $status"
grep -q 'status 201' "$LAB_TMP/nolib.err" || fail "a search without the library said: $(cat "$LAB_TMP/nolib.err")"
[[ -s "$LAB_TMP/nolib.out" ]] && fail "a search without the library listed devices"

# A new name only: the MAC compared first, then the name block; nothing written to the
# network block.
m=$(mark)
out=$(devices_line "Recorder One" | tool set-network --user admin --password Kite5678 --name "Front NVR") ||
  fail "name change: $out"
[[ $(result_of "$out" 0a7a13500001) == "0 success" ]] || fail "name change: $out"
commands=$(since "$m" | jq -r 'select(.kind == "get-config" or .kind == "set-config") | "\(.kind) \(.command)"' | tr '\n' ,)
[[ "$commands" == "get-config 21,get-config 3,set-config 4," ]] || fail "name change sent $commands"
recorded "$m" '.kind == "set-config" and .name == "Front NVR"' || fail "the device has no new name"
since "$m" | grep -q 'Kite5678' && fail "the password travelled"

# An address: the network block, written back with the device's own MAC.
m=$(mark)
out=$(devices_line "Recorder Two" | tool set-network --user admin --password Kite5678 --ip 10.77.0.30 --port 8080) ||
  fail "address change: $out"
recorded "$m" '.kind == "set-config" and .command == 22 and .ipv4Address == "10.77.0.30"
               and .httpPort == 8080 and .dhcp == false and .blockMac == "0a7a13500002"' ||
  fail "address change not applied: $(since "$m")"

# Another device at the job's address: retried behind the other jobs, a second apart, until the
# device matches (the third read here) or the fifth try, which reports status 200.
m=$(mark)
started=$(date +%s%N)
status=0
out=$(devices_line "Busy Door" "Late Match" "Recorder One" | tool set-network --user admin --password Kite5678 \
  --mask 255.255.255.0) || status=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
((status == 1)) || fail "a run with a failed job exited $status"
[[ $(jq -r .mac <<<"$out" | tr '\n' ,) == "0a7a13500001,0a7a13500004,0a7a13500003," ]] ||
  fail "results in the wrong order: $out"
[[ $(result_of "$out" 0a7a13500004) == "0 success" ]] || fail "late match: $out"
[[ $(result_of "$out" 0a7a13500003) == "200 failed" ]] || fail "mismatch: $out"
(($(since "$m" | jq -c 'select(.kind == "login" and .device == "0a7a13500003")' | wc -l) == 5)) ||
  fail "the mismatched job was not tried five times"
((elapsed_ms >= 4000 && elapsed_ms < 15000)) || fail "five tries a second apart took $elapsed_ms ms"
# Whatever the job, the device with another MAC is only read, never written.
m=$(mark)
status=0
out=$(devices_line "Busy Door" | tool default --user admin --password Kite5678) || status=$?
[[ $status == 1 && $(result_of "$out" 0a7a13500003) == "200 failed" ]] || fail "default on a mismatch: $out"
recorded "$m" '.kind == "set-config" or .kind == "factory-default"' && fail "a mismatched device was reset"

# A device that sends sixteen stray frames before each reply: the login ends at the reply
# limit instead of sixteen of them.
started=$(date +%s%N)
status=0
out=$(devices_line "Chatter Box" | tool set-network --user admin --password Kite5678 --name Chatty) || status=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[[ $status == 1 && $(result_of "$out" 0a7a1350000a) == "4 failed" ]] || fail "stray flood: $status $out"
((elapsed_ms < 9000)) || fail "the stray flood held the job for $elapsed_ms ms"

# Factory default, and a wrong password.
m=$(mark)
out=$(devices_line "Recorder One" | tool default --user admin --password Kite5678) || fail "default: $out"
recorded "$m" '.kind == "factory-default" and .device == "0a7a13500001"' ||
  fail "no factory default recorded"
status=0
out=$(devices_line "Recorder One" | tool default --user admin --password Kite5679) || status=$?
[[ $status == 1 && $(result_of "$out" 0a7a13500001) == "6 failed" ]] || fail "wrong password: $status $out"

# Firmware. A "Web" package is done at 100 % on a device that then never says it finished,
# but fails when the device ends it with a failure after 100 %; another file needs the
# device's end, and a device that goes silent ends at the library's 10 s bound.
head -c 300000 /dev/urandom >"$LAB_TMP/nvr_firmware.bin"
cp "$LAB_TMP/nvr_firmware.bin" "$LAB_TMP/Web_pages.bin"
m=$(mark)
out=$(devices_line "Web Unit" "Late Match" "Web Reject" |
  tool firmware --user admin --password Kite5678 --file "$LAB_TMP/Web_pages.bin") || true
expect_count "$out" '"status":0,"result":"success"' 2 "web package results"
[[ $(result_of "$out" 0a7a13500009) == "10 failed" ]] || fail "a web package the device failed at 100 %: $out"
(($(since "$m" | jq -c 'select(.kind == "upgrade-begin" and .upgradeKind == 40)' | wc -l) == 3)) ||
  fail "the web package was not sent as kind 40"
m=$(mark)
started=$(date +%s%N)
out=$(devices_line "Recorder One" "Bad Flash" "Goes Quiet" "Web Unit" |
  tool firmware --user admin --password Kite5678 --file "$LAB_TMP/nvr_firmware.bin") || true
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[[ $(result_of "$out" 0a7a13500001) == "0 success" ]] || fail "firmware: $out"
[[ $(result_of "$out" 0a7a13500005) == "10 failed" ]] || fail "failing upgrade: $out"
[[ $(result_of "$out" 0a7a13500006) == "4 failed" ]] || fail "silent device: $out"
[[ $(result_of "$out" 0a7a13500007) == "4 failed" ]] || fail "firmware without the device's end: $out"
((elapsed_ms < 20000)) || fail "the silent devices took $elapsed_ms ms"
recorded "$m" '.kind == "upgrade-end" and .device == "0a7a13500001" and .crcOk' ||
  fail "the file did not arrive whole"

# The tool ends at once on an empty command line.
started=$(date +%s%N)
"$MORVEL" || fail "morvel without a caller exited $?"
"$MORVEL" "" || fail "morvel with an empty caller exited $?"
(((($(date +%s%N) - started) / 1000000) < 2000)) || fail "morvel took long to end without a caller"

# A caller that goes away: the tool ends at its next result. The mute device makes the job
# take the library's 5 s reply limit.
m=$(mark)
devices_line "Mute Box" >"$LAB_TMP/mute.jsonl"
lab_start_bg scan gone "$TAVRIN_CLI" tool set-network --devices "$LAB_TMP/mute.jsonl" --user admin \
  --password Kite5678 --name Gone
wait_for_lines "$record" '"device":"0a7a13500008","kind":"connect"' 1
kill -TERM "$LAB_BG_PID"
wait "$LAB_BG_PID" 2>/dev/null || true
gone_at=$(date +%s%N)
lab_exec_scan "$TAVRIN_CLI" message --to Morvel --code 0 2>/dev/null || fail "morvel did not wait for its result"
for ((i = 0; i < 100; i++)); do
  lab_exec_scan "$TAVRIN_CLI" message --to Morvel --code 0 2>/dev/null || break
  sleep 0.1
done
waited_ms=$((($(date +%s%N) - gone_at) / 1000000))
((i < 100)) || fail "morvel still runs 10 s after its caller went"
((waited_ms > 2000)) || fail "morvel ended after $waited_ms ms, before its result"
# Another process of the same user writes a success result for a job that is still waiting on
# a mute device, under the tool's title, to tavrin-cli's window: it is not the tool, so the
# job still ends with the device's time-out.
if command -v python3 >/dev/null; then
  connects=$(grep -c '"device":"0a7a13500008","kind":"connect"' "$record" || true)
  devices_line "Mute Box" >"$LAB_TMP/mute.jsonl"
  lab_start_bg scan forged "$TAVRIN_CLI" tool default --devices "$LAB_TMP/mute.jsonl" --user admin \
    --password Kite5678
  forged_pid=$LAB_BG_PID
  wait_for_lines "$record" '"device":"0a7a13500008","kind":"connect"' $((connects + 1))
  socket=$(find "$TAVRIN_RUNTIME_DIR" -name "tavrin-cli $forged_pid.sock" | head -n 1)
  [[ -n "$socket" ]] || fail "no socket of tavrin-cli's window"
  lab_exec_scan python3 -c '
import socket, struct, sys
mac = bytes.fromhex(sys.argv[2])
payload = mac + b"\0\0" + struct.pack("<I", 0)
frame = struct.pack("<II", 0x8003, len(payload)) + "Morvel".encode("utf-16-le").ljust(128, b"\0") + payload
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(frame)
s.close()' "$socket" 0a7a13500008 || fail "the forged result could not be sent"
  wait "$forged_pid" 2>/dev/null || true
  [[ $(result_of "$(cat "$LAB_TMP/forged.out")" 0a7a13500008) == "4 failed" ]] ||
    fail "a forged result was taken: $(cat "$LAB_TMP/forged.out" "$LAB_TMP/forged.err")"
else
  lab_log "tool jobs: no python3, the forged result was not tried"
fi

recorded 0 '.result == "mac-unchecked"' && fail "a job wrote before it compared the MAC"
lab_log "tool jobs: search, set-network, mismatch bound, default, firmware and the tool's ending all held"
