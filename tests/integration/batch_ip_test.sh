#!/usr/bin/env bash
# tavrin-cli batch-ip against simulated devices: five UDP devices from 10.77.0.250 get .250 to
# .254 in list order and a sixth fails, with static sent as FF FF FF FF; an address a lab host
# holds (its own namespace, no device) is skipped and reported, and DHCP sends FF FF 01 FF;
# recorder-family devices without --auth stop the run with "Please CHECK the authentication"
# before anything is sent; a mixed list of tool and UDP devices is numbered by one counter,
# never gives two devices one address, and reaches its summary.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v jq >/dev/null || skip "needs jq"
MORVEL="$(dirname "$TAVRIN_CLI")/morvel"
[[ -x "$MORVEL" && -f "$(dirname "$TAVRIN_CLI")/libHarlanNetApi.so" ]] || fail "morvel and its library are not beside tavrin-cli"

camera() { # NAME MAC ADDRESS
  echo "{\"name\":\"$1\",\"mac\":\"$2\",\"ipv4Address\":\"$3\",\"modelCode\":\"63\"}"
}
recorder() { # NAME MAC ADDRESS
  echo "{\"name\":\"$1\",\"mac\":\"$2\",\"ipv4Address\":\"$3\",\"subnetMask\":\"255.255.255.0\",
  \"recorder\":{\"account\":{\"user\":\"admin\",\"password\":\"Kite5678\"}}}"
}
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 $(camera Cam-1 0a7a40000001 10.77.0.11), $(camera Cam-2 0a7a40000002 10.77.0.12),
 $(camera Cam-3 0a7a40000003 10.77.0.13), $(camera Cam-4 0a7a40000004 10.77.0.14),
 $(camera Cam-5 0a7a40000005 10.77.0.15), $(camera Cam-6 0a7a40000006 10.77.0.16),
 $(recorder Rec-1 0a7a13500001 10.77.0.21), $(recorder Rec-2 0a7a13500002 10.77.0.22)
]}
JSON
lab addrs dev 10.77.0.21 2
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

# The lab host: 10.77.0.252 in a namespace of its own, a web port, no device.
lab add-dev host 10.77.0.252/24
echo '{"devices":[{"ipv4Address":"10.77.0.252","sq610":false,"http":{"rawPorts":[80]}}]}' >"$LAB_TMP/host.json"
start_sim --in host --config "$LAB_TMP/host.json"

lab_exec_scan "$TAVRIN_CLI" scan --json >"$LAB_TMP/all.jsonl" || fail "scan failed"
lab_exec_scan "$TAVRIN_CLI" tool search >"$LAB_TMP/tools.jsonl" 2>"$LAB_TMP/search.err" ||
  fail "tool search: $(cat "$LAB_TMP/search.err")"
cams() { # cams N...: the scan lines of Cam-N, in this order
  local n
  for n in "$@"; do
    jq -c --arg name "Cam-$n" 'select(.name == $name)' "$LAB_TMP/all.jsonl"
  done
}
recs() {
  local n
  for n in "$@"; do
    jq -c --arg name "Rec-$n" 'select(.name == $name)' "$LAB_TMP/tools.jsonl"
  done
}
[[ $(cams 1 2 3 4 5 6 | wc -l) == 6 && $(recs 1 2 | wc -l) == 2 ]] ||
  fail "not every device was found: $(cat "$LAB_TMP/all.jsonl" "$LAB_TMP/tools.jsonl")"
mark() { wc -l <"$record"; }
since() { tail -n +"$(($1 + 1))" "$record"; }
# "MAC ADDRESS MODE" of the set commands after MARK, in the order they came, once COUNT came.
set_commands() {
  for _ in $(seq 1 20); do
    (($(since "$1" | grep -c '"kind":"set"') >= $2)) && break
    sleep 0.1
  done
  since "$1" | jq -r 'select(.kind == "set") | "\(.set.mac) \(.set.ipv4Address) \(.set.networkMode)"'
}
batch_ip() { # batch_ip NAME ARGS...: batch-ip in the scanner's namespace; output in NAME.out, NAME.err
  local name=$1
  shift
  lab_exec_scan "$TAVRIN_CLI" batch-ip --user admin --password Kite5678 --settle-seconds 0 "$@" \
    >"$LAB_TMP/$name.out" 2>"$LAB_TMP/$name.err"
}

