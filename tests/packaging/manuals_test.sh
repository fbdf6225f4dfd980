#!/usr/bin/env bash
# The manual pages and the completion the build made are what the programs print now, every
# version line carries the product version, and every command and option that a program's own
# --help lists (CLI11's formatter, not ours) is in its manual page.
set -euo pipefail
: "${TAVRIN_BIN:?}" "${TAVRIN_CLI:?}" "${TAVRIN_DEVSIM:?}" "${TAVRIN_MANUAL_DIR:?}" "${TAVRIN_VERSION_TEXT:?}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Without a display the scanner could not open a window even if it tried.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"
}

roff() {  # the form the manual page writes a word in
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' <<<"$1"
}

# check_command PROGRAM PAGE WORDS...: the options and sub-commands --help lists for the
# command WORDS are in PAGE, and so are those of its sub-commands.
check_command() {
  local program=$1 page=$2
  shift 2
  local help option sub
  help=$(run "$program" "$@" --help) || fail "$* --help failed"
  while read -r option; do
    grep -qF "\\fB$(roff "$option")\\fR" "$page" || fail "$(basename "$program") $*: $option not in the page"
  done < <(sed -nE 's/^  (-[^ ]+).*/\1/p' <<<"$help" | tr ',' '\n')
  while read -r sub; do
    grep -qF ".SS \"$(roff "$(basename "$program") $* $sub" | sed 's/^ *//;s/  */ /g')\"" "$page" ||
      fail "$(basename "$program") $* $sub has no section"
    check_command "$program" "$page" "$@" "$sub"
  done < <(sed -n '/^Subcommands:/,/^$/p' <<<"$help" | sed -nE 's/^  ([a-z][a-z0-9-]*) .*/\1/p')
}

for program in "$TAVRIN_BIN" "$TAVRIN_CLI" "$TAVRIN_DEVSIM"; do
  name=$(basename "$program")
  page="$TAVRIN_MANUAL_DIR/$name.1"
  cmp "$page" <(run "$program" --man-page) || fail "$page is not what $name prints"
  cmp "$page" <(zcat "$page.gz") || fail "$page.gz differs from $page"
  [[ "$(run "$program" --version)" == "$name $TAVRIN_VERSION_TEXT" ]] || fail "$name --version: $(run "$program" --version)"
  check_command "$program" "$page"
done
cmp "$TAVRIN_MANUAL_DIR/completions/tavrin-cli" <(run "$TAVRIN_CLI" --bash-completion) ||
  fail "the completion is not what tavrin-cli prints"
echo "manual pages match the programs"
