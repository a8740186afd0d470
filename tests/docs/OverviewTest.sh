#!/usr/bin/env bash
# docs/overview.md matches the tree: every file or folder it names in
# backticks exists (build outputs aside), every class or function it names
# with a scope (`board::CaptureEngine`, `VideoInput::Open`) is declared in
# the sources, every page it links exists; and it keeps to the code.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
page="$root/docs/overview.md"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -f "$page" ] || { echo "FAIL: no docs/overview.md"; exit 1; }
sources=(platform board capture_core viewer driver_support display_panel hosts)

names=$(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)
checked=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  case "$name" in
    build/*|*" "*|*'"'*|*'<'*|*'*'*) continue ;;
  esac
  if [[ "$name" == */* || "$name" =~ \.(h|hpp|cpp|c|sh|cmake|md)$ ]]; then
    checked=$((checked + 1))
    [ -e "$root/${name%/}" ] || fail "names $name, which is not in the tree"
  elif [[ "$name" =~ ^[A-Za-z_][A-Za-z_0-9]*(::[A-Za-z_][A-Za-z_0-9]*)+$ ]]; then
    checked=$((checked + 1))
    last=${name##*::}
    grep -rqw --include='*.h' --include='*.hpp' -- "$last" "${sources[@]/#/$root/}" ||
      fail "names $name, which no header declares"
  fi
done <<<"$names"

while IFS= read -r link; do
  [ -n "$link" ] || continue
  [ -e "$root/docs/$link" ] || fail "links $link, which is not there"
done < <(grep -oE '\]\([^)#:]+\)' "$page" | sed -E 's/^\]\(//; s/\)$//' | sort -u)

if grep -niE 'specification|\bspec\b|\bpart [0-9]|\bissue [0-9]' "$page"; then
  fail "speaks of where the code came from, not of the code"
fi
echo "checked $checked names"
exit $((failures > 0))
