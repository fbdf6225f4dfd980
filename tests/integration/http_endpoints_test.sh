#!/usr/bin/env bash
# tavrin-cli http-get (the scanner's socket client) against the simulator's CGI
# endpoints: a Basic 401 challenge with and without credentials, a 301 it reports without
# following, a Digest challenge, a multipart reply, and hostile replies (one that never
# closes, slow and fast endless bodies, an oversized body) that must not hold a call
# past its time-out and the client's grace period.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
command -v jq >/dev/null || skip "needs jq"

cat >"$LAB_TMP/devices.json" <<'JSON'
{"devices":[{"name":"Cgi","ipv4Address":"10.77.0.2","http":{
  "port":80,"rawPort":8081,"credentials":{"user":"admin","password":"Kite5678"},"realm":"cam",
  "endpoints":[
    {"path":"/cgi-bin/basic.cgi","auth":"basic","body":"secret-page"},
    {"path":"/cgi-bin/digest.cgi","auth":"digest","body":"digest-page"},
    {"path":"/old.cgi","location":"http://10.77.0.2/new.cgi"},
    {"path":"/new.cgi","body":"moved here"},
    {"path":"/parts.cgi","multipart":["one","two"]},
    {"path":"/big.cgi","bodyBytes":2000000},
    {"path":"/open.cgi","body":"partial","contentLength":false,"neverClose":true},
    {"path":"/slow.cgi","endless":true,"pieceBytes":64,"pieceDelayMs":100},
    {"path":"/flood.cgi","endless":true},
    {"path":"/pieces.cgi","body":"0123456789abcdef","pieceBytes":7,"pieceDelayMs":50}
  ]}}]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

get() {
  lab_exec_scan "$TAVRIN_CLI" http-get "$@"
}

# Basic: challenged without credentials, answered with them, refused with wrong ones.
out=$(get http://10.77.0.2/cgi-bin/basic.cgi) || fail "challenge: exit $?"
grep -q '401 Unauthorized' <<<"$out" || fail "no 401: $out"
grep -qi 'WWW-Authenticate: Basic realm="cam"' <<<"$out" || fail "no Basic challenge: $out"
out=$(get http://10.77.0.2/cgi-bin/basic.cgi --user admin --password Kite5678) || fail "authorized GET failed"
grep -q '200 OK' <<<"$out" && grep -q 'secret-page' <<<"$out" || fail "authorized GET: $out"
out=$(get http://10.77.0.2/cgi-bin/basic.cgi --user admin --password wrong) || fail "wrong password: exit $?"
grep -q '401 Unauthorized' <<<"$out" || fail "wrong password was let in: $out"
results=$(jq -r 'select(.path == "/cgi-bin/basic.cgi") | "\(.authorization) \(.result) \(.status)"' "$record")
[[ "$results" == $'none challenged 401\nbasic answered 200\nbasic bad-credentials 401' ]] ||
  fail "recorded Basic exchanges: $results"

# 301: the socket client reports the redirect as it came.
out=$(get http://10.77.0.2/old.cgi) || fail "301: exit $?"
grep -q '301 Moved Permanently' <<<"$out" && grep -qi 'Location: http://10.77.0.2/new.cgi' <<<"$out" ||
  fail "301 reply: $out"

out=$(get http://10.77.0.2/parts.cgi) || fail "multipart: exit $?"
grep -q 'multipart/mixed; boundary=tavrin-sim-boundary' <<<"$out" && grep -q -- '--tavrin-sim-boundary--' <<<"$out" ||
  fail "multipart reply: $out"

# A reply in pieces with pauses still arrives whole.
out=$(get http://10.77.0.2:8081/pieces.cgi) || fail "pieces: exit $?"
grep -q '0123456789abcdef' <<<"$out" || fail "pieces reply: $out"

# Digest: the simulator's own check, driven by curl where it is installed.
if command -v curl >/dev/null; then
  code=$(lab_exec_scan curl -s -o /dev/null -w '%{http_code}' --max-time 5 http://10.77.0.2/cgi-bin/digest.cgi) || true
  [[ "$code" == 401 ]] || fail "digest without credentials: $code"
  body=$(lab_exec_scan curl -s --max-time 5 --digest -u admin:Kite5678 http://10.77.0.2/cgi-bin/digest.cgi) || true
  [[ "$body" == digest-page ]] || fail "digest with credentials: $body"
  jq -e 'select(.path == "/cgi-bin/digest.cgi" and .authorization == "digest" and .result == "answered")' "$record" \
    >/dev/null || fail "digest exchange not recorded as answered"
fi

# Hostile replies: each call ends within its time-out (2 s) plus the client's grace
# (7.5 s for a worker that will not finish), with a wide margin.
readonly LIMIT_MS=$((2000 + 7500 + 3000))
for path in :8081/open.cgi :8081/slow.cgi :8081/flood.cgi /big.cgi; do
  start=$(date +%s%N)
  get "http://10.77.0.2$path" --timeout 2000 >/dev/null 2>&1 || true
  elapsed=$((($(date +%s%N) - start) / 1000000))
  lab_log "$path returned after $elapsed ms"
  ((elapsed < LIMIT_MS)) || fail "$path held the call for $elapsed ms"
done
# The reply that never closes is cut by the time-out, not sooner.
start=$(date +%s%N)
out=$(get http://10.77.0.2:8081/open.cgi --timeout 2000) || true
elapsed=$((($(date +%s%N) - start) / 1000000))
((elapsed >= 1500)) || fail "open.cgi returned after only $elapsed ms"
grep -q partial <<<"$out" || fail "open.cgi: what came was not printed: $out"

! grep -q Kite5678 "$record" || fail "the record holds the password"
stop_sim || fail "tavrin-devsim did not stop cleanly"
lab_log "passed"