# Five from .250 and a sixth: .250 to .254 in list order, the sixth on the failed list.
m=$(mark)
status=0
cams 3 1 2 5 4 6 | batch_ip six --ip 10.77.0.250 --mask 255.255.255.0 --no-in-use-check || status=$?
((status == 1)) || fail "six devices from .250: exit $status $(cat "$LAB_TMP/six.out" "$LAB_TMP/six.err")"
given=$(jq -r 'select(.mac) | "\(.mac) \(.result) \(.newAddress // "-")"' "$LAB_TMP/six.out" | tr '\n' ';')
[[ "$given" == "0a7a40000003 success 10.77.0.250;0a7a40000001 success 10.77.0.251;0a7a40000002 success 10.77.0.252;0a7a40000005 success 10.77.0.253;0a7a40000004 success 10.77.0.254;0a7a40000006 failed -;" ]] ||
  fail "six devices from .250: $given"
sets=$(set_commands "$m" 5 | tr '\n' ';')
[[ "$sets" == "0a7a40000003 10.77.0.250 ffffffff;0a7a40000001 10.77.0.251 ffffffff;0a7a40000002 10.77.0.252 ffffffff;0a7a40000005 10.77.0.253 ffffffff;0a7a40000004 10.77.0.254 ffffffff;" ]] ||
  fail "set commands of six devices: $sets"
jq -e 'select(.summary) | .summary.total == 6 and .summary.updated == 5 and .summary.failed == 1' "$LAB_TMP/six.out" >/dev/null ||
  fail "six devices' summary: $(tail -n 1 "$LAB_TMP/six.out")"

# The lab host's address is skipped and reported; DHCP.
m=$(mark)
cams 1 2 3 | batch_ip inuse --ip 10.77.0.251 --dhcp || fail "in use: $(cat "$LAB_TMP/inuse.out" "$LAB_TMP/inuse.err")"
sets=$(set_commands "$m" 3 | tr '\n' ';')
[[ "$sets" == "0a7a40000001 10.77.0.251 ffff01ff;0a7a40000002 10.77.0.253 ffff01ff;0a7a40000003 10.77.0.254 ffff01ff;" ]] ||
  fail "the held address was not skipped, or DHCP not sent: $sets"
jq -s -e 'any(.[]; .mac == "0a7a40000002" and .skipped == ["10.77.0.252"])' "$LAB_TMP/inuse.out" >/dev/null ||
  fail "the skipped address is not on its device's line: $(cat "$LAB_TMP/inuse.out")"
jq -e 'select(.summary) | .summary.skipped == ["10.77.0.252"] and .summary.failed == 0' "$LAB_TMP/inuse.out" >/dev/null ||
  fail "the summary does not list the skipped address: $(tail -n 1 "$LAB_TMP/inuse.out")"
grep -q 'In use, not given: 10.77.0.252' "$LAB_TMP/inuse.err" || fail "no skipped address in the summary text"

# Tool devices without the account: the run stops before anything is sent.
m=$(mark)
status=0
{ cams 1; recs 1; } | batch_ip noauth --ip 10.77.0.240 || status=$?
((status == 1)) && grep -qx 'Please CHECK the authentication' "$LAB_TMP/noauth.err" ||
  fail "without --auth: exit $status $(cat "$LAB_TMP/noauth.err")"
[[ -z "$(since "$m" | jq -c 'select(.kind == "set" or .kind == "set-config")')" ]] || fail "something was sent without --auth"

# Tool and UDP devices mixed: one counter, one address each, the summary.
m=$(mark)
{ cams 4; recs 1; cams 5; recs 2; } | batch_ip mixed --ip 10.77.0.240 --mask 255.255.255.0 --auth ||
  fail "mixed list: $(cat "$LAB_TMP/mixed.out" "$LAB_TMP/mixed.err")"
given=$(jq -r 'select(.mac) | "\(.mac) \(.result) \(.newAddress)"' "$LAB_TMP/mixed.out" | sort | tr '\n' ';')
[[ "$given" == "0a7a13500001 success 10.77.0.241;0a7a13500002 success 10.77.0.243;0a7a40000004 success 10.77.0.240;0a7a40000005 success 10.77.0.242;" ]] ||
  fail "mixed list: $given"
sets=$(set_commands "$m" 2 | tr '\n' ';')
[[ "$sets" == "0a7a40000004 10.77.0.240 ffffffff;0a7a40000005 10.77.0.242 ffffffff;" ]] || fail "mixed list's set commands: $sets"
recorders=$(since "$m" | jq -r 'select(.kind == "set-config" and .command == 22) | "\(.device) \(.ipv4Address)"' | sort | tr '\n' ';')
[[ "$recorders" == "0a7a13500001 10.77.0.241;0a7a13500002 10.77.0.243;" ]] || fail "mixed list's tool jobs: $recorders"
jq -e 'select(.summary) | .summary.total == 4 and .summary.failed == 0' "$LAB_TMP/mixed.out" >/dev/null ||
  fail "mixed list's summary: $(tail -n 1 "$LAB_TMP/mixed.out")"
lab_log "batch IP setting as expected"
