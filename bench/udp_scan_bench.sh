#!/usr/bin/env bash
# How many of N simulated devices answering one request at once the scanner finds, how many
# datagrams the kernel dropped for want of receive buffer, and how long delivery takes.
# Runs in a lab of its own (root). The reference in each run is the simulated population:
# found/devices is the figure to watch, and each size's delivery time is also given relative
# to the first size.
#
#   bench/udp_scan_bench.sh BUILD_DIR [N...]       (default sizes: 1000 2000 5000 10000)
#
# TAVRIN_BENCH_CLI names another tavrin-cli to measure (an older build, for a before figure);
# the simulator and the lab stay those of BUILD_DIR.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/udp_scan_bench.sh BUILD_DIR [N...]}
shift
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 2000 5000 10000)

export TAVRIN_CLI="${TAVRIN_BENCH_CLI:-$build/src/cli/tavrin-cli}"
export TAVRIN_DEVSIM="$build/sim/tavrin-devsim"
export TAVRIN_LAB="$top/tools/lab"
# shellcheck source=../tests/integration/lab_fixture.sh
source "$top/tests/integration/lab_fixture.sh"
LAB_NAME="bench$$"

lab_start
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)
# Every device answers from an address of its own, as on a site.
lab addrs dev 10.77.1.1 "$largest"

# The scanner namespace's count of datagrams its kernel dropped for want of receive buffer.
rcvbuf_errors() {
  lab_exec_scan awk '/^Udp:/ { if (header) { print $6; exit } header = 1 }' /proc/net/snmp
}

row='%-8s %-8s %-9s %-7s %-14s %-13s %-12s %-12s %s\n'
printf "$row" devices replies received found found/devices kernel_drops cli_drops delivery_ms ms_vs_first
first_ms=
for n in "${sizes[@]}"; do
  start_sim --generate "$n" --generate-base 10.77.1.1
  before=$(rcvbuf_errors)
  lab_exec_scan "$TAVRIN_CLI" scan --speed high --json >"$LAB_TMP/found.jsonl" 2>"$LAB_TMP/scan.err"
  after=$(rcvbuf_errors)
  stop_sim || true
  sent=$(sed -nE 's/.*sent [0-9]+ datagrams with ([0-9]+) records.*/\1/p' "$SIM_ERR" | tail -n 1)
  found=$(grep -c '"sourceKind":1' "$LAB_TMP/found.jsonl" || true)
  received=$(sed -nE 's/.* from ([0-9]+) records.*/\1/p' "$LAB_TMP/scan.err")
  delivery_ms=$(sed -nE 's/.*delivered over ([0-9]+) ms.*/\1/p' "$LAB_TMP/scan.err")
  # What the scanner itself counted (SO_RXQ_OVFL); older builds do not say.
  cli_drops=$(sed -nE 's/.*, ([0-9]+) dropped by the kernel.*/\1/p' "$LAB_TMP/scan.err")
  first_ms=${first_ms:-$delivery_ms}
  printf "$row" "$n" "${sent:-?}" "$received" "$found" \
    "$(awk -v f="$found" -v n="$n" 'BEGIN { printf "%.4f", f / n }')" \
    "$((after - before))" "${cli_drops:--}" "$delivery_ms" \
    "$(awk -v a="$delivery_ms" -v b="$first_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
