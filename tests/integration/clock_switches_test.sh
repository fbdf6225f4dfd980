#!/usr/bin/env bash
# tavrin-cli time, osd and sddp against simulated devices: a camera gets /setclock with the
# local time without leading zeros, a recorder /getclock?cmd=set with the month from 0 and
# the area of TimeZoneIDTable.ini for the zone and locale region, an ONVIF device whose clock
# is hours off is set; the second of three devices failing stops the run and the third is
# never sent anything; the OSD switch sends one request per family device and counts every
# device; the SDDP switch sends its flag to each camera model.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
export TAVRIN_DATA_DIR="$LAB_TMP/data/"
mkdir -m 700 "$TAVRIN_DATA_DIR"
command -v jq >/dev/null || skip "needs jq"
printf '[Init]\r\ntz_1.00_DE=3\r\ntz_1.00_default=5\r\ntz_-3.50_default=7\r\n' >"$TAVRIN_DATA_DIR/TimeZoneIDTable.ini"

lab addrs dev 10.77.0.50 6
account='"credentials":{"user":"admin","password":"Kite5678"}'
cat >"$LAB_TMP/devices.json" <<JSON
{"devices":[
 {"name":"Cam","mac":"0a:7a:50:00:00:50","ipv4Address":"10.77.0.50","modelCode":"100","http":{"rawPorts":[80],$account}},
 {"name":"Rec","mac":"0a:7a:50:00:00:51","ipv4Address":"10.77.0.51","modelCode":"55","http":{"rawPorts":[80],$account}},
 {"name":"Fam1","mac":"0a:7a:50:00:00:52","ipv4Address":"10.77.0.52","modelCode":"9986",
  "http":{"rawPorts":[80],$account,"onvif":{$account,"clockOffsetSeconds":10800}}},
 {"name":"Fam2","mac":"0a:7a:50:00:00:53","ipv4Address":"10.77.0.53","modelCode":"9986","http":{"rawPorts":[80],$account}},
 {"name":"Bad","mac":"0a:7a:50:00:00:54","ipv4Address":"10.77.0.54","modelCode":"100",
  "http":{"rawPorts":[80],$account,"clock":{"reply":"error500"}}},
 {"name":"Cam2","mac":"0a:7a:50:00:00:55","ipv4Address":"10.77.0.55","modelCode":"100","http":{"rawPorts":[80],$account}}
]}
JSON
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"
lab_exec_scan "$TAVRIN_CLI" scan --json >"$LAB_TMP/all.jsonl" || fail "scan failed"
pick() { # LAST-NUMBERS... in that order
  for n in "$@"; do grep -E "\"ipv4Address\":\"10\\.77\\.0\\.$n\"" "$LAB_TMP/all.jsonl" || fail "10.77.0.$n was not found"; done
}
cli() { # NAME DEVICE-NUMBERS -- ARGS...: runs tavrin-cli; the exit status in $status
  local name=$1
  shift
  local numbers=()
  while [[ $1 != -- ]]; do numbers+=("$1"); shift; done
  shift
  pick "${numbers[@]}" >"$LAB_TMP/$name.jsonl"
  status=0
  lab_exec_scan "$@" --devices "$LAB_TMP/$name.jsonl" --password Kite5678 >"$LAB_TMP/$name.out" 2>"$LAB_TMP/$name.err" ||
    status=$?
}
results() { jq -r '"\(.address) \(.result)"' "$LAB_TMP/$1.out" | tr '\n' ';'; }
field() { # REQUEST ADDRESS KEYS: the recorded values of the last such request
  jq -r --arg r "$1" --arg local "$2:80" "select(.request == \$r and .local == \$local) | $3" "$record" | tail -n 1
}

# Time: a camera, a recorder and an ONVIF device three hours ahead, in UTC+01:00 with de_DE.
before=$(TZ='<+01>-1' date +%Y/%-m/%-d)
cli time 50 51 52 -- env TZ='<+01>-1' LC_ALL=de_DE.UTF-8 "$TAVRIN_CLI" time
after=$(TZ='<+01>-1' date +%Y/%-m/%-d)
((status == 0)) || fail "time failed ($status): $(cat "$LAB_TMP/time.out" "$LAB_TMP/time.err")"
[[ $(results time) == "10.77.0.50 success;10.77.0.51 success;10.77.0.52 success;" ]] || fail "time: $(results time)"
camera_time=$(field setclock 10.77.0.50 '.time')
camera_date=$(field setclock 10.77.0.50 '.date')
[[ $camera_time =~ ^([1-9]?[0-9]):([1-9]?[0-9]):([1-9]?[0-9])$ ]] || fail "camera time $camera_time"
[[ $camera_date == "$before" || $camera_date == "$after" ]] || fail "camera date $camera_date, local $before"
month_from_zero() { awk -F/ '{printf "%d/%d/%d", $1, $2 - 1, $3}' <<<"$1"; }
recorder=$(field getclock-set 10.77.0.51 '"\(.cmd) \(.time) \(.date) \(.area)"')
[[ $recorder =~ ^set\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ ([0-9/]+)\ 3$ ]] || fail "recorder: $recorder"
[[ ${BASH_REMATCH[1]} == "$(month_from_zero "$before")" || ${BASH_REMATCH[1]} == "$(month_from_zero "$after")" ]] ||
  fail "recorder date ${BASH_REMATCH[1]}, local $before"
