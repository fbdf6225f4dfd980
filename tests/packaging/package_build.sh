#!/usr/bin/env bash
# Makes the Debian packages of this build into TAVRIN_PACKAGE_DIR, as tools/dev package does,
# for the tests that look into them.
set -euo pipefail
: "${TAVRIN_BUILD_DIR:?}" "${TAVRIN_PACKAGE_DIR:?}"

rm -rf "$TAVRIN_PACKAGE_DIR"
mkdir -p "$TAVRIN_PACKAGE_DIR"
cpack --config "$TAVRIN_BUILD_DIR/CPackConfig.cmake" -B "$TAVRIN_PACKAGE_DIR" >"$TAVRIN_PACKAGE_DIR/cpack.log" 2>&1 ||
  { cat "$TAVRIN_PACKAGE_DIR/cpack.log" >&2; exit 1; }
ls "$TAVRIN_PACKAGE_DIR"/tavrin_*.deb "$TAVRIN_PACKAGE_DIR"/tavrin-devsim_*.deb
