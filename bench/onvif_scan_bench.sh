#!/usr/bin/env bash
# N simulated ONVIF devices of the maker, each answering after its own random delay (up to
# 500 ms, as such devices do): how many records each discovery path delivered, how many
# devices the list ends with, and when the scan ended. Runs in a lab of its own (root); the
# reference is the simulated population, so found/devices is the figure to watch.
#
#   bench/onvif_scan_bench.sh BUILD_DIR [N]       (default 500)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/onvif_scan_bench.sh BUILD_DIR [N]}
n=${2:-500}

export TAVRIN_CLI="$build/src/cli/tavrin-cli"
export TAVRIN_DEVSIM="$build/sim/tavrin-devsim"
export TAVRIN_LAB="$top/tools/lab"
# shellcheck source=../tests/integration/lab_fixture.sh
source "$top/tests/integration/lab_fixture.sh"
LAB_NAME="obench$$"

lab_start
# Every device address exists in the device namespace, so ARP answers; they share its MAC,
# which lies in the maker's range. The scanner's own subnet is widened to reach them.
lab mac dev 0a:7a:10:00:00:01
lab addrs dev 10.77.1.1 "$n"
lab_exec_scan ip addr add 10.77.3.254/22 dev lan0

cat >"$LAB_TMP/onvif.json" <<JSON
{ "generate": { "count": $n, "ipv4Base": "10.77.1.1", "subnetMask": "255.255.252.0",
                "macBase": "0a:7a:10:00:00:01", "namePattern": "Onvif-{n}",
                "template": { "onvif": { "answerDelayMaxMs": 500 } } } }
JSON
start_sim --config "$LAB_TMP/onvif.json" --random-start 7

started=$(date +%s%N)
lab_exec_scan "$TAVRIN_CLI" scan --onvif --no-udp --json >"$LAB_TMP/found.jsonl" 2>"$LAB_TMP/scan.err"
ended_ms=$((($(date +%s%N) - started) / 1000000))
stop_sim || true

found=$(grep -c '"sourceKind":3' "$LAB_TMP/found.jsonl" || true)
summary=$(grep '^scan:' "$LAB_TMP/scan.err")
onvif=$(sed -nE 's/.*onvif ([0-9]+),.*/\1/p' <<<"$summary")
wsd=$(sed -nE 's/.*wsd ([0-9]+)\).*/\1/p' <<<"$summary")
printf '%-8s %-8s %-13s %-14s %-13s %s\n' devices found found/devices onvif_records wsd_records scan_ended_ms
printf '%-8s %-8s %-13s %-14s %-13s %s\n' "$n" "$found" "$(awk -v f="$found" -v n="$n" 'BEGIN { printf "%.4f", f / n }')" \
  "$onvif" "$wsd" "$ended_ms"
