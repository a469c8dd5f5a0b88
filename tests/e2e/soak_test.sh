#!/usr/bin/env bash
# Two copies on hosts of their own exchange messages for SOAK_MINUTES (10),
# one every SOAK_INTERVAL seconds (0.2), alternating directions. Each minute
# the memory (RSS) and open file descriptors of both copies are sampled and
# printed; at the end every message must be stored at its receiver and
# confirmed, and neither figure may have grown past its tolerance since the
# first minute, when start-up is over:
# - RSS by SOAK_RSS_KIB (6144): the one SQLite file that grows, Messages,
#   may fill its page cache (2000 KiB at SQLite's default) and the
#   allocator keeps a few MiB of freed memory in its arenas; a leak of even
#   a few hundred bytes per message exceeds that within the run;
# - descriptors by 2: a connection being opened or closed while sampled.
set -euo pipefail
PROGRAM=${1:?path of bureau-telegraph}
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/messenger_copies.sh"
e2e_require_root
trap e2e_cleanup EXIT

MINUTES=${SOAK_MINUTES:-10}
INTERVAL=${SOAK_INTERVAL:-0.2}
RSS_TOLERANCE=${SOAK_RSS_KIB:-6144}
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

SAMPLES="$E2E_DIR/samples.txt"
sample() {
  printf '%6s %12s %10s %12s %10s %9s\n' "$1" "$(rss_kib "$PID_Alice")" "$(fds "$PID_Alice")" \
    "$(rss_kib "$PID_Bob")" "$(fds "$PID_Bob")" "$sent" | tee -a "$SAMPLES"
}

printf '%6s %12s %10s %12s %10s %9s\n' minute "Alice KiB" "Alice fds" "Bob KiB" "Bob fds" messages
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

# Flat: the last sample against the one after the first minute.
awk -v rss="$RSS_TOLERANCE" -v fd="$FD_TOLERANCE" '
  NR == 2 { a = $2; af = $3; b = $4; bf = $5 }
  END {
    printf "growth since minute 1: Alice %+d KiB %+d fds, Bob %+d KiB %+d fds (tolerance %d KiB, %d fds)\n",
      $2 - a, $3 - af, $4 - b, $5 - bf, rss, fd
    exit !($2 - a <= rss && $4 - b <= rss && $3 - af <= fd && $5 - bf <= fd)
  }' "$SAMPLES" || e2e_fail "memory or descriptors grew during the soak"
echo "1 passed, 0 failed"
