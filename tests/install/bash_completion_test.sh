#!/usr/bin/env bash
# The bash completion offers commands, options and switches, and after --to
# the network names the running copy knows, asked on the folder given.
set -euo pipefail
COMPLETION=${1:?the completion script}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for the program: lists people and copies, and notes where it was asked.
cat >"$work/bureau-telegraph" <<'STUB'
#!/bin/sh
echo "$*" >>"$(dirname "$0")/calls"
case $1 in
  people) printf 'Bob Smith\tbob\tyes\nBeth Jones\tbeth\tno\nCarol\tcarol\tyes\n' ;;
  remote-list) printf 'Office PC\tbetty\t10.0.0.2\nReception\tcarl\t10.0.0.3\n' ;;
esac
STUB
chmod +x "$work/bureau-telegraph"
export PATH="$work:$PATH"
# shellcheck disable=SC1090
source "$COMPLETION"

# complete LINE: what the completion offers for LINE (completing its last word).
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _bureau_telegraph
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
while IFS='|' read -r line expected; do
  got=$(complete_line "$line")
  if [ "$got" = "$expected" ]; then
    echo "ok: '$line' -> $expected"
  else
    echo "FAIL: '$line': expected '$expected', got '$got'"
    failed=1
  fi
done <<'CASES'
bureau-telegraph re|remote-list remote-shutdown remote-warn
bureau-telegraph q|quit
bureau-telegraph --v|--version
bureau-telegraph /netdlllog|/netdlllog /netdlllogall /netdlllogerrors
bureau-telegraph /dev /wirelay|/wirelaylog /wirelaylogerrors
bureau-telegraph send --to b|beth bob
bureau-telegraph send --to |beth bob carol
bureau-telegraph remote-warn --to |betty carl
bureau-telegraph remote-shutdown --to c|carl
bureau-telegraph send --to bob --|-- --to --workdir
bureau-telegraph people --|--workdir
bureau-telegraph people --to |
CASES

# The names come from the copy on the folder the line names.
rm -f "$work/calls"
complete_line "bureau-telegraph send --workdir /srv/desk --to " >/dev/null
if grep -qx "people --workdir /srv/desk" "$work/calls"; then
  echo "ok: names asked of the copy on --workdir"
else
  echo "FAIL: names asked as: $(cat "$work/calls")"
  failed=1
fi
exit $failed
