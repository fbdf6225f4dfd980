#!/usr/bin/env bash
# tavrin-cli firmware against simulated devices: twelve cameras six at a time give one summary
# after the last, each device's recorded SHA-256 equal to the file's; a device whose "200 OK"
# comes in two pieces counts; a device that answers 500 and closes fails (exit status 1);
# a re-run of the failed device alone updates only it; with the HTTPS option the upload goes
# through libcurl over TLS; a recorder-family list goes through morvel.
# shellcheck source=lab_fixture.sh
source "$(dirname "$0")/lab_fixture.sh"

lab_start
# A data folder of its own: the device keys pinned at first contact and the account settings
# must come from this run alone.
export TAVRIN_DATA_DIR="$LAB_TMP/data/"
mkdir -m 700 "$TAVRIN_DATA_DIR"
command -v jq >/dev/null || skip "needs jq"
command -v openssl >/dev/null || skip "needs openssl for the test certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=fw" -keyout "$LAB_TMP/key.pem" \
  -out "$LAB_TMP/cert.pem" 2>"$LAB_TMP/openssl.err" || fail "openssl req failed"

MORVEL="$(dirname "$TAVRIN_CLI")/morvel"
[[ -x "$MORVEL" && -f "$(dirname "$TAVRIN_CLI")/libHarlanNetApi.so" ]] || fail "morvel and its library are not beside tavrin-cli"

lab addrs dev 10.77.0.10 16
devices="{\"name\":\"Recorder\",\"mac\":\"0a:7a:13:50:00:25\",\"ipv4Address\":\"10.77.0.25\",\"subnetMask\":\"255.255.255.0\",
  \"httpPort\":80,\"recorder\":{\"account\":{\"user\":\"admin\",\"password\":\"Kite5678\"},\"upgrade\":{\"stepMs\":50}}}"
for i in $(seq 10 24); do
  reply=answer
  ((i == 22)) && reply=split
  ((i == 23)) && reply=error500
  devices+="${devices:+,}{\"name\":\"Cam-$i\",\"mac\":\"0a:7a:20:00:00:$i\",\"ipv4Address\":\"10.77.0.$i\",
    \"modelCode\":\"100\",\"http\":{\"rawPorts\":[80],\"rawTlsPorts\":[443],
    \"certFile\":\"$LAB_TMP/cert.pem\",\"keyFile\":\"$LAB_TMP/key.pem\",
    \"credentials\":{\"user\":\"admin\",\"password\":\"Kite5678\"},\"firmware\":{\"reply\":\"$reply\"}}}"
done
echo "{\"devices\":[$devices]}" >"$LAB_TMP/devices.json"
record="$LAB_TMP/received.jsonl"
start_sim --config "$LAB_TMP/devices.json" --record "$record"

lab_exec_scan "$TAVRIN_CLI" scan --json >"$LAB_TMP/all.jsonl" || fail "scan failed"
jq -c 'select(.ipv4Address | test("^10\\.77\\.0\\.(1[0-9]|2[0-3])$"))' "$LAB_TMP/all.jsonl" >"$LAB_TMP/http.jsonl"
[[ $(wc -l <"$LAB_TMP/http.jsonl") == 14 ]] || fail "the scan found $(wc -l <"$LAB_TMP/http.jsonl") of 14 devices"

head -c $((8 * 1024 * 1024)) /dev/urandom >"$LAB_TMP/fw.bin"
sum=$(sha256sum "$LAB_TMP/fw.bin" | cut -d' ' -f1)

status=0
lab_exec_scan "$TAVRIN_CLI" firmware "$LAB_TMP/fw.bin" --devices "$LAB_TMP/http.jsonl" --password Kite5678 \
  >"$LAB_TMP/run1.out" 2>"$LAB_TMP/run1.err" || status=$?
