#!/usr/bin/env bash
# Every text key the window and the core look up (with its English default beside it in the
# code) has its line in the English language file, so a translator sees every text there.
# Usage: english_keys_test.sh SOURCE-DIR
set -euo pipefail
source_dir=$1
english="$source_dir/resources/language/Uicode_eng.bin"

# "SECTION KEY" for each key in the English file.
present=$(awk '/^\[/ { section = substr($0, 2, index($0, "]") - 2); next }
               /^[^;].*=/ { print section " " substr($0, 1, index($0, "=") - 1) }' "$english" | sort -u)

# The looked-up keys: a section and a key before an English default (u"..."), or a key alone
# before its default, which is section TAVRIN (TavrinText, the panel's lookups, the tables).
code=$(find "$source_dir/src/ui" "$source_dir/src/features" "$source_dir/src/app" -name '*.cpp' -print0 |
  xargs -0 cat | tr '\n' ' ' | tr -s ' ')
with_section=$(grep -oP '(?<!u)"[A-Za-z][A-Za-z_]*", "[A-Za-z][A-Za-z_ ]*",\s*u"' <<<"$code" |
  sed -E 's/^"([^"]*)", "([^"]*)".*/\1 \2/' | sort -u || true)
sectioned_keys=$(cut -d' ' -f2- <<<"$with_section" | sort -u)
alone=$(grep -oP '(?<!u)"[A-Za-z][A-Za-z_]*",\s*u"' <<<"$code" | sed -E 's/^"([^"]*)".*/\1/' | sort -u |
  comm -23 - <(echo "$sectioned_keys") | sed 's/^/TAVRIN /' || true)
wanted=$(printf '%s\n%s\n' "$with_section" "$alone" | grep -v '^$' | sort -u)
[[ $(wc -l <<<"$wanted") -gt 40 ]] || { echo "found only $(wc -l <<<"$wanted") keys in the code: the patterns no longer match"; exit 1; }

# Left out of the file on purpose (see its head): two windows show different English texts
# under these keys, and each keeps its own.
deliberately_absent=$'TAVRIN DEEP_SCAN\nTAVRIN IDS_SETUSER'
missing=$(comm -23 <(echo "$wanted") <(echo "$present") | grep -vxF "$deliberately_absent" || true)
if [[ -n "$missing" ]]; then
  echo "keys looked up but missing from $english:"
  echo "$missing"
  exit 1
fi
echo "$(wc -l <<<"$wanted") keys, all in the English file"
