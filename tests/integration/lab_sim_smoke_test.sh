#!/usr/bin/env bash
# The lab and the simulator together: requests from the scanner's namespace reach the
# simulator by directed and limited broadcast, its replies come back through the bridge by
# multicast, and a set command from tavrin-cli changes what the next request shows.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start

# The simulator refuses the machine's own network before it opens a socket.
status=0
"$TAVRIN_DEVSIM" serve --generate 1 --duration 1 >"$LAB_TMP/outside.out" 2>"$LAB_TMP/outside.txt" || status=$?
((status == 3)) || fail "serve outside the lab exited $status, expected 3"
! grep -q ready "$LAB_TMP/outside.out" || fail "serve outside the lab got ready"

# Three devices in the lab subnet, each answering from its own address.
lab addrs dev 10.77.0.10 3
record="$LAB_TMP/received.jsonl"
start_sim --generate 3 --generate-base 10.77.0.10 --generate-mask 255.255.255.0 --record "$record"

replies=$(probe --to 10.77.0.255 --listen-seconds 1)
expect_count "$replies" '"record":' 3 "replies to the directed broadcast"
for n in 10 11 12; do
  expect_count "$replies" "^\{\"from\":\"10\.77\.0\.$n:4000\",\"destination\":\"224\.0\.0\.1\".*\"name\":\"Cam-$((n - 9))\"" 1 "reply of 10.77.0.$n"
done
expect_count "$replies" '"summary":\{"datagrams":3,"records":3,"dropped":0\}' 1 "probe summary"

replies=$(probe --to 255.255.255.255 --listen-seconds 1)
expect_count "$replies" '"record":' 3 "replies to the limited broadcast"

wait_for_lines "$record" '"kind":"request"' 2
received=$(cat "$record")
expect_count "$received" '"source":"10\.77\.0\.1:3566","destination":"10\.77\.0\.255","port":4000,"interface":"dev0","size":512,"kind":"request"' 1 "directed request"
expect_count "$received" '"destination":"255\.255\.255\.255".*"kind":"request"' 1 "limited-broadcast request"

# Rename and readdress the second device; the next request shows the new values.
"$TAVRIN_CLI" set-command --print --mac 02:77:00:00:00:02 --flags 17 --model-code 107 \
  --name "Büro 2" --ip 10.77.0.50 --http-port 8080 --mode dhcp >"$LAB_TMP/set.hex"
probe --to 255.255.255.255 --payload-hex "$LAB_TMP/set.hex" --listen-seconds 0.2 >/dev/null
wait_for_lines "$record" '"kind":"set"' 1
expect_count "$(cat "$record")" '"set":\{"mac":"027700000002","name":"Büro 2","nameEncoding":"utf8bom","ipv4Address":"10\.77\.0\.50","httpPort":8080,"networkMode":"ffff01ff"\},"result":"applied","device":"027700000002"' 1 "set command"

replies=$(probe --to 10.77.0.255 --listen-seconds 1)
expect_count "$replies" '"name":"Büro 2".*"ipv4Address":"10\.77\.0\.50".*"networkMode":"ffff0101","httpPort":8080' 1 "renamed device"
expect_count "$replies" '"record":' 3 "replies after the set command"

stop_sim || fail "tavrin-devsim did not stop cleanly"
grep -q 'received 4 (3 requests, 1 set commands)' "$SIM_ERR" || fail "simulator counts: $(cat "$SIM_ERR")"
lab_log "passed"
