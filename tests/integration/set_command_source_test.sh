#!/usr/bin/env bash
# From which of the scanner's addresses a device's set command goes out. The command carries
# the device password and is a broadcast, so it goes out only where the scan heard the device;
# when that is unknown, from the interfaces a scan uses, never from a container's bridge.
# The scanner has a second card (lan1) and a container bridge (docker0) on the devices' switch,
# so whatever leaves any of them reaches the simulator's record.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
lab iface lan1 10.77.12.1/24 up
lab iface docker0 10.77.10.1/24 up
lab addrs dev 10.77.0.10 2
record="$LAB_TMP/received.jsonl"
start_sim --generate 2 --generate-base 10.77.0.10 --generate-mask 255.255.255.0 --record "$record"

sources() {  # sources NAME: the distinct local addresses the set commands naming the device NAME came from
  grep -E '"kind":"set"' "$record" | grep -E "\"name\":\"$1\"" |
    sed -nE 's/.*"source":"([0-9.]+):3566".*/\1/p' | sort -u | tr '\n' ' '
}

devices=$(lab_exec_scan "$TAVRIN_CLI" scan --speed high --json 2>"$LAB_TMP/scan.err") ||
  fail "scan: $(cat "$LAB_TMP/scan.err")"
first=$(grep -m 1 '"name":"Cam-1"' <<<"$devices") || fail "Cam-1 not found: $devices"
heard=$(sed -nE 's/.*"heardOn":\{"localAddress":"([0-9.]+)".*/\1/p' <<<"$first")
[[ "$heard" =~ ^10\.77\.(0|12)\.1$ ]] || fail "Cam-1 heard on '$heard': $first"
mac=$(sed -nE 's/.*"mac":"([0-9a-f]+)".*/\1/p' <<<"$first")

# set-command --send with the scan's line: only from the address the device was heard on.
lab_exec_scan "$TAVRIN_CLI" set-command --name Moved-1 --send <<<"$first" >/dev/null 2>"$LAB_TMP/send.err" ||
  fail "send: $(cat "$LAB_TMP/send.err")"
wait_for_lines "$record" '"kind":"set".*"name":"Moved-1"' 1
sleep 0.3
[[ "$(sources Moved-1)" == "$heard " ]] || fail "set-command went out from $(sources Moved-1)instead of $heard only"

# tavrin-cli apply (the window's Apply as a job) does the same with the second device.
second=$(grep -m 1 '"name":"Cam-2"' <<<"$devices") || fail "Cam-2 not found: $devices"
heard2=$(sed -nE 's/.*"heardOn":\{"localAddress":"([0-9.]+)".*/\1/p' <<<"$second")
lab_exec_scan "$TAVRIN_CLI" apply --name Lobby-2 <<<"$second" >"$LAB_TMP/apply.out" 2>&1 ||
  fail "apply: $(cat "$LAB_TMP/apply.out")"
wait_for_lines "$record" '"kind":"set".*"name":"Lobby-2"' 1
sleep 0.3
[[ "$(sources Lobby-2)" == "$heard2 " ]] || fail "apply went out from $(sources Lobby-2)instead of $heard2 only"

# A device given by its MAC alone was not heard: both cards send, the container bridge does not.
lab_exec_scan "$TAVRIN_CLI" set-command --mac "$mac" --flags 17 --model-code 107 --name Again-1 --send \
  >/dev/null 2>"$LAB_TMP/send.err" || fail "send by MAC: $(cat "$LAB_TMP/send.err")"
wait_for_lines "$record" '"kind":"set".*"name":"Again-1"' 2
sleep 0.3
[[ "$(sources Again-1)" == "10.77.0.1 10.77.12.1 " ]] || fail "set-command by MAC went out from $(sources Again-1)"
stop_sim || fail "tavrin-devsim did not stop cleanly"
lab_log "passed"
