#!/usr/bin/env bash
# tavrin-cli's ONVIF device-service client against the simulator: set-time follows the
# device's own clock (hours ahead, a year behind) so that the digest passes the device's
# skew check and the clock ends up at the scanner's time; ports reads GetNetworkProtocols
# over HTTP and HTTPS; a wrong password and a client that ignores the device clock are
# refused with a SOAP Fault.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v openssl >/dev/null || skip "needs openssl for the test certificate"
command -v jq >/dev/null || skip "needs jq"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=10.77.0.2" \
  -keyout "$LAB_TMP/key.pem" -out "$LAB_TMP/cert.pem" 2>"$LAB_TMP/openssl.err" || fail "openssl req failed"

readonly YEAR=$((365 * 86400))
onvif_device() { # NAME ADDRESS OFFSET EXTRA-ONVIF-JSON
  cat <<JSON
{"name":"$1","ipv4Address":"$2","http":{"port":80,"httpsPort":443,
 "certFile":"$LAB_TMP/cert.pem","keyFile":"$LAB_TMP/key.pem",
 "onvif":{"credentials":{"user":"admin","password":"Kite5678"},"clockOffsetSeconds":$3,
          "protocols":{"http":8080,"https":8443,"rtsp":8554}$4}}}
JSON
}
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 $(onvif_device Ahead 10.77.0.2 10800 ''),
 $(onvif_device Behind 10.77.0.3 -$YEAR ''),
 $(onvif_device Strict 10.77.0.4 10800 ',"dateTimeNeedsAuth":true')
]}
JSON
lab addrs dev 10.77.0.3 2
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

# clock_offset ADDRESS: the device clock's offset after its last accepted setting.
clock_offset() {
  jq -r --arg local "$1:80" 'select(.personality == "http" and .local == $local and .result == "clock-set")
                             | .clockOffsetSeconds' "$record" | tail -n 1
}

for address in 10.77.0.2 10.77.0.3; do
  out=$(lab_exec_scan "$TAVRIN_CLI" onvif set-time "$address" --user admin --password Kite5678) ||
    fail "set-time on $address failed: $out"$'\n'"$(cat "$record")"
  [[ "$out" == '{"failCount":0,"lastResult":0}' ]] || fail "set-time on $address printed $out"
  offset=$(clock_offset "$address")
  [[ -n "$offset" ]] || fail "$address recorded no clock setting"
  ((offset > -10 && offset < 10)) || fail "$address clock is $offset s off after set-time"
  # The Created time followed the device clock, not the scanner's.
  created=$(jq -r --arg local "$address:80" 'select(.local == $local and .operation == "SetSystemDateAndTime") | .created' "$record")
  device_time=$(jq -r --arg local "$address:80" 'select(.local == $local and .operation == "SetSystemDateAndTime") | .deviceTime' "$record")
  skew=$(($(date -d "$created" +%s) - $(date -d "$device_time" +%s)))
  ((skew > -10 && skew < 10)) || fail "$address: Created $created is far from the device clock $device_time"
done

# The setting holds: the next exchange sees a clock near the scanner's.
lab_exec_scan "$TAVRIN_CLI" onvif ports 10.77.0.3 --user admin --password Kite5678 >/dev/null ||
  fail "ports after set-time failed"
last_time=$(jq -r 'select(.local == "10.77.0.3:80" and .operation == "GetSystemDateAndTime") | .deviceTime' "$record" | tail -n 1)
drift=$(($(date -d "$last_time" +%s) - $(date +%s)))
((drift > -10 && drift < 10)) || fail "10.77.0.3 clock after set-time reads $last_time"

# GetNetworkProtocols, over HTTP and over HTTPS on a certificate made above.
expected='{"httpPort":8080,"httpsPort":8443,"rtspPort":8554}'
out=$(lab_exec_scan "$TAVRIN_CLI" onvif ports 10.77.0.2 --user admin --password Kite5678) || fail "ports failed: $out"
[[ "$out" == "$expected" ]] || fail "ports printed $out"
out=$(lab_exec_scan "$TAVRIN_CLI" onvif ports 10.77.0.2:443 --https --user admin --password Kite5678) ||
  fail "ports over https failed: $out"
[[ "$out" == "$expected" ]] || fail "ports over https printed $out"
jq -e 'select(.scheme == "https" and .operation == "GetNetworkProtocols" and .result == "answered")' "$record" >/dev/null ||
  fail "no answered GetNetworkProtocols over https recorded"

# A wrong password: the device answers a Fault and the command fails.
status=0
lab_exec_scan "$TAVRIN_CLI" onvif ports 10.77.0.2 --user admin --password wrong >/dev/null 2>&1 || status=$?
((status != 0)) || fail "ports with a wrong password succeeded"
jq -e 'select(.operation == "GetNetworkProtocols" and .result == "bad-digest" and .status == 400)' "$record" >/dev/null ||
  fail "the wrong digest was not recorded as refused"

# A device that shows its clock only to an authenticated request: the client signs with its
# own time, three hours from the device's, and the skew check refuses it.
status=0
lab_exec_scan "$TAVRIN_CLI" onvif set-time 10.77.0.4 --user admin --password Kite5678 >/dev/null 2>&1 || status=$?
((status != 0)) || fail "set-time outside the skew window succeeded"
jq -e 'select(.local == "10.77.0.4:80" and .operation == "SetSystemDateAndTime" and .result == "stale-created")' "$record" >/dev/null ||
  fail "the stale Created time was not refused"
[[ -z "$(clock_offset 10.77.0.4)" ]] || fail "10.77.0.4 took a setting it should have refused"

# The secret never reaches the record.
! grep -q Kite5678 "$record" || fail "the record holds the password"
stop_sim || fail "tavrin-devsim did not stop cleanly"
grep -q 'http received' "$SIM_ERR" || fail "simulator counts: $(cat "$SIM_ERR")"
lab_log "passed"
