#!/usr/bin/env bash
# tavrin-cli's ONVIF client against device stacks as they are met on site: a device that
# refuses a replayed nonce, one that sends its faults with HTTP 200, one without
# GetNetworkProtocols, one that reports only some ports, one that asks for Basic
# authentication, one that redirects, and an HTTPS device whose key changes.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v openssl >/dev/null || skip "needs openssl for the test certificates"
command -v jq >/dev/null || skip "needs jq"

new_certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=10.77.0.8" \
    -keyout "$LAB_TMP/key.pem" -out "$LAB_TMP/cert.pem" 2>"$LAB_TMP/openssl.err" || fail "openssl req failed"
}
new_certificate

readonly CREDENTIALS='"credentials":{"user":"admin","password":"Kite5678"}'
lab addrs dev 10.77.0.3 6
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 {"name":"Strict","ipv4Address":"10.77.0.2","http":{"port":80,
  "onvif":{$CREDENTIALS,"rejectReplayedNonce":true,"protocols":{"http":8080,"https":0,"rtsp":0}}}},
 {"name":"Fault200","ipv4Address":"10.77.0.3","http":{"port":80,"onvif":{$CREDENTIALS,"faultStatus":200}}},
 {"name":"NoProtocols","ipv4Address":"10.77.0.4","http":{"port":80,
  "onvif":{$CREDENTIALS,"unsupported":["GetNetworkProtocols"]}}},
 {"name":"BasicOnly","ipv4Address":"10.77.0.5","http":{"rawPorts":[80],$CREDENTIALS,"onvif":{},
  "endpoints":[{"path":"/onvif/device_service","auth":"basic","body":"answered"}]}},
 {"name":"Mover","ipv4Address":"10.77.0.6","http":{"rawPorts":[80],"onvif":{},
  "endpoints":[{"path":"/onvif/device_service","status":302,"location":"http://10.77.0.7:8080/onvif/device_service"}]}},
 {"name":"Elsewhere","ipv4Address":"10.77.0.7","http":{"rawPorts":[8080],"onvif":{}}},
 {"name":"Rekeyed","ipv4Address":"10.77.0.8","http":{"rawTlsPorts":[8443],"onvif":{},
  "certFile":"$LAB_TMP/cert.pem","keyFile":"$LAB_TMP/key.pem"}}
]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"
export TAVRIN_DATA_DIR="$LAB_TMP/data"
cli() { lab_exec_scan "$TAVRIN_CLI" "$@"; }
echo -n Kite5678 >"$LAB_TMP/password"
echo -n wrong >"$LAB_TMP/wrong"

# Three runs back to back, each with its own token: the device that refuses replays takes all.
ports=$(cli onvif ports 10.77.0.2 --user admin --password-file "$LAB_TMP/password" 2>"$LAB_TMP/ports.err") ||
  fail "ports: $(cat "$LAB_TMP/ports.err")"
cli onvif set-time 10.77.0.2 --user admin --password-file "$LAB_TMP/password" >/dev/null 2>"$LAB_TMP/set.err" ||
  fail "set-time after ports: $(cat "$LAB_TMP/set.err")"
TAVRIN_PASSWORD=Kite5678 cli onvif ports 10.77.0.2 --user admin >/dev/null 2>&1 || fail "ports after set-time"
! grep -q '"result":"replayed-nonce"' "$record" || fail "a token was sent twice"
# Only HTTP was reported; the others are marked as not reported.
[[ "$ports" == '{"httpPort":8080,"httpsPort":null,"rtspPort":null}' ]] || fail "ports printed $ports"
grep -q 'did not report httpsPort, rtspPort' "$LAB_TMP/ports.err" || fail "no note on the ports: $(cat "$LAB_TMP/ports.err")"

# expect_failure TEXT COMMAND...: the command fails and says TEXT on standard error.
expect_failure() {
  local text=$1 status=0
  shift
  cli "$@" >"$LAB_TMP/out" 2>"$LAB_TMP/err" || status=$?
  ((status == 1)) || fail "$* exited $status: $(cat "$LAB_TMP/out" "$LAB_TMP/err")"
  grep -qF -- "$text" "$LAB_TMP/err" || fail "$* said: $(cat "$LAB_TMP/err")"
}
expect_failure "Authentication failed (HTTP 200, ter:NotAuthorized)" \
  onvif ports 10.77.0.3 --user admin --password-file "$LAB_TMP/wrong"
expect_failure "Authentication failed (HTTP 200, ter:NotAuthorized)" \
  onvif set-time 10.77.0.3 --user admin --password-file "$LAB_TMP/wrong"
expect_failure "The device does not support GetNetworkProtocols (HTTP 500, ter:ActionNotSupported)" \
  onvif ports 10.77.0.4 --user admin --password-file "$LAB_TMP/password"

# Basic is never offered: the device asking for it gets no Authorization header at all.
expect_failure "Authentication failed (HTTP 401)" onvif ports 10.77.0.5 --user admin --password-file "$LAB_TMP/password"
jq -e 'select(.local == "10.77.0.5:80")' "$record" >/dev/null || fail "the Basic device saw no request"
! jq -e 'select(.local == "10.77.0.5:80" and .authorization != "none")' "$record" >/dev/null ||
  fail "credentials went to the Basic device: $(jq -c 'select(.local == "10.77.0.5:80")' "$record")"

# A redirect is not followed: the token stays away from the host the reply names.
expect_failure "HTTP 302" onvif ports 10.77.0.6 --user admin --password-file "$LAB_TMP/password"
! jq -e 'select(.local == "10.77.0.7:8080")' "$record" >/dev/null || fail "the redirect was followed"

# HTTPS: the first contact pins the key; a new key is refused and reported until the pin is
# forgotten; with pinning switched off keys are not looked at.
cli onvif ports 10.77.0.8:8443 --https >/dev/null 2>"$LAB_TMP/https.err" || fail "https: $(cat "$LAB_TMP/https.err")"
grep -q '^10\.77\.0\.8/8443=sha256//' "$TAVRIN_DATA_DIR/softinfo.irt" || fail "no pin: $(cat "$TAVRIN_DATA_DIR/softinfo.irt")"
cli onvif ports 10.77.0.8:8443 --https >/dev/null 2>&1 || fail "https with the pinned key"
new_certificate
expect_failure "WARNING: 10.77.0.8:8443 showed another HTTPS key" onvif ports 10.77.0.8:8443 --https
grep -qF "HTTPS key is not the one it showed before" "$LAB_TMP/err" || fail "no key-changed reason: $(cat "$LAB_TMP/err")"
(($(grep -c WARNING "$LAB_TMP/err") == 1)) || fail "the warning was repeated: $(cat "$LAB_TMP/err")"
cli device-key forget 10.77.0.8:8443 || fail "device-key forget"
cli onvif ports 10.77.0.8:8443 --https >/dev/null 2>&1 || fail "https after forgetting the old key"
new_certificate
printf '[Init]\r\nPinDeviceKeys=0\r\n' >>"$TAVRIN_DATA_DIR/softinfo.irt"
cli onvif ports 10.77.0.8:8443 --https >/dev/null 2>&1 || fail "https with pinning switched off"

# Files the program made are the user's alone, and no secret reached the record.
[[ $(stat -c %a "$TAVRIN_DATA_DIR/softinfo.irt") == 600 ]] || fail "softinfo.irt is $(stat -c %a "$TAVRIN_DATA_DIR/softinfo.irt")"
! grep -q Kite5678 "$record" || fail "the record holds the password"
stop_sim || fail "tavrin-devsim did not stop cleanly"
lab_log "passed"
