# shellcheck shell=bash
# Sourced by the integration tests: a lab of their own that is always torn down.
#
#   source "$(dirname "$0")/lab_fixture.sh"
#   lab_start                      # skips the test (exit 77) without root or namespaces
#   start_sim --generate 3 --record "$LAB_TMP/received.jsonl"
#   lab_exec_scan "$TAVRIN_CLI" scan ...
#
# Environment (set by tavrin_add_integration_test): TAVRIN_CLI, TAVRIN_DEVSIM, TAVRIN_LAB.
# Everything started through these helpers is stopped by its own process id on exit,
# then `tools/lab down` removes the lab whatever state it is in.
#
# Lab tests run side by side: each has namespaces named after the test and its process
# (tvl-udp-scan-4711-scan, ...), whose links and addresses no other lab sees, and a scratch,
# data and runtime folder of its own.
set -euo pipefail

: "${TAVRIN_LAB:?TAVRIN_LAB must name tools/lab}"
: "${TAVRIN_DEVSIM:?TAVRIN_DEVSIM must name tavrin-devsim}"
: "${TAVRIN_CLI:=}"

readonly LAB_SKIP=77
readonly LAB_READY_TENTHS=100   # start_sim waits at most 10 s for "ready"
readonly LAB_STOP_TENTHS=50     # stop_sim waits at most 5 s before KILL

readonly LAB_TEST_NAME_BYTES=16  # leaves room for "-" and a process id in tools/lab's 24

# udp_real_lan_test.sh -> udp-real-lan (a lab name may hold lower-case letters, digits and '-').
lab_test_name() {
  local name
  name=$(basename "$1" .sh)
  name=${name%_test}
  name=$(tr -c 'a-z0-9\n' - <<<"${name,,}")
  name=${name:0:LAB_TEST_NAME_BYTES}
  echo "${name%%-}"
}

LAB_NAME="$(lab_test_name "$0")-$$"
LAB_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-lab.XXXXXX")
# The programs keep settings, logs and pinned HTTPS keys in the user's data folder: each test
# gets its own, so no run sees what another left behind.
export TAVRIN_DATA_DIR="$LAB_TMP/data/"
# Window sockets and the single-instance lock live in the runtime folder: a shared one would
# let one test's programs answer another's.
export TAVRIN_RUNTIME_DIR="$LAB_TMP/run"
export XDG_RUNTIME_DIR="$TAVRIN_RUNTIME_DIR"
mkdir -m 0700 "$TAVRIN_RUNTIME_DIR"
LAB_PIDS=()
SIM_PID=
SIM_OUT=
SIM_ERR=
_lab_started=0

lab_log() {
  echo "[lab $LAB_NAME] $*" >&2
}

fail() {
  lab_log "FAIL: $*"
  exit 1
}

skip() {
  lab_log "skipped: $*"
  exit "$LAB_SKIP"
}

_lab_stop_pid() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < LAB_STOP_TENTHS; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