offset=$(jq -r 'select(.local == "10.77.0.52:80" and .result == "clock-set") | .clockOffsetSeconds' "$record" | tail -n 1)
[[ -n $offset ]] && ((offset > -10 && offset < 10)) || fail "the ONVIF device's clock is ${offset:-not set} s off"

# The area by region and offset: no key for FR gives the default; UTC-03:30 uses -3.50.
cli time-fr 51 -- env TZ='<+01>-1' LC_ALL=fr_FR.UTF-8 "$TAVRIN_CLI" time
[[ $status == 0 && $(field getclock-set 10.77.0.51 .area) == 5 ]] || fail "fr_FR: area $(field getclock-set 10.77.0.51 .area)"
cli time-br 51 -- env TZ='<-0330>3:30' LC_ALL=pt_BR.UTF-8 "$TAVRIN_CLI" time
[[ $status == 0 && $(field getclock-set 10.77.0.51 .area) == 7 ]] || fail "UTC-03:30: area $(field getclock-set 10.77.0.51 .area)"

# The second of three failing stops the run: the third device gets nothing.
cli time-stop 50 54 55 -- "$TAVRIN_CLI" time
((status == 1)) || fail "a failed device gave exit status $status"
[[ $(results time-stop) == "10.77.0.50 success;10.77.0.54 failed;10.77.0.55 failed;" ]] || fail "stop: $(results time-stop)"
jq -e 'select(.address == "10.77.0.55") | .reason | test("Stopped")' "$LAB_TMP/time-stop.out" >/dev/null ||
  fail "the third device's reason: $(cat "$LAB_TMP/time-stop.out")"
[[ -z $(field setclock 10.77.0.55 .time) ]] || fail "the device after the failure was sent its time"

# OSD: two family devices and a camera: two requests, three devices counted; hide sends 0s.
for value in hide show; do
  before_osd=$(grep -c '"request":"textoverlay"' "$record" || true)
  cli "osd-$value" 52 50 53 -- "$TAVRIN_CLI" osd "--$value"
  ((status == 0)) || fail "osd --$value: $(cat "$LAB_TMP/osd-$value.out" "$LAB_TMP/osd-$value.err")"
  [[ $(jq -s length "$LAB_TMP/osd-$value.out") == 3 ]] || fail "osd --$value counted $(jq -s length "$LAB_TMP/osd-$value.out")"
  grep -q '^2 of 3 devices succeeded, 1 skipped, 0 failed$' "$LAB_TMP/osd-$value.err" ||
    fail "osd --$value: $(cat "$LAB_TMP/osd-$value.err")"
  [[ $(($(grep -c '"request":"textoverlay"' "$record") - before_osd)) == 2 ]] || fail "osd --$value: not two requests"
  expected=$([[ $value == hide ]] && echo "0 0 0 0" || echo "0 1 1 1")
  for address in 10.77.0.52 10.77.0.53; do
    [[ $(field textoverlay "$address" '"\(.channel) \(.title) \(.time) \(.date)"') == "$expected" ]] ||
      fail "osd --$value on $address: $(field textoverlay "$address" '"\(.channel) \(.title) \(.time) \(.date)"')"
  done
done

# SDDP disable: flag 0 to each camera model, every device counted.
cli sddp 50 51 52 -- "$TAVRIN_CLI" sddp --disable
((status == 0)) || fail "sddp: $(cat "$LAB_TMP/sddp.out" "$LAB_TMP/sddp.err")"
[[ $(results sddp) == "10.77.0.50 success;10.77.0.51 success;10.77.0.52 skipped;" ]] || fail "sddp: $(results sddp)"
[[ $(field sddp_apply 10.77.0.50 .flag) == 0 ]] || fail "apply.cgi flag: $(field sddp_apply 10.77.0.50 .flag)"
[[ $(field sddpsetting 10.77.0.51 .flag) == 0 ]] || fail "sddpsetting flag: $(field sddpsetting 10.77.0.51 .flag)"
[[ -z $(jq -r 'select(.feature == "sddp" and .local == "10.77.0.52:80") | .flag' "$record") ]] ||
  fail "the family device got an SDDP request"
lab_log "time, OSD and SDDP jobs as expected"
