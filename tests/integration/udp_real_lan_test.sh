#!/usr/bin/env bash
# tavrin-cli scan on a LAN as real sites have it: a burst of junk after the good replies,
# container and virtual-machine interfaces beside the LAN, a device that answers only by
# broadcast and misses the first request, an IPv6 device, forged replies (a loopback address,
# another host claiming a device's MAC), names that would break a CSV file, PPPoE secrets,
# and a flood of forged devices that must not hold the scan.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
scan() {  # scan ARGS...: the scan's standard output; its standard error in $LAB_TMP/scan.err
  lab_exec_scan "$TAVRIN_CLI" scan "$@" 2>"$LAB_TMP/scan.err" || fail "scan $* failed: $(cat "$LAB_TMP/scan.err")"
}

# Fifty devices, then 2,000 junk datagrams per request: broken, oversized, and packed with
# 300 records each (some 200,000 records). Every good device is listed, with the local
# address and interface it was heard on.
lab addrs dev 10.77.0.10 50
start_sim --generate 50 --generate-base 10.77.0.10 --generate-mask 255.255.255.0 --junk-datagrams 2000
devices=$(scan --speed high --json)
expect_count "$devices" '"name":"Cam-[0-9]+".*"ipv4Address":"10\.77\.0\.[0-9]+".*"heardOn":\{"localAddress":"10\.77\.0\.1","interface":"lan0"\}' \
  50 "good devices among the junk"
grep -qE 'dropped by the kernel' "$LAB_TMP/scan.err" || fail "no drop count in the summary: $(cat "$LAB_TMP/scan.err")"
stop_sim || fail "tavrin-devsim did not stop cleanly"

# Interfaces named like a container's and a virtual machine's bridge send nothing, unless
# named on purpose. Each is bridged into the lab, with a device host on its subnet that
# records whatever reaches it.
lab iface docker0 10.77.10.1/24 up
lab iface virbr0 10.77.11.1/24 up
lab add-dev dock 10.77.10.2/24
lab add-dev vm 10.77.11.2/24
start_sim --in dock --generate 1 --generate-base 10.77.10.2 --generate-mask 255.255.255.0 --record "$LAB_TMP/dock.jsonl"
start_sim --in vm --generate 1 --generate-base 10.77.11.2 --generate-mask 255.255.255.0 --record "$LAB_TMP/vm.jsonl"
expect_count "$(scan --speed high --json)" '"ipv4Address":"10\.77\.1[01]\.2"' 0 "devices behind docker0 and virbr0"
! grep -q '"kind":"request"' "$LAB_TMP/dock.jsonl" "$LAB_TMP/vm.jsonl" ||
  fail "docker0 or virbr0 sent: $(cat "$LAB_TMP/dock.jsonl" "$LAB_TMP/vm.jsonl")"
expect_count "$(scan --speed high --interface docker0 --json)" '"ipv4Address":"10\.77\.10\.2"' 1 "docker0 named"
wait_for_lines "$LAB_TMP/dock.jsonl" '"source":"10\.77\.10\.1:3566".*"kind":"request"' 1
for pid in "${LAB_PIDS[@]}"; do stop_sim "$pid" || true; done
LAB_PIDS=()
lab_exec_scan ip link del docker0
lab_exec_scan ip link del virbr0

# A device that answers only by broadcast and skips the first request: the group pass sends
# one request at High speed, so only the deep pass, listening on its adapter, can hear it.
cat >"$LAB_TMP/late.json" <<'JSON'
{"devices":[{"name":"Late","mac":"02:77:00:00:00:07","ipv4Address":"10.77.0.7",
             "scenario":{"replyTo":"broadcast","skipRequests":1}}]}
JSON
lab addrs dev 10.77.0.7 1
start_sim --config "$LAB_TMP/late.json"
expect_count "$(scan --speed high --json)" '"name":"Late"' 0 "late device without the deep pass"
expect_count "$(scan --speed high --udp-deep --json)" '"name":"Late"' 1 "late device, deep pass"
stop_sim || fail "tavrin-devsim did not stop cleanly"