_lab_cleanup() {
  local status=$?
  trap - EXIT INT TERM
  local pid
  for pid in "${LAB_PIDS[@]}"; do
    _lab_stop_pid "$pid"
  done
  if ((_lab_started)); then
    "$TAVRIN_LAB" down "$LAB_NAME" || status=1
  fi
  if ((status != 0 && status != LAB_SKIP)); then
    local f
    for f in "$LAB_TMP"/*.err; do
      [[ -s "$f" ]] && { lab_log "$(basename "$f"):"; tail -n 20 "$f" >&2; }
    done
  fi
  rm -rf "$LAB_TMP"
  exit "$status"
}

trap _lab_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Builds the lab; skips the test where it cannot run.
lab_start() {
  ((EUID == 0)) || skip "needs root for network namespaces"
  command -v ip >/dev/null || skip "needs iproute2"
  local check="tvl-$LAB_NAME-check"
  if ! ip netns add "$check" 2>/dev/null; then
    skip "ip netns is not usable here"
  fi
  ip netns del "$check"
  _lab_started=1
  "$TAVRIN_LAB" up "$LAB_NAME" || fail "tools/lab up failed"
}

# tools/lab verbs for this lab: lab addrs dev 10.77.1.1 100, lab iface vpn-lab0 ..., etc.
lab() {
  local verb=$1
  shift
  "$TAVRIN_LAB" "$verb" "$LAB_NAME" "$@"
}

lab_exec() {
  local role=$1
  shift
  "$TAVRIN_LAB" exec "$LAB_NAME" "$role" -- "$@"
}

lab_exec_scan() {
  lab_exec scan "$@"
}

lab_exec_dev() {
  lab_exec dev "$@"
}

# Starts a background COMMAND in namespace ROLE; its id is in LAB_BG_PID and it is
# stopped on exit. Output goes to $LAB_TMP/NAME.out and NAME.err.
lab_start_bg() {
  local role=$1 name=$2
  shift 2
  # A plain command, not a function: tools/lab and ip netns exec replace themselves with
  # COMMAND, so $! is COMMAND's own process id.
  "$TAVRIN_LAB" exec "$LAB_NAME" "$role" -- "$@" >"$LAB_TMP/$name.out" 2>"$LAB_TMP/$name.err" &
  LAB_BG_PID=$!
  LAB_PIDS+=("$LAB_BG_PID")
}

# start_sim [--in ROLE] SERVE-ARGS...: tavrin-devsim serve in the device namespace (or
# ROLE), waiting until it says "ready". Sets SIM_PID, SIM_OUT and SIM_ERR.
start_sim() {
  local role=dev
  if [[ "${1:-}" == --in ]]; then
    role=$2
    shift 2
  fi
  local name="sim${#LAB_PIDS[@]}"
  lab_start_bg "$role" "$name" "$TAVRIN_DEVSIM" serve "$@"
  SIM_PID=$LAB_BG_PID
  SIM_OUT="$LAB_TMP/$name.out"
  SIM_ERR="$LAB_TMP/$name.err"
  for ((i = 0; i < LAB_READY_TENTHS; i++)); do
    grep -qx ready "$SIM_OUT" 2>/dev/null && return 0
    kill -0 "$SIM_PID" 2>/dev/null || fail "tavrin-devsim ended before it was ready: $(cat "$SIM_ERR")"
    sleep 0.1
  done
  fail "tavrin-devsim was not ready within $((LAB_READY_TENTHS / 10)) s"
}

# stop_sim [PID]: stops the simulator and returns its exit status (0 after SIGTERM).
stop_sim() {
  local pid=${1:-$SIM_PID} status=0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < LAB_STOP_TENTHS; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid" 2>/dev/null || true; }
  wait "$pid" || status=$?
  return "$status"
}

# probe PROBE-ARGS...: tavrin-devsim probe from the scanner's namespace.
probe() {
  lab_exec_scan "$TAVRIN_DEVSIM" probe "$@"
}

# wait_for_lines FILE PATTERN COUNT [TENTHS]: waits until FILE has COUNT lines matching
# the extended regular expression PATTERN (at most TENTHS tenths of a second, 50 by default).
wait_for_lines() {
  local file=$1 pattern=$2 count=$3 tenths=${4:-50}
  for ((i = 0; i < tenths; i++)); do
    (($(grep -cE -- "$pattern" "$file" 2>/dev/null || true) >= count)) && return 0
    sleep 0.1
  done
  fail "$file: fewer than $count lines match $pattern"
}

# expect_count TEXT PATTERN COUNT LABEL: TEXT has exactly COUNT lines matching PATTERN.
expect_count() {
  local text=$1 pattern=$2 count=$3 label=$4 got
  got=$(grep -cE -- "$pattern" <<<"$text" || true)
  ((got == count)) || fail "$label: expected $count lines matching $pattern, got $got"$'\n'"$text"
}
