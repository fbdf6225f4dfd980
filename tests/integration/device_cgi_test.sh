#!/usr/bin/env bash
# The simulator's device ports against real clients in the lab: firmware uploads by curl
# over HTTP and over TLS with any authentication (libcurl sends the body only after the
# 401, as the firmware dialog's HTTPS path does), the recorded SHA-256 equal to the file's;
# the reset with the AI device's port 8592, the device away for a while and its server page
# back afterwards; the socket client's CGIs answered in HTTP/1.0 with the phrases their
# callers look for; a ZEPH command post recorded byte for byte; and a certificate that a
# test swaps between two client runs.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v openssl >/dev/null || skip "needs openssl for the test certificate"
command -v jq >/dev/null || skip "needs jq"
command -v curl >/dev/null || skip "needs curl"

make_certificate() { # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" \
    -keyout "$LAB_TMP/key.new" -out "$LAB_TMP/cert.new" 2>>"$LAB_TMP/openssl.err" || fail "openssl req failed"
  mv "$LAB_TMP/key.new" "$LAB_TMP/key.pem"
  mv "$LAB_TMP/cert.new" "$LAB_TMP/cert.pem"
}
make_certificate first

cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[{"name":"Cam","ipv4Address":"10.77.0.2","http":{
  "rawPorts":[80,8592],"rawTlsPorts":[443],"certFile":"$LAB_TMP/cert.pem","keyFile":"$LAB_TMP/key.pem",
  "credentials":{"user":"admin","password":"Kite5678"},
  "defaults":{"awayMs":3000},"serverPage":{"softwareVersion":"10.0.3","ss":"1"}}}]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

# last FILTER: the newest record line that matches the jq filter.
last() {
  jq -c "select($1)" "$record" | tail -n 1
}
hex_of() {
  od -An -v -tx1 "$1" | tr -d ' \n'
}

# Firmware: 3 MiB of random bytes, over HTTP with Basic and over TLS with any method.
head -c $((3 * 1024 * 1024)) /dev/urandom >"$LAB_TMP/fw.bin"
sum=$(sha256sum "$LAB_TMP/fw.bin" | cut -d' ' -f1)
out=$(lab_exec_scan curl -s --max-time 20 -u admin:Kite5678 -F "file=@$LAB_TMP/fw.bin" \
  "http://10.77.0.2/upgrade.cgi?type=upfs") || fail "upload over http: curl failed"
[[ "$out" == "Update OK" ]] || fail "upload over http answered: $out"
line=$(last '.path == "/upgrade.cgi"')
[[ $(jq -r .fileSha256 <<<"$line") == "$sum" && $(jq -r .result <<<"$line") == updated ]] ||
  fail "upload over http recorded: $line"
[[ $(jq -r .upload <<<"$line") == camera && $(jq -r .user <<<"$line") == admin ]] || fail "upload kind or user: $line"

out=$(lab_exec_scan curl -sk --max-time 20 --anyauth -u admin:Kite5678 -H 'Expect:' -F "file=@$LAB_TMP/fw.bin" \
  "https://10.77.0.2/firm_up") || fail "upload over https: curl failed"
[[ "$out" == "Update OK" ]] || fail "upload over https answered: $out"
results=$(jq -r 'select(.path == "/firm_up") | "\(.scheme) \(.authorization) \(.result) \(.fileSha256 // "-")"' "$record")
[[ "$results" == "raw-tls none challenged -"$'\n'"raw-tls basic updated $sum" ]] ||
  fail "any authentication over TLS: expected a 401 first, then the upload: $results"

# Wrong credentials: the device reads the body, then refuses.
status=$(lab_exec_scan curl -s -o /dev/null -w '%{http_code}' --max-time 20 -u admin:wrong -F "file=@$LAB_TMP/fw.bin" \
  "http://10.77.0.2/maintenance?update=plugin") || true
[[ "$status" == 401 ]] || fail "upload with a wrong password: HTTP $status"
[[ $(jq -r .result <<<"$(last '.upload == "ai"')") == bad-credentials ]] || fail "wrong password not recorded"

# Set as default, target type 3: the AI device's reset on 8592, the device away for 3 s,
# then its server page and the camera-part reset.
out=$(lab_exec_scan curl -s --max-time 5 -u admin:Kite5678 -A 'ActiveX(Ambrelix)' \
  "http://10.77.0.2:8592/system?default=1") || fail "reset on 8592 failed"
