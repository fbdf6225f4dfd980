#!/usr/bin/env bash
# What real LANs do, played by the simulator: a device that answers only by broadcast and
# misses the first request; a device that leaves (SIGUSR1) and takes its address with it
# while the scanner's neighbour cache keeps the entry; a host that owns an address and a
# TCP port without being a device; a burst of junk after the good replies; 10,000 devices
# answering one request; ONVIF answers lost with a set probability.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v jq >/dev/null || skip "needs jq"
command -v curl >/dev/null || skip "needs curl"

lab addrs dev 10.77.0.5 3
cat >"$LAB_TMP/devices.json" <<'JSON'
{"devices":[
 {"name":"Leaver","mac":"02:77:00:00:00:05","ipv4Address":"10.77.0.5","leavesOnSignal":true,
  "http":{"rawPorts":[80]}},
 {"name":"Stayer","mac":"02:77:00:00:00:06","ipv4Address":"10.77.0.6"},
 {"name":"Late","mac":"02:77:00:00:00:07","ipv4Address":"10.77.0.7",
  "scenario":{"replyTo":"broadcast","skipRequests":1}}]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

# The late device misses the first request and answers the second, by broadcast.
replies=$(probe --to 10.77.0.255 --listen-seconds 1)
expect_count "$replies" '"from":"10\.77\.0\.7:4000"' 0 "late device, first request"
expect_count "$replies" '"record":' 2 "first request"
replies=$(probe --to 10.77.0.255 --listen-seconds 1)
expect_count "$replies" '"from":"10\.77\.0\.7:4000","destination":"255\.255\.255\.255","record"' 1 "late device, second request"

# The leaver answers HTTP and ARP until the signal; afterwards neither, and its address is
# gone from the namespace. The scanner's neighbour cache still holds it.
lab_exec_scan curl -s --max-time 2 -o /dev/null http://10.77.0.5/server || fail "the leaver's port before it left"
lab_exec_scan ip neigh show 10.77.0.5 | grep -q lladdr || fail "no neighbour entry for the leaver"
kill -USR1 "$SIM_PID"
wait_for_lines "$record" '"event":"left"' 1
line=$(jq -c 'select(.event == "left")' "$record")
[[ $(jq -r '"\(.mac) \(.address) \(.addressRemoved)"' <<<"$line") == "027700000005 10.77.0.5 true" ]] ||
  fail "left: $line"
lab_exec dev ip -o addr show dev dev0 | grep -q ' 10\.77\.0\.5/' && fail "10.77.0.5 is still in the namespace"
replies=$(probe --to 10.77.0.255 --listen-seconds 1)
expect_count "$replies" '"from":"10\.77\.0\.5:4000"' 0 "the device that left"
expect_count "$replies" '"from":"10\.77\.0\.6:4000"' 1 "the device that stayed"
lab_exec_scan ip neigh show 10.77.0.5 | grep -q 10.77.0.5 || fail "the scanner's stale neighbour entry went away too soon"
status=0
lab_exec_scan curl -s --max-time 2 -o /dev/null http://10.77.0.5/server || status=$?
((status != 0)) || fail "the device that left still answers HTTP"
stop_sim || fail "tavrin-devsim did not stop cleanly"

# A lab host: ARP and a TCP port answer for 10.77.0.60, the SQ610 exchange does not.
lab add-dev host 10.77.0.60/24
echo '{"devices":[{"name":"Printer","ipv4Address":"10.77.0.60","sq610":false,"http":{"rawPorts":[80]}}]}' \
  >"$LAB_TMP/host.json"
start_sim --in host --config "$LAB_TMP/host.json" --record "$LAB_TMP/host.jsonl"
code=$(lab_exec_scan curl -s -o /dev/null -w '%{http_code}' --max-time 2 http://10.77.0.60/) || true
[[ "$code" == 404 ]] || fail "the host's TCP port: $code"
lab_exec_scan ip neigh show 10.77.0.60 | grep -q lladdr || fail "the host did not answer ARP"
replies=$(probe --to 10.77.0.255 --listen-seconds 1)
expect_count "$replies" '"record":' 0 "a host is no device"
wait_for_lines "$LAB_TMP/host.jsonl" '"kind":"request"' 1
stop_sim || fail "the host's simulator did not stop cleanly"

# Junk: 300 broken, oversized or packed datagrams after the two good replies.
start_sim --generate 2 --generate-base 10.77.0.5 --generate-mask 255.255.255.0 --junk-datagrams 300
replies=$(probe --to 10.77.0.255 --listen-seconds 2)
first_two=$(grep -m 2 '"record":' <<<"$replies" || true)
expect_count "$first_two" '"name":"Cam-[12]"' 2 "the good replies come first"
# 90 packed datagrams of 300 records each (indices 1, 4, 7... but not 19, 49...).
summary=$(tail -n 1 <<<"$replies")
records=$(jq -r .summary.records <<<"$summary")
((records > 2 + 80 * 300)) || fail "the junk burst: $summary"
stop_sim || fail "tavrin-devsim did not stop cleanly"
grep -q 'sent 2 datagrams with 2 records; 0 send errors, 0 replies over the queue limit; 300 junk datagrams' "$SIM_ERR" ||
  fail "junk counts: $(cat "$SIM_ERR")"

# 10,000 devices answering one request at once: the simulator sends every reply, and the
# scanner's side counts each one it received or the kernel dropped.
lab addrs dev 10.77.1.1 10000
start_sim --generate 10000
drops() {
  lab_exec_scan cat /proc/net/snmp | awk '/^Udp:/ && $2 ~ /^[0-9]+$/ {print $6}'
}
before=$(drops)
summary=$(probe --to 10.77.0.255 --listen-seconds 3 --summary-only)
dropped=$(($(drops) - before))
records=$(jq -r .summary.records <<<"$summary")
lab_log "10000 devices: $records records received, $dropped dropped by the receiving kernel"
# What the receiving side keeps depends on its own speed (a sanitizer build keeps less);
# what the simulator owes is that every reply arrives there.
((records + dropped == 10000)) || fail "10000 devices: $summary, $dropped dropped"
stop_sim || fail "tavrin-devsim did not stop cleanly"
grep -q 'sent 10000 datagrams with 10000 records; 0 send errors' "$SIM_ERR" || fail "sender: $(cat "$SIM_ERR")"

# ONVIF answers lost with probability 0.3, each on its own.
echo '{"generate":{"count":300,"template":{"onvif":{"answerDelayMaxMs":0}}}}' >"$LAB_TMP/onvif.json"
start_sim --config "$LAB_TMP/onvif.json" --record "$LAB_TMP/onvif.jsonl" --onvif-loss-probability 0.3 --random-start 5
probe_text='<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" xmlns:wsa5="http://www.w3.org/2005/08/addressing" xmlns:wsdd="http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01"><SOAP-ENV:Header><wsa5:MessageID>urn:uuid:lab-loss-1</wsa5:MessageID><wsa5:To>urn:docs-oasis-open-org:ws-dd:ns:discovery:2009:01</wsa5:To><wsa5:Action>http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/Probe</wsa5:Action></SOAP-ENV:Header><SOAP-ENV:Body><wsdd:Probe></wsdd:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>'
lab_exec_scan bash -c 'printf "%s" "$1" >/dev/udp/239.255.255.250/3702' _ "$probe_text" || fail "sending the probe"
wait_for_lines "$LAB_TMP/onvif.jsonl" '"kind":"probe"' 1
line=$(jq -c 'select(.kind == "probe")' "$LAB_TMP/onvif.jsonl")
answers=$(jq -r .answers <<<"$line")
lost=$(jq -r .lost <<<"$line")
((answers + lost == 300 && lost > 60 && lost < 120)) || fail "loss 0.3 of 300: $answers answered, $lost lost"
stop_sim || fail "tavrin-devsim did not stop cleanly"
grep -q "sent $answers answers; 0 send errors, 0 answers over the queue limit, $lost answers lost" "$SIM_ERR" || fail "onvif counts: $(cat "$SIM_ERR")"
lab_log "passed"
