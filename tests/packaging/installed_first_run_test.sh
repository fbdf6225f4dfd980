#!/usr/bin/env bash
# The installed package's first run by an ordinary user (nobody: no root, no capabilities) in
# the lab: tavrin-cli scan finds the simulated cameras, and with --onvif the maker's ONVIF
# device, which it lists only when it found the MAC table in the installed program folder; the
# data folder under XDG_DATA_HOME is made private; a receive buffer the system refuses is said
# once. Then the installed scanner window runs offscreen as the same user: the first-start copy
# of the boot file happens, and window message 0x501 from the installed tavrin-cli closes it.
# The user's folders lie in the lab's scratch folder, so nothing is left behind.
# Environment: TAVRIN_PACKAGE_DIR besides the lab fixture's.
# shellcheck source=../integration/lab_fixture.sh
source "$TAVRIN_SOURCE_DIR/tests/integration/lab_fixture.sh"
: "${TAVRIN_PACKAGE_DIR:?TAVRIN_PACKAGE_DIR must hold the packages}"

readonly USER_NAME=nobody
readonly UDP_RECEIVE_BUFFER=16777216   # what the UDP scan asks for its listening sockets
readonly ONVIF_RECEIVE_BUFFER=1048576  # what the ONVIF probe asks for its sockets
readonly CLOSE_TENTHS=100         # the window has 10 s to start listening and to close

lab_start

# The packages unpacked where the user can read them; the fixture removes LAB_TMP at the end.
chmod 0755 "$LAB_TMP"
root="$LAB_TMP/root"
for deb in "$TAVRIN_PACKAGE_DIR"/tavrin_*.deb "$TAVRIN_PACKAGE_DIR"/tavrin-devsim_*.deb; do
  dpkg -x "$deb" "$root"
done
TAVRIN_CLI="$root/usr/bin/tavrin-cli"
TAVRIN_DEVSIM="$root/usr/bin/tavrin-devsim"
[[ -x "$TAVRIN_CLI" && -x "$TAVRIN_DEVSIM" ]] || fail "the packages hold no tavrin-cli or tavrin-devsim"

# The user's home, runtime folder and nothing else; the data folder does not exist yet.
home="$LAB_TMP/home"
runtime="$LAB_TMP/runtime"
install -d -m 0755 -o "$USER_NAME" "$home"
install -d -m 0700 -o "$USER_NAME" "$runtime"
data="$home/.local/share/quillusers"

# as_user COMMAND...: COMMAND as the user in the scanner's namespace, with a clean environment.
as_user() {
  lab_exec_scan setpriv --reuid="$USER_NAME" --regid=nogroup --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$runtime" \
    "$@"
}

[[ "$(as_user sh -c 'id -u; grep ^CapEff /proc/self/status')" == $'65534\nCapEff:\t0000000000000000' ]] ||
  fail "the user is not an ordinary one: $(as_user sh -c 'id; grep ^Cap /proc/self/status')"

# Three cameras of another vendor's MACs, and an ONVIF device of the maker's range that only the
# probe lists (the search by type it does not answer, the SQ610 exchange it answers with garbage).
lab mac dev 0a:7a:10:00:00:02
lab addrs dev 10.77.0.10 3
lab addrs dev 10.77.0.50 1
cat >"$LAB_TMP/devices.json" <<'JSON'
{"devices": [
  {"name": "Cam-A", "mac": "02:77:00:00:00:0a", "ipv4Address": "10.77.0.10", "subnetMask": "255.255.255.0"},
  {"name": "Cam-B", "mac": "02:77:00:00:00:0b", "ipv4Address": "10.77.0.11", "subnetMask": "255.255.255.0"},
  {"name": "Cam-C", "mac": "02:77:00:00:00:0c", "ipv4Address": "10.77.0.12", "subnetMask": "255.255.255.0"},
  {"name": "Onvif-E", "mac": "0a:7a:10:00:00:02", "ipv4Address": "10.77.0.50",
   "scenario": {"malformed": "garbage"}, "onvif": {"answerDeviceSearch": false}}
]}
JSON
start_sim --config "$LAB_TMP/devices.json"