# An IPv6 device, a forged loopback claim, another host claiming a device's MAC at its own
# address, a name made to break a CSV file, and a device with PPPoE secrets.
lab add-dev evil 10.77.0.66/24
cat >"$LAB_TMP/odd.json" <<'JSON'
{"devices":[
 {"name":"V6 Cam","mac":"02:77:00:00:00:16","ipv6Address":"fd77::16"},
 {"name":"Loop","mac":"02:77:00:00:00:17","ipv4Address":"127.0.0.2"},
 {"name":"Real","mac":"02:77:00:00:00:05","ipv4Address":"10.77.0.5"},
 {"name":"=SUM(1),\"q\"","mac":"02:77:00:00:00:08","ipv4Address":"10.77.0.8"},
 {"name":"Dsl","mac":"02:77:00:00:00:09","ipv4Address":"10.77.0.9","networkMode":"pppoe",
  "pppoeAccount":"dsl-4711","pppoePassword":"line-secret"}]}
JSON
cat >"$LAB_TMP/evil.json" <<'JSON'
{"devices":[{"name":"Real","mac":"02:77:00:00:00:05","ipv4Address":"10.77.0.66"}]}
JSON
lab addrs dev 10.77.0.5 1
lab addrs dev 10.77.0.8 2
start_sim --config "$LAB_TMP/odd.json"
start_sim --in evil --config "$LAB_TMP/evil.json"
devices=$(scan --speed high --json)
expect_count "$devices" '"name":"V6 Cam".*"ipVersion":1,"ipv6Address":"fd77::16","networkMode"' 1 "IPv6 device"
expect_count "$devices" '"ipv6Address"' 1 "ipv6Address only on the IPv6 record"
expect_count "$devices" '"ipVersion":1.*"ipv4Address"' 0 "ipv4Address on the IPv6 record"
expect_count "$devices" '"name":"Loop"' 0 "forged loopback address"
expect_count "$devices" '"mac":"027700000005"' 1 "the device two hosts claim"
expect_count "$devices" '"mac":"027700000005".*"addressConflict":\{"claimedAddress":"10\.77\.0\.(5|66)","sender":"10\.77\.0\.(5|66)"\}' \
  1 "the claim of the other host marked"
expect_count "$devices" 'pppoe|line-secret|dsl-4711' 0 "PPPoE secrets without --show-secrets"
expect_count "$(scan --speed high --json --show-secrets)" '"pppoeAccount":"dsl-4711","pppoePassword":"line-secret"' \
  1 "PPPoE secrets with --show-secrets"
table=$(scan --speed high)
expect_count "$table" '^#.*Model +Note$' 1 "the table's note column"
expect_count "$table" 'also claimed at 10\.77\.0\.(5|66) by a reply from 10\.77\.0\.(5|66)$' 1 "the note"
csv=$(scan --speed high --csv)
expect_count "$csv" "^[0-9]+,\"'=SUM\\(1\\),\"\"q\"\"\",10\\.77\\.0\\.8,255\\.255\\.255\\.0," 1 "the quoted, neutralised CSV cell"
expect_count "$csv" $',\r$' "$(grep -c . <<<"$csv")" "every CSV line keeps its form"
expect_count "$csv" 'line-secret|dsl-4711' 0 "PPPoE secrets in the CSV"
for pid in "${LAB_PIDS[@]}"; do stop_sim "$pid" || true; done
LAB_PIDS=()

# A flood of forged devices, each with a MAC of its own (600,000 records in 1.8 s after each
# request): Ctrl-C ends the scan within a second (its summary line says so; printing the list
# follows), and the list stays within its cap.
start_sim --generate 2 --generate-base 10.77.0.10 --generate-mask 255.255.255.0 --junk-datagrams 6000 \
  --pace-us 300 --junk-distinct-macs
lab_start_bg scan flood "$TAVRIN_CLI" scan --speed low --json
sleep 2
started=$(date +%s%N)
kill -INT "$LAB_BG_PID"
for ((i = 0; i < 500; i++)); do
  grep -q ', interrupted' "$LAB_TMP/flood.err" && break
  sleep 0.01
done
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
wait "$LAB_BG_PID" || fail "the flooded scan failed: $(cat "$LAB_TMP/flood.err")"
rows=$(grep -c . "$LAB_TMP/flood.out" || true)
lab_log "flood: Ctrl-C ended the scan in $elapsed_ms ms with $rows rows; $(tail -n 1 "$LAB_TMP/flood.err")"
((elapsed_ms < 1000)) || fail "Ctrl-C took $elapsed_ms ms under the flood"
((rows > 2 && rows <= 32768)) || fail "$rows rows after the flood"
stop_sim || true
lab_log "passed"
