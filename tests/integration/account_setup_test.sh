#!/usr/bin/env bash
# tavrin-cli account against simulated fresh devices: each password strength against devices
# that ask for complex (ss=1) and simple (ss=2) passwords, cameras before version 9 getting
# command B and later ones A, a recorder getting C posted with the built-in login, a device
# that has an account already ("Set Ever", nothing sent), an address where nothing answers
# ("No Response"), and a user name with a colon refused before anything is sent.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
export TAVRIN_DATA_DIR="$LAB_TMP/data/"
mkdir -m 700 "$TAVRIN_DATA_DIR"
command -v jq >/dev/null || skip "needs jq"

lab addrs dev 10.77.0.50 10
camera() { # last-part ss version
  printf '{"name":"Cam-%s","mac":"0a:7a:50:00:00:%s","ipv4Address":"10.77.0.%s","modelCode":"100",
    "http":{"rawPorts":[80],"serverPage":{"ss":"%s","softwareVersion":"%s"}}},' "$1" "$1" "$1" "$2" "$3"
}
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 $(camera 50 1 10.0.3) $(camera 51 2 8.2.1) $(camera 52 1 10.0.3) $(camera 53 2 10.0.3) $(camera 54 2 10.0.3)
 {"name":"Cam-55","mac":"0a:7a:50:00:00:55","ipv4Address":"10.77.0.55","modelCode":"100",
  "http":{"rawPorts":[80],"serverPage":{"pa":"1","ss":"2"}}},
 {"name":"Rec-56","mac":"0a:7a:50:00:00:56","ipv4Address":"10.77.0.56","modelCode":"300",
  "http":{"rawPorts":[80],"serverPage":{"softwareVersion":"","ss":"1"}}}
]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"
lab_exec_scan "$TAVRIN_CLI" scan --json >"$LAB_TMP/all.jsonl" || fail "scan failed"
pick() { grep -E "\"ipv4Address\":\"10\\.77\\.0\\.($1)\"" "$LAB_TMP/all.jsonl"; }
[[ $(pick '5[0-6]' | wc -l) == 7 ]] || fail "found $(pick '5[0-6]' | wc -l) of 7 devices"

# account LIST PASSWORD [OPTION...]: the devices of LIST ("50|51", in that order) given the
# account; prints the result lines (address result detail), one a line.
account() {
  local list=$1 password=$2
  shift 2
  local part
  : >"$LAB_TMP/list.jsonl"
  for part in ${list//|/ }; do pick "$part" >>"$LAB_TMP/list.jsonl"; done
  TAVRIN_NEW_PASSWORD="$password" lab_exec_scan "$TAVRIN_CLI" account --new-user installer \
    --devices "$LAB_TMP/list.jsonl" "$@" >"$LAB_TMP/account.out" 2>"$LAB_TMP/account.err"
  local status=$?
  jq -r '"\(.address) \(.result) \(.reason // "" | capture("\\((?<d>[^)]*)\\)$").d // "")"' "$LAB_TMP/account.out" |
    sed 's/ $//'
  return $status
}
sent_to() { jq -r "select(.local == \"10.77.0.$1:80\" and .feature == \"accounts\") | \"\(.request) \(.accountUser) \(.accountPassword)\"" "$record"; }

# Strength 3: both rules met; version 10.0.3 gets A, 8.2.1 gets B.
out=$(account '50|51' 'Abcd12#!') || fail "strength 3: $out $(cat "$LAB_TMP/account.err")"
[[ "$out" == $'10.77.0.50 success\n10.77.0.51 success' ]] || fail "strength 3: $out"
[[ $(sent_to 50) == "A installer Abcd12#!" ]] || fail "the 10.0.3 camera got: $(sent_to 50)"
[[ $(sent_to 51) == "B installer Abcd12#!" ]] || fail "the 8.2.1 camera got: $(sent_to 51)"

# Strength 2: refused by the complex rule (ss=1), taken by the simple one (ss=2).
status=0
out=$(account '52|53' abcd1234) || status=$?
[[ $status == 1 && "$out" == $'10.77.0.52 failed Set Failed\n10.77.0.53 success' ]] || fail "strength 2: $status $out"
[[ -z $(sent_to 52) && $(sent_to 53) == "A installer abcd1234" ]] || fail "strength 2 sent: $(sent_to 52) / $(sent_to 53)"

# Strength 0: refused before sending while complex passwords are on; without them the ss=1
# device takes it and the ss=2 device refuses it.
status=0
out=$(account '52|54' ab12) || status=$?
[[ $status == 2 ]] && grep -q "Invalid password" "$LAB_TMP/account.err" || fail "strength 0, complex: $status $out"
status=0
out=$(account '52|54' ab12 --no-complex) || status=$?
[[ $status == 1 && "$out" == $'10.77.0.52 success\n10.77.0.54 failed Set Failed' ]] || fail "strength 0: $status $out"
[[ $(sent_to 52) == "A installer ab12" && -z $(sent_to 54) ]] || fail "strength 0 sent: $(sent_to 52) / $(sent_to 54)"

# A device with an account (set above, or so from the start), an address where nothing
# answers, and a recorder with the built-in login: C posted with the access token.
pick 50 | jq -c '.ipv4Address = "10.77.0.59"' >>"$LAB_TMP/all.jsonl"
status=0
out=$(account '56|50|55|59' 'Abcd12#!') || status=$?
[[ $status == 1 && "$out" == $'10.77.0.56 success\n10.77.0.50 failed Set Ever\n10.77.0.55 failed Set Ever\n10.77.0.59 failed No Response' ]] ||
  fail "recorder, set ever, no response: $status $out"
[[ $(sent_to 50 | wc -l) == 1 && -z $(sent_to 55) ]] || fail "a device with an account was sent a command"
[[ $(sent_to 56) == "C-post  Abcd12#!" ]] || fail "the recorder got: $(sent_to 56)"
ua=$(jq -r 'select(.local == "10.77.0.56:80" and .request == "C-post") | "\(.authorization) \(.userAgent)"' "$record")
[[ $ua =~ ^basic\ [A-Za-z0-9]{64}$ ]] || fail "the recorder's login and user agent: $ua"

# A user name with a colon: nothing is sent.
before=$(wc -l <"$record")
status=0
pick 53 >"$LAB_TMP/list.jsonl"
TAVRIN_NEW_PASSWORD='Abcd12#!' lab_exec_scan "$TAVRIN_CLI" account --new-user 'ad:min' --devices "$LAB_TMP/list.jsonl" \
  >"$LAB_TMP/colon.out" 2>"$LAB_TMP/colon.err" || status=$?
[[ $status == 2 ]] && grep -q "Invalid user name" "$LAB_TMP/colon.err" || fail "a colon: $status $(cat "$LAB_TMP/colon.err")"
sleep 0.2
[[ $(wc -l <"$record") == "$before" ]] || fail "something was sent for a user name with a colon"
lab_log "first accounts as expected"