devices=$(as_user "$TAVRIN_CLI" scan --speed high --json --save-log 2>"$LAB_TMP/scan.err") ||
  fail "scan as $USER_NAME: $(cat "$LAB_TMP/scan.err")"
expect_count "$devices" '"name":"Cam-[ABC]".*"ipv4Address":"10\.77\.0\.1[0-2]"' 3 "cameras found as $USER_NAME"
devices=$(as_user "$TAVRIN_CLI" scan --onvif --no-udp --json 2>>"$LAB_TMP/scan.err") ||
  fail "ONVIF scan as $USER_NAME: $(cat "$LAB_TMP/scan.err")"
expect_count "$devices" '"name":"Onvif-E".*"ipv4Address":"10\.77\.0\.50".*"sourceKind":3' 1 \
  "maker's ONVIF device, listed through the installed MAC table"

for folder in "$home/.local" "$home/.local/share" "$data"; do
  [[ "$(stat -c '%a %U' "$folder")" == "700 $USER_NAME" ]] || fail "$folder: $(stat -c '%a %U' "$folder")"
done
[[ -f "$data/tavrin_u.txt" ]] || fail "no discovery log in the data folder: $(ls -la "$data")"

# The kernel's limit applies to this user; what it refuses is said once per scan, and only then.
notices=$(grep -c 'the receive buffer is' "$LAB_TMP/scan.err" || true)
limit=$(cat /proc/sys/net/core/rmem_max)
expected=$(((limit < UDP_RECEIVE_BUFFER) + (limit < ONVIF_RECEIVE_BUFFER)))
((notices == expected)) ||
  fail "expected $expected buffer notices (one per scan refused its buffer): $(cat "$LAB_TMP/scan.err")"

# The installed window, offscreen, first started with a boot file that asks for one copy.
install -d -m 0700 -o "$USER_NAME" "$data/FERRO38"
cat >"$data/FERRO38/bootinfo.irt" <<'INI'
[Init]
ScanFirstTimeBoot=1
[InstallCopy]
CopyMax=1
CopyFile0=C:\quillusers\site.ini
CopySect0=Site
CopyKey0=Name
CopyVal0=Depot 7
INI
chown "$USER_NAME" "$data/FERRO38/bootinfo.irt"
lab_start_bg scan window setpriv --reuid="$USER_NAME" --regid=nogroup --clear-groups --inh-caps=-all \
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$runtime" \
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/tavrin" "/NVR  /CallerID=7"
window=$LAB_BG_PID
for ((i = 0; i < CLOSE_TENTHS; i++)); do
  as_user "$TAVRIN_CLI" message --to Tavrin --code 0x501 --param 7 2>/dev/null && break
  kill -0 "$window" 2>/dev/null || fail "the window ended early: $(cat "$LAB_TMP/window.err")"
  sleep 0.1
done
((i < CLOSE_TENTHS)) || fail "the window never took the close request"
for ((i = 0; i < CLOSE_TENTHS; i++)); do
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$window" || status=$?
((status == 0)) || fail "the window ended with status $status: $(cat "$LAB_TMP/window.err")"

grep -qx 'Name=Depot 7' "$data/site.ini" || fail "the first-start copy did not happen: $(ls -la "$data")"
grep -qx 'ScanFirstTimeBoot=0' "$data/FERRO38/bootinfo.irt" || fail "boot file: $(cat "$data/FERRO38/bootinfo.irt")"
grep -q '^TavrinName=Tavrin' "$data/softinfo.irt" || fail "settings: $(cat "$data/softinfo.irt")"
[[ "$(stat -c %U "$data/softinfo.irt")" == "$USER_NAME" ]] || fail "the settings file is not the user's"
lab_log "passed"
