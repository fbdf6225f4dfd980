#!/usr/bin/env bash
# The window's take-in of a burst of records (see window_take_in_bench.cpp). The window scans
# by itself when it opens, so the bench runs in a lab of its own (root), with no devices.
#
#   bench/window_take_in_bench.sh BUILD_DIR [N]     (default 5000)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/window_take_in_bench.sh BUILD_DIR [N]}
count=${2:-5000}

export TAVRIN_DEVSIM="$build/sim/tavrin-devsim"
export TAVRIN_LAB="$top/tools/lab"
# shellcheck source=../tests/integration/lab_fixture.sh
source "$top/tests/integration/lab_fixture.sh"
LAB_NAME="bench$$"

lab_start
lab_exec scan env QT_QPA_PLATFORM=offscreen "$build/bench/window_take_in_bench" "$count"
