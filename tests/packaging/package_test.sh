#!/usr/bin/env bash
# The Debian packages unpacked into a scratch root (dpkg -x): the installed programs run and
# find what they need, every file lies where the desktop, man and bash look for it, the
# manual pages are what the installed programs print, the desktop entry and the software
# centre's entry validate, and lintian finds no error.
set -euo pipefail
: "${TAVRIN_PACKAGE_DIR:?}" "${TAVRIN_SOURCE_DIR:?}" "${TAVRIN_VERSION_TEXT:?}" "${TAVRIN_APPSTREAM_ID:?}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"

shopt -s nullglob
main_debs=("$TAVRIN_PACKAGE_DIR"/tavrin_*.deb)
sim_debs=("$TAVRIN_PACKAGE_DIR"/tavrin-devsim_*.deb)
((${#main_debs[@]} == 1 && ${#sim_debs[@]} == 1)) || fail "expected one package of each: ${main_debs[*]} ${sim_debs[*]}"
main_deb=${main_debs[0]}
sim_deb=${sim_debs[0]}

# The control fields: the version is the project's, the dependencies were computed.
version=$(dpkg-deb -f "$main_deb" Version)
[[ "$TAVRIN_VERSION_TEXT" == "$version".* ]] || fail "package version $version, product version $TAVRIN_VERSION_TEXT"
depends=$(dpkg-deb -f "$main_deb" Depends)
for library in libc6 libqt6widgets6 libcurl4 libtinyxml2; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[[ "$(dpkg-deb -f "$sim_deb" Depends)" == *libssl* ]] || fail "tavrin-devsim Depends: $(dpkg-deb -f "$sim_deb" Depends)"

dpkg -x "$main_deb" "$root"
dpkg -x "$sim_deb" "$root"

# The installed programs, away from the build tree and without a display.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"
}
[[ "$(run "$root/usr/bin/tavrin-cli" --version)" == "tavrin-cli $TAVRIN_VERSION_TEXT" ]] ||
  fail "tavrin-cli --version: $(run "$root/usr/bin/tavrin-cli" --version)"
[[ "$(run "$root/usr/bin/tavrin" --version)" == "tavrin $TAVRIN_VERSION_TEXT" ]] || fail "tavrin --version"
data="$TAVRIN_SOURCE_DIR/tests/data/sq610"
run "$root/usr/bin/tavrin-cli" decode --hex --show-secrets "$data/two_cameras.hex" >"$scratch/decoded.jsonl"
cmp "$scratch/decoded.jsonl" "$data/two_cameras.jsonl" || fail "installed tavrin-cli decode differs"

# Where the desktop, the icon theme, man and bash completion look.
for file in \
  usr/share/applications/tavrin.desktop \
  usr/share/icons/hicolor/scalable/apps/tavrin.svg \
  "usr/share/metainfo/$TAVRIN_APPSTREAM_ID.metainfo.xml" \
  usr/share/bash-completion/completions/tavrin-cli \
  usr/share/tavrin/language/Uicode_eng.bin \
  usr/share/tavrin/mac_ranges.ini \
  usr/share/doc/tavrin/copyright usr/share/doc/tavrin/changelog.gz \
  usr/share/doc/tavrin-devsim/copyright; do
  [[ -f "$root/$file" ]] || fail "missing /$file"
done
for size in 48 256; do
  file "$root/usr/share/icons/hicolor/${size}x$size/apps/tavrin.png" | grep -q "PNG image data, $size x $size" ||
    fail "${size}-pixel icon: $(file "$root/usr/share/icons/hicolor/${size}x$size/apps/tavrin.png")"
done
icotool --list "$root/usr/share/tavrin/Tavrin.ico" | grep -q -- '--width=256' || fail "Tavrin.ico has no large image"
grep -qx 'Exec=tavrin' "$root/usr/share/applications/tavrin.desktop" || fail "desktop entry does not start tavrin"
grep -qx 'Icon=tavrin' "$root/usr/share/applications/tavrin.desktop" || fail "desktop entry names another icon"

# man finds each page by name in the installed tree, and each page is what its program prints.
for program in tavrin tavrin-cli tavrin-devsim; do
  page=$(MANPATH="$root/usr/share/man" man -w "$program") || fail "man does not find $program"
  [[ "$page" == "$root/usr/share/man/man1/$program.1.gz" ]] || fail "man found $page for $program"
  cmp <(zcat "$page") <(run "$root/usr/bin/$program" --man-page) || fail "installed page of $program is stale"
done
cmp "$root/usr/share/bash-completion/completions/tavrin-cli" <(run "$root/usr/bin/tavrin-cli" --bash-completion) ||
  fail "installed completion is stale"

desktop-file-validate "$root/usr/share/applications/tavrin.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$TAVRIN_APPSTREAM_ID.metainfo.xml" || fail "appstreamcli validate"
# The entry, its desktop entry and its icon together, as a software centre reads them.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

# lintian's summary goes to the test's output; any error fails the test.
lintian --fail-on error --tag-display-limit 0 "$main_deb" "$sim_deb" >"$scratch/lintian.txt" 2>&1 ||
  { cat "$scratch/lintian.txt" >&2; fail "lintian found errors"; }
echo "lintian: $(grep -c '^E:' "$scratch/lintian.txt" || true) errors, $(grep -c '^W:' "$scratch/lintian.txt" || true) warnings"
cat "$scratch/lintian.txt"
echo "package test passed"
