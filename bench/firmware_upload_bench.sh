#!/usr/bin/env bash
# Firmware upload throughput: tavrin-cli firmware (our socket upload, six workers) against
# six simulated devices over a lab link shaped with tc, and in the same run the reference,
# six `curl -F` uploads at once to the same endpoints over the same link. Prints MB/s of both,
# their ratio (ours / curl; at least 0.9 is the aim), and the peak resident memory of our
# uploader for two file sizes (it must not grow with the file). Runs in a lab of its own (root).
#
#   bench/firmware_upload_bench.sh BUILD_DIR [MIB] [RATES]   (default 64 MiB; "100mbit 1gbit")
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/firmware_upload_bench.sh BUILD_DIR [MIB] [RATES]}
mib=${2:-64}
rates=${3:-100mbit 1gbit}

export TAVRIN_CLI="$build/src/cli/tavrin-cli"
export TAVRIN_DEVSIM="$build/sim/tavrin-devsim"
export TAVRIN_LAB="$top/tools/lab"
# shellcheck source=../tests/integration/lab_fixture.sh
source "$top/tests/integration/lab_fixture.sh"
LAB_NAME="fbench$$"

lab_start
# A data folder of its own: the device keys pinned at first contact and the account settings
# must come from this run alone.
export TAVRIN_DATA_DIR="$LAB_TMP/data/"
mkdir -m 700 "$TAVRIN_DATA_DIR"
command -v tc >/dev/null || skip "needs tc (iproute2)"
command -v curl >/dev/null || skip "needs curl"
[[ -x /usr/bin/time ]] || skip "needs /usr/bin/time"

lab addrs dev 10.77.0.10 6
devices=""
for i in 10 11 12 13 14 15; do
  devices+="${devices:+,}{\"name\":\"Cam-$i\",\"mac\":\"0a:7a:40:00:00:$i\",\"ipv4Address\":\"10.77.0.$i\",
    \"modelCode\":\"100\",\"http\":{\"rawPorts\":[80],\"credentials\":{\"user\":\"admin\",\"password\":\"Kite5678\"}}}"
done
echo "{\"devices\":[$devices]}" >"$LAB_TMP/devices.json"
start_sim --config "$LAB_TMP/devices.json"
lab_exec_scan "$TAVRIN_CLI" scan --json | grep -E '"ipv4Address":"10\.77\.0\.1[0-5]"' >"$LAB_TMP/six.jsonl" || true
[[ $(wc -l <"$LAB_TMP/six.jsonl") == 6 ]] || fail "the scan found $(wc -l <"$LAB_TMP/six.jsonl") of 6 devices"

small=$((mib / 4 > 0 ? mib / 4 : 1))
head -c $((mib * 1024 * 1024)) /dev/urandom >"$LAB_TMP/fw.bin"
head -c $((small * 1024 * 1024)) /dev/urandom >"$LAB_TMP/fw_small.bin"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ours FILE: milliseconds and peak RSS (KiB) of one tavrin-cli firmware run over the six.
ours() {
  local start end
  start=$(now_ms)
  lab_exec_scan /usr/bin/time -f '%M' -o "$LAB_TMP/rss" "$TAVRIN_CLI" firmware "$1" --devices "$LAB_TMP/six.jsonl" \
    --password Kite5678 >"$LAB_TMP/ours.out" 2>"$LAB_TMP/ours.err" || fail "our upload failed: $(cat "$LAB_TMP/ours.out")"
  end=$(now_ms)
  echo "$((end - start)) $(tail -n 1 "$LAB_TMP/rss")"
}

# reference FILE: milliseconds of six curl -F uploads at once.
reference() {
  local start end
  start=$(now_ms)
  lab_exec_scan bash -c '
    for i in 10 11 12 13 14 15; do
      curl -s -o /dev/null --fail -u admin:Kite5678 -F "file=@$1" "http://10.77.0.$i/upgrade.cgi?type=upfs" &
    done
    wait' _ "$1" || fail "curl upload failed"
  end=$(now_ms)
  echo "$((end - start))"
}

mbps() { awk -v bytes="$1" -v ms="$2" 'BEGIN { printf "%.1f", bytes / 1000000 / (ms / 1000) }'; }

bytes=$((6 * mib * 1024 * 1024))
printf '%-8s %-6s %-10s %-10s %-7s %-14s %s\n' link MiB ours_MB/s curl_MB/s ratio ours_peak_KiB "ours_peak_KiB(${small}MiB)"
for rate in $rates; do
  lab_exec_scan tc qdisc replace dev lan0 root tbf rate "$rate" burst 1mb latency 100ms ||
    fail "tc could not shape lan0 to $rate"
  read -r ours_ms ours_rss < <(ours "$LAB_TMP/fw.bin")
  ref_ms=$(reference "$LAB_TMP/fw.bin")
  read -r _ small_rss < <(ours "$LAB_TMP/fw_small.bin")
  ours_rate=$(mbps "$bytes" "$ours_ms")
  ref_rate=$(mbps "$bytes" "$ref_ms")
  printf '%-8s %-6s %-10s %-10s %-7s %-14s %s\n' "$rate" "$mib" "$ours_rate" "$ref_rate" \
    "$(awk -v a="$ours_rate" -v b="$ref_rate" 'BEGIN { printf "%.3f", a / b }')" "$ours_rss" "$small_rss"
done