[[ "$out" == "System Reboot" ]] || fail "reset on 8592 answered: $out"
line=$(last '.request == "ai-reset"')
[[ $(jq -r .local <<<"$line") == 10.77.0.2:8592 && $(jq -r .userAgent <<<"$line") == 'ActiveX(Ambrelix)' ]] ||
  fail "reset on 8592 recorded: $line"
for url in http://10.77.0.2/server https://10.77.0.2/server; do
  status=0
  lab_exec_scan curl -sk --max-time 2 "$url" >/dev/null 2>&1 || status=$?
  ((status != 0)) || fail "the device answered $url while it was away"
done
[[ $(jq -r 'select(.result == "away") | .scheme' "$record" | sort | tr '\n' ' ') == "raw raw-tls " ]] ||
  fail "the refused probes were not recorded, before any handshake"
# wait_back: polls the server page until the rebooted device answers (at most 5 s).
wait_back() {
  page=""
  for ((i = 0; i < 50; i++)); do
    page=$(lab_exec_scan curl -s --max-time 2 http://10.77.0.2/server) && return 0
    sleep 0.1
  done
  fail "the device did not come back"
}
wait_back
[[ "$page" == $'Software Version=10.0.3\r\npa=0\r\nss=1\r' ]] || fail "server page after the reboot: $page"
out=$(lab_exec_scan curl -s --max-time 5 -u admin:Kite5678 "http://10.77.0.2/maintenance?default=0x004Fffff") ||
  fail "second stage failed"
[[ "$out" == "System Reboot" ]] || fail "second stage answered: $out"
wait_back

# The socket client: HTTP/1.0, the credentials in the query, the phrases its callers want.
out=$(lab_exec_scan "$TAVRIN_CLI" http-get \
  "http://10.77.0.2:80/cgi-bin/hardfactorydefault_cgi?user=admin&pwd=Kite5678" --timeout 8000) ||
  fail "hardfactorydefault failed"
grep -q '^HTTP/1.0 200 OK' <<<"$out" && grep -q rebooting <<<"$out" || fail "hardfactorydefault: $out"
wait_back
out=$(lab_exec_scan "$TAVRIN_CLI" http-get \
  "http://10.77.0.2/cgi-bin/textoverlay_cgi?action=set&channel=0&user=admin&pwd=bad&TitleValue=0&TimeValue=0&DateValue=0" \
  --timeout 8000) || fail "textoverlay failed"
grep -q '^HTTP/1.0 401' <<<"$out" && ! grep -q OK <<<"$out" || fail "textoverlay with a wrong password: $out"

# ZEPH: the command post as PostZephCommand builds it, recorded byte for byte.
printf '%s\r\n%s\r\n%s\r\n%s\r\n' '<?xml version="1.0" encoding="UTF-8" ?>' '<DVR Platform="Hi3520" >' \
  '<ClearLog/>' '</DVR>' >"$LAB_TMP/clear.xml"
out=$(lab_exec_scan curl -s -i --max-time 5 -X DVRPOST -u admin:Kite5678 -H 'Content-Type:text/xml' \
  --data-binary "@$LAB_TMP/clear.xml" http://10.77.0.2/dvr/cmd) || fail "DVRPOST failed"
grep -q '^HTTP/1.1 200 Ok' <<<"$out" || fail "DVRPOST answered: $out"
line=$(last '.feature == "zeph"')
[[ $(jq -r .bodyHex <<<"$line") == "$(hex_of "$LAB_TMP/clear.xml")" && $(jq -r .command <<<"$line") == ClearLog ]] ||
  fail "DVRPOST recorded: $line"

# A new certificate between two client runs: the next handshake shows it.
fingerprint() {
  lab_exec_scan openssl s_client -connect 10.77.0.2:443 </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256
}
before=$(fingerprint)
make_certificate second
after=$(fingerprint)
[[ -n "$before" && -n "$after" && "$before" != "$after" ]] || fail "the swapped certificate was not served: $before / $after"
[[ "$after" == "$(openssl x509 -noout -fingerprint -sha256 -in "$LAB_TMP/cert.pem")" ]] || fail "served $after"

stop_sim || fail "tavrin-devsim did not stop cleanly"
lab_log "passed"