((status == 1)) || fail "a failed device must give exit status 1, not $status"
[[ $(grep -c '"job":"firmware"' "$LAB_TMP/run1.out") == 14 ]] || fail "expected 14 result lines: $(cat "$LAB_TMP/run1.out")"
[[ $(grep -c '"result":"success"' "$LAB_TMP/run1.out") == 13 ]] || fail "13 devices must succeed: $(cat "$LAB_TMP/run1.out")"
grep -q '"address":"10.77.0.23","result":"failed"' "$LAB_TMP/run1.out" || fail "the 500 device did not fail"
grep -q '"address":"10.77.0.22","result":"success"' "$LAB_TMP/run1.out" || fail "the split reply did not count"
[[ $(grep -c 'devices succeeded' "$LAB_TMP/run1.err") == 1 ]] || fail "one summary per run"
grep -q '^13 of 14 devices succeeded, 1 failed$' "$LAB_TMP/run1.err" || fail "summary: $(tail -n 1 "$LAB_TMP/run1.err")"
grep -q 'FW Update\.\.\.' "$LAB_TMP/run1.err" || fail "no progress lines"
updated=$(jq -r "select(.upload == \"camera\" and .result == \"updated\" and .fileSha256 == \"$sum\") | .local" "$record" | sort -u)
[[ $(wc -l <<<"$updated") == 13 ]] || fail "recorded SHA-256 equal to the file's on $(wc -l <<<"$updated") devices"
tail_hex=$(printf '\r\n-----------------------------7db271142b04f2--\r\n' | od -An -v -tx1 | tr -d ' \n')
[[ $(jq -r 'select(.upload == "camera" and .result == "updated") | .tailHex' "$record" | sort -u) == "$tail_hex" ]] ||
  fail "the multipart tail differs"

# The Update Failed List's re-run with only the failed device: only it receives the file.
before=$(jq -c 'select(.upload == "camera")' "$record" | wc -l)
grep '"ipv4Address":"10.77.0.23"' "$LAB_TMP/http.jsonl" >"$LAB_TMP/again.jsonl"
lab_exec_scan "$TAVRIN_CLI" firmware "$LAB_TMP/fw.bin" --devices "$LAB_TMP/again.jsonl" --password Kite5678 \
  >"$LAB_TMP/run2.out" 2>"$LAB_TMP/run2.err" && fail "the 500 device succeeded on the re-run"
after=$(jq -c 'select(.upload == "camera")' "$record" | wc -l)
((after == before + 1)) || fail "the re-run sent $((after - before)) uploads, not 1"

# The HTTPS option: the device kind becomes 9983 and libcurl uploads over TLS.
grep '"ipv4Address":"10.77.0.24"' "$LAB_TMP/all.jsonl" >"$LAB_TMP/https.jsonl"
lab_exec_scan "$TAVRIN_CLI" firmware "$LAB_TMP/fw.bin" --devices "$LAB_TMP/https.jsonl" --password Kite5678 \
  --https-port 443 >"$LAB_TMP/run3.out" 2>"$LAB_TMP/run3.err" || fail "HTTPS upload failed: $(cat "$LAB_TMP/run3.out" "$LAB_TMP/run3.err")"
line=$(jq -c "select(.local == \"10.77.0.24:443\" and .result == \"updated\")" "$record" | tail -n 1)
[[ $(jq -r .scheme <<<"$line") == raw-tls && $(jq -r .fileSha256 <<<"$line") == "$sum" ]] ||
  fail "HTTPS upload recorded: $line"
# The recorder family: the job goes to morvel, whose report ends the device.
lab_exec_scan "$TAVRIN_CLI" tool search >"$LAB_TMP/found.jsonl" 2>"$LAB_TMP/search.err" || fail "tool search failed"
jq -c 'select(.name == "Recorder")' "$LAB_TMP/found.jsonl" >"$LAB_TMP/recorder.jsonl"
[[ $(wc -l <"$LAB_TMP/recorder.jsonl") == 1 ]] || fail "the recorder was not found: $(cat "$LAB_TMP/found.jsonl")"
head -c 300000 /dev/urandom >"$LAB_TMP/nvr_firmware.bin"
out=$(lab_exec_scan "$TAVRIN_CLI" firmware "$LAB_TMP/nvr_firmware.bin" --devices "$LAB_TMP/recorder.jsonl" \
  --password Kite5678 2>"$LAB_TMP/run4.err") || fail "recorder-family firmware failed: $out $(cat "$LAB_TMP/run4.err")"
grep -q '"job":"firmware".*"result":"success"' <<<"$out" || fail "recorder-family firmware: $out"
[[ $(jq -r 'select(.personality == "recorder" and .kind == "upgrade-done") | .result' "$record") == done ]] ||
  fail "the recorder's upgrade did not complete"
lab_log "firmware: 14 devices, re-run, HTTPS and the recorder family as expected"
