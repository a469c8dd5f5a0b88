#!/usr/bin/env bash
# An office network without a gateway: the hosts have an address on their
# LAN and no route at all for the limited broadcast 255.255.255.255, so a
# send to it fails with "network unreachable". Nodes and copies must start
# all the same and find each other through their network's own broadcast
# address, naming the unreachable address once in their log.
set -euo pipefail
WIRELAY_NODE=${1:?path of wirelay-node}
PROGRAM=${2:?path of bureau-telegraph}
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/messenger_copies.sh"
e2e_require_root
trap e2e_cleanup EXIT

e2e_bridge br0
A="${E2E_PREFIX}a" B="${E2E_PREFIX}b"
for host in "$A" "$B"; do e2e_namespace "$host"; done
e2e_attach "$A" eth0 10.9.0.5/24 br0
e2e_attach "$B" eth0 10.9.0.6/24 br0
for host in "$A" "$B"; do
  ip -n "$host" route del 255.255.255.255/32 dev eth0 2>/dev/null || true
  if ip -n "$host" route get 255.255.255.255 >/dev/null 2>&1; then
    e2e_fail "host $host still has a route for 255.255.255.255"
  fi
done
passed=0

e2e_start "$A" PCA --service Chat --time-scale 300 /netdlllogall
e2e_start "$B" PCB --service Chat --time-scale 300
e2e_wait_for PCA '^started ' 10
e2e_wait_for PCB '^started ' 10
e2e_wait_for PCA '^added Chat PCB 10.9.0.6$' 10
e2e_wait_for PCB '^added Chat PCA 10.9.0.5$' 10
grep -q 'Broadcast to 10.9.0.255 at ' "$E2E_DIR/PCA.err" ||
  e2e_fail "PCA's log does not name 10.9.0.255"
unreachable=$(grep -c 'Error Sending BroadCast .* IP = 255.255.255.255' "$E2E_DIR/PCA.err" || true)
[ "$unreachable" -eq 1 ] ||
  e2e_fail "PCA logged the unreachable limited broadcast $unreachable times, not once"
echo "ok: nodes without a limited-broadcast route find each other"
passed=$((passed + 1))

copy_start "$A" Alice
copy_start "$B" Bob
eventually 20 ctl Alice people || e2e_fail "Alice's copy never answered: $(ctl Alice people 2>&1)"
eventually 20 online Alice Bob || e2e_fail "Alice never saw Bob online: $(ctl Alice people 2>&1)"
eventually 20 online Bob Alice || e2e_fail "Bob never saw Alice online: $(ctl Bob people 2>&1)"
for name in Alice Bob; do
  ctl "$name" quit >/dev/null || e2e_fail "$name's copy did not take quit"
  eval "wait \$PID_$name" || e2e_fail "$name's copy did not exit cleanly"
done
echo "ok: copies without a limited-broadcast route start and see each other"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
