#!/usr/bin/env bash
# How many of N simulated devices answering one request at once the scanner finds, how long
# delivery takes, and how many datagrams the kernel dropped for want of receive buffer.
# Runs in a lab of its own (root). The reference in each run is the simulated population:
# found/devices is the figure to watch (every device answers each request the scanner sends,
# so replies can outnumber devices), and each size's delivery time is also given relative to
# the first size.
#
#   bench/udp_scan_bench.sh BUILD_DIR [N...]       (default sizes: 1000 5000)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/udp_scan_bench.sh BUILD_DIR [N...]}
shift
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 5000)

export TAVRIN_CLI="$build/src/cli/tavrin-cli"
export TAVRIN_DEVSIM="$build/sim/tavrin-devsim"
export TAVRIN_LAB="$top/tools/lab"
# shellcheck source=../tests/integration/lab_fixture.sh
source "$top/tests/integration/lab_fixture.sh"
LAB_NAME="bench$$"

lab_start

rcvbuf_errors() {
  lab_exec_scan awk '/^Udp:/ { if (header) { print $6; exit } header = 1 }' /proc/net/snmp
}

row='%-8s %-8s %-9s %-7s %-14s %-12s %-12s %s\n'
printf "$row" devices replies received found found/devices delivery_ms ms_vs_first rcvbuf_drops
first_ms=
for n in "${sizes[@]}"; do
  start_sim --generate "$n" --generate-base 10.77.1.1
  before=$(rcvbuf_errors)
  lab_exec_scan "$TAVRIN_CLI" scan --speed high --json >"$LAB_TMP/found.jsonl" 2>"$LAB_TMP/scan.err"
  after=$(rcvbuf_errors)
  stop_sim || true
  sent=$(sed -nE 's/.*sent [0-9]+ datagrams with ([0-9]+) records.*/\1/p' "$SIM_ERR" | tail -n 1)
  found=$(wc -l <"$LAB_TMP/found.jsonl")
  received=$(sed -nE 's/.* from ([0-9]+) records.*/\1/p' "$LAB_TMP/scan.err")
  delivery_ms=$(sed -nE 's/.*delivered over ([0-9]+) ms.*/\1/p' "$LAB_TMP/scan.err")
  first_ms=${first_ms:-$delivery_ms}
  printf "$row" "$n" "${sent:-?}" "$received" "$found" \
    "$(awk -v f="$found" -v n="$n" 'BEGIN { printf "%.4f", f / n }')" \
    "$delivery_ms" "$(awk -v a="$delivery_ms" -v b="$first_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
    "$((after - before))"
done
