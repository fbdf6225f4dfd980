#!/usr/bin/env bash
# The virtual display of `tools/lab gui` admits only holders of its cookie: the window on it
# runs as root, so a display anyone could reach would let anyone drive it. No lab is built.
set -euo pipefail
: "${TAVRIN_LAB:?TAVRIN_LAB must name tools/lab}"

for program in Xvfb xauth xdpyinfo; do
  command -v "$program" >/dev/null || { echo "skipped: needs $program" >&2; exit 77; }
done
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=../../tools/lab
source "$TAVRIN_LAB"
trap gui_stop_background EXIT
start_private_display

with_cookie() { XAUTHORITY=$PRIVATE_XAUTHORITY xdpyinfo -display "$PRIVATE_DISPLAY" >/dev/null 2>&1; }
for ((i = 0; i < 100; i++)); do
  with_cookie && break
  sleep 0.1
done
with_cookie || fail "the display does not take its own cookie"
if XAUTHORITY=/dev/null xdpyinfo -display "$PRIVATE_DISPLAY" >/dev/null 2>&1; then
  fail "a client without the cookie was let in"
fi
folder=$(dirname "$PRIVATE_XAUTHORITY")
[[ $(stat -c %a "$folder") == 700 ]] || fail "the cookie's folder is $(stat -c %a "$folder")"
[[ $(stat -c %a "$PRIVATE_XAUTHORITY") == 600 ]] || fail "the cookie file is $(stat -c %a "$PRIVATE_XAUTHORITY")"
gui_stop_background
[[ ! -e "$folder" ]] || fail "the cookie's folder was left behind"
echo "passed"
