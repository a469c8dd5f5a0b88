#!/usr/bin/env bash
# Two copies on hosts of their own exchange messages for SOAK_MINUTES (10),
# one every SOAK_INTERVAL seconds (0.2), alternating directions. Each minute
# the memory (RSS) and open file descriptors of both copies are sampled and
# printed; at the end every message must be stored at its receiver and
# confirmed, and neither figure may have grown past its tolerance since the
# first minute, when start-up is over:
# - RSS by no more than the Messages file grew, plus SOAK_RSS_KIB (2048):
#   the file's new pages fill SQLite's page cache, and the allocator keeps
#   a MiB or two of freed memory in its arenas. A leak of 1.5 KiB per message
#   exceeds that within the run; smaller ones show in the samples as RSS
#   growing faster than the file;
# - descriptors by 2: a connection being opened or closed while sampled.
set -euo pipefail
PROGRAM=${1:?path of bureau-telegraph}
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/messenger_copies.sh"
e2e_require_root
trap e2e_cleanup EXIT

MINUTES=${SOAK_MINUTES:-10}
INTERVAL=${SOAK_INTERVAL:-0.2}
RSS_TOLERANCE=${SOAK_RSS_KIB:-2048}
FD_TOLERANCE=2

A="${E2E_PREFIX}a" B="${E2E_PREFIX}b"
e2e_bridge br0
e2e_namespace "$A"
e2e_attach "$A" eth0 10.237.0.1/24 br0
e2e_namespace "$B"
e2e_attach "$B" eth0 10.237.0.2/24 br0
copy_start "$A" Alice
copy_start "$B" Bob
eventually 30 online Alice Bob || e2e_fail "Alice never saw Bob online"
eventually 30 online Bob Alice || e2e_fail "Bob never saw Alice online"

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 | wc -l; }
# The Messages file with its journal, in KiB.
file_kib() { du -ck "$(copy_home "$1")"/data/Messages.db* | awk 'END { print $1 }'; }

SAMPLES="$E2E_DIR/samples.txt"
row() { printf '%6s %10s %9s %10s %10s %9s %10s %9s\n' "$@"; }
sample() {
  row "$1" "$(rss_kib "$PID_Alice")" "$(fds "$PID_Alice")" "$(file_kib Alice)" \
    "$(rss_kib "$PID_Bob")" "$(fds "$PID_Bob")" "$(file_kib Bob)" "$sent" | tee -a "$SAMPLES"
}

row minute "Alice KiB" "Alice fds" "file KiB" "Bob KiB" "Bob fds" "file KiB" messages
sent=0
sample 0
end=$((SECONDS + MINUTES * 60))
next=$((SECONDS + 60))
minute=0
while [ $SECONDS -lt $end ]; do
  if ((sent % 2 == 0)); then from=Alice to=Bob; else from=Bob to=Alice; fi
  ctl "$from" send --to "$to" "soak $sent $from" </dev/null >/dev/null || e2e_fail "send $sent failed"
  sent=$((sent + 1))
  if [ $SECONDS -ge $next ]; then
    minute=$((minute + 1))
    next=$((next + 60))
    sample "$minute"
  fi
  sleep "$INTERVAL"
done
[ "$minute" -lt "$MINUTES" ] && sample "$MINUTES"

# Every message arrives once and is confirmed.
settled() {
  # Alice sent the even-numbered messages, Bob the odd ones.
  check_pair Alice Bob $(((sent + 1) / 2)) && check_pair Bob Alice $((sent / 2))
}
check_pair() {
  local confirmed stored
  confirmed=$(sql "$1" Messages "SELECT count(*) FROM Messages WHERE \"MES:SENT\"=1 AND \"MES:SENTNOTCONFIRMED\"=0")
  stored=$(sql "$2" Messages "SELECT count(*) FROM Messages WHERE \"MES:RECEIVED\"=1")
  [ "$confirmed" = "$3" ] && [ "$stored" = "$3" ]
}
eventually 120 settled || e2e_fail "not every soak message was stored once and confirmed"
echo "ok: $sent messages, each stored once and confirmed"

# Flat: the last sample against the one after the first minute, RSS beyond
# what the Messages file grew.
awk -v rss="$RSS_TOLERANCE" -v fd="$FD_TOLERANCE" '
  NR == 2 { a = $2; af = $3; ad = $4; b = $5; bf = $6; bd = $7 }
  END {
    alice = ($2 - a) - ($4 - ad); bob = ($5 - b) - ($7 - bd)
    printf "growth since minute 1: Alice %+d KiB (%+d beyond its file) %+d fds, Bob %+d KiB (%+d beyond its file) %+d fds (tolerance %d KiB, %d fds)\n",
      $2 - a, alice, $3 - af, $5 - b, bob, $6 - bf, rss, fd
    exit !(alice <= rss && bob <= rss && $3 - af <= fd && $6 - bf <= fd)
  }' "$SAMPLES" || e2e_fail "memory or descriptors grew during the soak"
echo "1 passed, 0 failed"
