#!/usr/bin/env bash
# N simulated ONVIF devices of the maker, each answering after its own random delay (up to
# 500 ms, as such devices do), each answer lost with probability P (a busy or wireless LAN):
# how many devices the list ends with, how many records each discovery path delivered (the
# multicast probe's and the WS-Discovery search's), and when the scan ended, at High and Low
# speed. Runs in a lab of its own (root); the reference is the simulated population, so
# found/devices is the figure to watch.
#
#   bench/onvif_scan_bench.sh BUILD_DIR [N...]       (default 240 500)
#
# ONVIF_BENCH_LOSSES ("0 0.3") and ONVIF_BENCH_SPEEDS ("high low") choose the other axes;
# TAVRIN_BENCH_CLI names another tavrin-cli to measure (an older build, for a before figure).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/onvif_scan_bench.sh BUILD_DIR [N...]}
shift
sizes=("$@")
((${#sizes[@]})) || sizes=(240 500)
read -r -a losses <<<"${ONVIF_BENCH_LOSSES:-0 0.3}"
read -r -a speeds <<<"${ONVIF_BENCH_SPEEDS:-high low}"

export TAVRIN_CLI="${TAVRIN_BENCH_CLI:-$build/src/cli/tavrin-cli}"
export TAVRIN_DEVSIM="$build/sim/tavrin-devsim"
export TAVRIN_LAB="$top/tools/lab"
# shellcheck source=../tests/integration/lab_fixture.sh
source "$top/tests/integration/lab_fixture.sh"
LAB_NAME="obench$$"

lab_start
# Every device address exists in the device namespace, so ARP answers; they share its MAC,
# which lies in the maker's range. The scanner's own subnet is widened to a /22 that holds
# them, keeping one address: a second one would probe twice and hide the losses.
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)
lab mac dev 0a:7a:10:00:00:01
lab addrs dev 10.77.1.1 "$largest"
lab_exec_scan ip addr replace 10.77.0.1/22 dev lan0
lab_exec_scan ip addr del 10.77.0.1/24 dev lan0

row='%-8s %-6s %-6s %-6s %-13s %-14s %-12s %s\n'
printf "$row" devices loss speed found found/devices probe_records wsd_records scan_ended_ms
for n in "${sizes[@]}"; do
  cat >"$LAB_TMP/onvif.json" <<JSON
{ "generate": { "count": $n, "ipv4Base": "10.77.1.1", "subnetMask": "255.255.252.0",
                "macBase": "0a:7a:10:00:00:01", "namePattern": "Onvif-{n}",
                "template": { "onvif": { "answerDelayMaxMs": 500 } } } }
JSON
  for loss in "${losses[@]}"; do
    for speed in "${speeds[@]}"; do
      start_sim --config "$LAB_TMP/onvif.json" --random-start 7 --onvif-loss-probability "$loss"
      started=$(date +%s%N)
      lab_exec_scan "$TAVRIN_CLI" scan --onvif --no-udp --speed "$speed" --json \
        >"$LAB_TMP/found.jsonl" 2>"$LAB_TMP/scan.err"
      ended_ms=$((($(date +%s%N) - started) / 1000000))
      stop_sim || true
      found=$(grep -c '"sourceKind":3' "$LAB_TMP/found.jsonl" || true)
      summary=$(grep '^scan:' "$LAB_TMP/scan.err")
      onvif=$(sed -nE 's/.*onvif ([0-9]+),.*/\1/p' <<<"$summary")
      wsd=$(sed -nE 's/.*wsd ([0-9]+)\).*/\1/p' <<<"$summary")
      printf "$row" "$n" "$loss" "$speed" "$found" \
        "$(awk -v f="$found" -v n="$n" 'BEGIN { printf "%.4f", f / n }')" "$onvif" "$wsd" "$ended_ms"
    done
  done
done
