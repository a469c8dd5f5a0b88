#!/usr/bin/env bash
# A hundred nodes started within two seconds on one machine, each on the
# next free ports of one instance range of a hundred: every node must come
# to list all the others, every run, long before the announcement cycle
# would mend a miss. NODES (default 100) sets how many.
set -euo pipefail
WIRELAY_NODE=${1:?path of wirelay-node}
NODES=${NODES:-100}
DEADLINE=20
source "$(dirname "$0")/netns.sh"
e2e_require_root
trap e2e_cleanup EXIT

ns="${E2E_PREFIX}m"
e2e_namespace "$ns"
# The machine's own network, where its broadcasts go (and come back from),
# its address added bare, as many are.
ip -n "$ns" link add eth0 type veth peer name eth0p
ip -n "$ns" addr add 10.83.0.1/24 dev eth0
ip -n "$ns" link set eth0p up
ip -n "$ns" link set eth0 up
ip -n "$ns" route add 255.255.255.255/32 dev eth0

start=$(date +%s.%N)
for i in $(seq -w 1 "$NODES"); do
  e2e_start "$ns" "N$i" --service Storm --dg-port 41000 --s-port 42000 --max-instances "$NODES"
done
started=$(date +%s.%N)
echo "started $NODES nodes in $(awk "BEGIN { print $started - $start }") s"

# Distinct peers each node lists; prints the smallest count.
fewest_listed() {
  awk 'FNR == 1 { if (f) print n; f = FILENAME; n = 0; delete seen }
       /^added Storm / && !($3 in seen) { seen[$3] = 1; n++ }
       END { if (f) print n }' "$E2E_DIR"/N*.out | sort -n | head -1
}

end=$((SECONDS + DEADLINE))
while :; do
  fewest=$(fewest_listed)
  [ "$(cat "$E2E_DIR"/N*.out | grep -c '^started ')" -eq "$NODES" ] && \
    [ "${fewest:-0}" -eq $((NODES - 1)) ] && break
  if [ $SECONDS -ge $end ]; then
    missing=$(awk -v all=$((NODES - 1)) '
      FNR == 1 { if (f && n < all) m += all - n; f = FILENAME; n = 0; delete seen }
      /^added Storm / && !($3 in seen) { seen[$3] = 1; n++ }
      END { if (f && n < all) m += all - n; print m + 0 }' "$E2E_DIR"/N*.out)
    for f in "$E2E_DIR"/N*.err; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
    echo "FAIL: $missing of $((NODES * (NODES - 1))) listings missing after ${DEADLINE}s"
    grep -h '^started ' "$E2E_DIR"/N*.out | sort | head -"$NODES" | awk '{print "  " $0}' | head -20
    exit 1
  fi
  sleep 0.1
done
converged=$(date +%s.%N)
echo "converged: $((NODES * (NODES - 1))) listings in $(awk "BEGIN { print $converged - $start }") s from the first start"

# Each node took the same instance for its stream and datagram ports, or
# ports that no other node holds.
dupes=$(grep -h '^started ' "$E2E_DIR"/N*.out | awk '{print $4}' | tr / '\n' | sort | uniq -d)
[ -z "$dupes" ] || e2e_fail "ports held twice: $dupes"
[ "$(cat "$E2E_DIR"/N*.out | grep -c '^gone ')" -eq 0 ] || e2e_fail "a node lost a peer"
echo "1 passed, 0 failed"
