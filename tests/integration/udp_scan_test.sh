#!/usr/bin/env bash
# tavrin-cli scan against simulated devices: which addresses send which requests, which
# interfaces stay silent, how long a quiet pass lasts, the log file, a set command that
# moves a device and an apply that renames one.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
lab iface vpn-lab0 10.77.9.1/24 up
lab iface down0 10.77.8.1/24 down
lab addrs dev 10.77.0.10 3
record="$LAB_TMP/received.jsonl"
start_sim --generate 3 --generate-base 10.77.0.10 --generate-mask 255.255.255.0 --record "$record"

export TAVRIN_DATA_DIR="$LAB_TMP/data"
mkdir -p "$TAVRIN_DATA_DIR"

requests() {  # requests() SOURCE DESTINATION: how many such requests the devices received
  grep -cE "\"source\":\"$1:3566\",\"destination\":\"$2\",.*\"kind\":\"request\"" "$record" || true
}

# At Med speed a pass outlasts the 1.4 s resend delay: one directed and one limited
# broadcast from the lab address, nothing from the VPN or the down interface.
devices=$(lab_exec_scan "$TAVRIN_CLI" scan --speed med --json 2>"$LAB_TMP/scan.err")
expect_count "$devices" '"ipv4Address":"10\.77\.0\.1[0-2]"' 3 "devices found"
wait_for_lines "$record" '"kind":"request"' 2
(($(requests 10\\.77\\.0\\.1 10\\.77\\.0\\.255) == 1)) || fail "directed requests: $(cat "$record")"
(($(requests 10\\.77\\.0\\.1 255\\.255\\.255\\.255) == 1)) || fail "limited requests: $(cat "$record")"
! grep -qE '"source":"10\.77\.[89]\.1:' "$record" || fail "an excluded or down interface sent: $(cat "$record")"

# UDP deep scan: a second pass from the same address, with its own directed request.
: >"$record"
lab_exec_scan "$TAVRIN_CLI" scan --speed high --udp-deep --json >/dev/null 2>&1
wait_for_lines "$record" '"kind":"request"' 2
(($(requests 10\\.77\\.0\\.1 10\\.77\\.0\\.255) == 2)) || fail "deep scan requests: $(cat "$record")"

# The log: emptied at each scan, one line per delivered record while logging is on.
log="$TAVRIN_DATA_DIR/tavrin_u.txt"
echo "left from an earlier scan" >"$log"
lab_exec_scan "$TAVRIN_CLI" scan --speed high >/dev/null 2>&1
[[ ! -s "$log" ]] || fail "log not emptied: $(cat "$log")"
lab_exec_scan "$TAVRIN_CLI" scan --speed high --save-log >/dev/null 2>"$LAB_TMP/logged.err"
delivered=$(sed -nE 's/.* from ([0-9]+) records.*/\1/p' "$LAB_TMP/logged.err")
[[ -n "$delivered" ]] || fail "no summary: $(cat "$LAB_TMP/logged.err")"
(($(wc -l <"$log") == delivered)) || fail "$delivered records delivered, log has: $(cat "$log")"
expect_count "$(cat "$log")" '^udp_ip=10\.77\.0\.11_port=80_name=Cam-2$' "$(grep -c '10\.77\.0\.11_' "$log")" "log line form"

# A set command broadcast from the scanner's namespace moves the second device.
lab_exec_scan "$TAVRIN_CLI" set-command --mac 02:77:00:00:00:02 --flags 17 --model-code 107 \
  --ip 10.77.0.60 --send >"$LAB_TMP/send.out" 2>"$LAB_TMP/send.err" || fail "send: $(cat "$LAB_TMP/send.err")"
[[ ! -s "$LAB_TMP/send.out" ]] || fail "a sent command was also printed: $(cat "$LAB_TMP/send.out")"
wait_for_lines "$record" '"result":"applied"' 1
devices=$(lab_exec_scan "$TAVRIN_CLI" scan --speed high --json 2>/dev/null)
expect_count "$devices" '"mac":"027700000002".*"ipv4Address":"10\.77\.0\.60"' 1 "moved device"
expect_count "$devices" '"ipv4Address":"10\.77\.0\.11"' 0 "old address"

# tavrin-cli apply takes the scan's own lines and renames the third device, as a job.
grep '"mac":"027700000003"' <<<"$devices" | lab_exec_scan "$TAVRIN_CLI" apply --name Lobby-3 \
  >"$LAB_TMP/apply.out" 2>"$LAB_TMP/apply.err" || fail "apply: $(cat "$LAB_TMP/apply.out" "$LAB_TMP/apply.err")"
expect_count "$(cat "$LAB_TMP/apply.out")" '"mac":"027700000003".*"result":"applied"' 1 "apply result"
wait_for_lines "$record" '"name":"Lobby-3"' 1

# Ctrl-C ends a slow scan at once and still prints what was found.
lab_start_bg scan interrupted "$TAVRIN_CLI" scan --speed low --json
sleep 1
started=$(date +%s%N)
kill -INT "$LAB_BG_PID"
wait "$LAB_BG_PID" || fail "interrupted scan failed: $(cat "$LAB_TMP/interrupted.err")"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
((elapsed_ms < 3000)) || fail "interrupted scan took $elapsed_ms ms to end"
expect_count "$(cat "$LAB_TMP/interrupted.out")" '"ipv4Address":"10\.77\.0\.' 3 "devices of the interrupted scan"

stop_sim || fail "tavrin-devsim did not stop cleanly"

# With no device answering, a pass lasts three 0.4 s waits at High speed and about 10.4 s
# at Low; the program adds its start and release steps. Wide margins: the exact waits are
# checked with a fake clock in the unit tests.
for case in "high 1000 4000" "low 10000 14500"; do
  read -r speed low high <<<"$case"
  started=$(date +%s%N)
  lab_exec_scan "$TAVRIN_CLI" scan --speed "$speed" >/dev/null 2>&1
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  ((elapsed_ms >= low && elapsed_ms <= high)) || fail "a quiet $speed scan took $elapsed_ms ms"
done
lab_log "passed"
