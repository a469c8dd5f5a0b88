#!/usr/bin/env bash
# An address added without a broadcast address (a bare "ip addr add
# 10.234.1.1/24 dev eth1") still gets its network's directed broadcast:
# PCA's limited broadcasts leave by its first network only, so PCB on the
# second hears of PCA through 10.234.1.255 alone.
set -euo pipefail
WIRELAY_NODE=${1:?path of wirelay-node}
source "$(dirname "$0")/netns.sh"
e2e_require_root
trap e2e_cleanup EXIT

e2e_bridge br0
e2e_bridge br1
for n in a b; do e2e_namespace "${E2E_PREFIX}$n"; done
e2e_attach "${E2E_PREFIX}a" eth0 10.234.0.1/24 br0
e2e_attach "${E2E_PREFIX}a" eth1 10.234.1.1/24 br1
e2e_attach "${E2E_PREFIX}b" eth0 10.234.1.2/24 br1
for ns in a b; do
  ifname=$([ $ns = a ] && echo eth1 || echo eth0)
  address=$([ $ns = a ] && echo 10.234.1.1/24 || echo 10.234.1.2/24)
  ip -n "${E2E_PREFIX}$ns" addr flush dev "$ifname"
  ip -n "${E2E_PREFIX}$ns" addr add "$address" dev "$ifname"
done
ip -n "${E2E_PREFIX}a" route replace 255.255.255.255/32 dev eth0
ip -n "${E2E_PREFIX}b" route replace 255.255.255.255/32 dev eth0

# PCB is up first: only PCA's own announcements can tell PCB of it.
e2e_start "${E2E_PREFIX}b" PCB --service Chat --time-scale 300
e2e_wait_for PCB '^started ' 10
e2e_start "${E2E_PREFIX}a" PCA --service Chat --time-scale 300 /netdlllogall
e2e_wait_for PCB '^added Chat PCA 10.234.1.1$' 3
e2e_wait_for PCA '^added Chat PCB 10.234.1.2$' 3
grep -q 'Broadcast to 10.234.1.255 at ' "$E2E_DIR/PCA.err" ||
  e2e_fail "PCA's log does not name 10.234.1.255"
echo "ok: directed broadcast of a bare address"
echo "1 passed, 0 failed"
