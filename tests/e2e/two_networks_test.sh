#!/usr/bin/env bash
# Two hosts joined by two networks hear each other over both: each must list
# the other once, keep one address and not answer itself into a storm. A third
# host on a network of its own is reached through an announce-to address.
set -euo pipefail
WIRELAY_NODE=${1:?path of wirelay-node}
source "$(dirname "$0")/netns.sh"
e2e_require_root
trap e2e_cleanup EXIT

e2e_bridge br0
e2e_bridge br1
e2e_bridge br2
for n in a b c; do e2e_namespace "${E2E_PREFIX}$n"; done
e2e_attach "${E2E_PREFIX}a" eth0 10.232.0.1/24 br0
e2e_attach "${E2E_PREFIX}a" eth1 10.232.1.1/24 br1
e2e_attach "${E2E_PREFIX}b" eth0 10.232.0.2/24 br0
e2e_attach "${E2E_PREFIX}b" eth1 10.232.1.2/24 br1
# c is on a third network that b routes to.
e2e_attach "${E2E_PREFIX}b" eth2 10.232.2.2/24 br2
e2e_attach "${E2E_PREFIX}c" eth0 10.232.2.3/24 br2
ip netns exec "${E2E_PREFIX}b" sysctl -qw net.ipv4.ip_forward=1
ip -n "${E2E_PREFIX}a" route add 10.232.2.0/24 via 10.232.0.2
ip -n "${E2E_PREFIX}c" route add default via 10.232.2.2

# PCA starts last, so its first announcements find the others listening;
# otherwise PCC hears of it only at its next cycle, late on a busy machine.
e2e_start "${E2E_PREFIX}b" PCB --service Chat --time-scale 300
e2e_start "${E2E_PREFIX}c" PCC --service Chat --time-scale 300
e2e_wait_for PCB '^started ' 10
e2e_wait_for PCC '^started ' 10
e2e_start "${E2E_PREFIX}a" PCA --service Chat --time-scale 300 --announce-to 10.232.2.3

e2e_wait_for PCA '^added Chat PCB ' 10
e2e_wait_for PCB '^added Chat PCA ' 10
echo "ok: discovery over two networks"
e2e_wait_for PCA '^added Chat PCC 10.232.2.3$' 10
e2e_wait_for PCC '^added Chat PCA 10.232.0.1$' 10
echo "ok: announce-to reaches another network"

# Two announcement cycles (at 300 times real time, 4 s each).
sleep 10
for pair in "PCA PCB" "PCB PCA"; do
  set -- $pair
  [ "$(e2e_count "$1" "^added Chat $2 ")" -eq 1 ] || e2e_fail "$1 added $2 more than once"
  [ "$(e2e_count "$1" "^(gone|inactive|active) Chat $2 ")" -eq 0 ] || e2e_fail "$1 saw $2 flap"
done
echo "ok: one node, no flapping"
echo "3 passed, 0 failed"
