#!/usr/bin/env bash
# A sender on one host sends to a receiver on another. The receiver is
# stopped while the packets are under way and started again: every packet
# arrives exactly once, and the sender sees every one acknowledged. Nodes run
# 300 times faster than real time, so resends come every quarter second.
set -euo pipefail
WIRELAY_NODE=${1:?path of wirelay-node}
source "$(dirname "$0")/netns.sh"
e2e_require_root
trap e2e_cleanup EXIT

COUNT=600
e2e_bridge br0
e2e_namespace "${E2E_PREFIX}a"
e2e_namespace "${E2E_PREFIX}b"
e2e_attach "${E2E_PREFIX}a" eth0 10.233.0.1/24 br0
e2e_attach "${E2E_PREFIX}b" eth0 10.233.0.2/24 br0

e2e_start "${E2E_PREFIX}b" PCB --service Chat --print-received --time-scale 300
e2e_wait_for PCB '^started ' 5
# 600 packets of 4000 bytes, one every 10 ms: six seconds of sending.
e2e_start "${E2E_PREFIX}a" PCA --service Chat --time-scale 300 --timeout 60 \
  --send PCB:Chat payload --count "$COUNT" --size 4000 --interval-ms 10
e2e_wait_for PCB '^received PCA Chat ' 10

kill -STOP "$E2E_PID_PCB"
sleep 3
grep -q '^acknowledged' "$E2E_DIR/PCA.out" && e2e_fail "acknowledged while the receiver was stopped"
kill -CONT "$E2E_PID_PCB"

wait "$E2E_PID_PCA" || e2e_fail "the sender did not see every packet acknowledged"
e2e_wait_for PCA "^acknowledged $COUNT$" 1
received=$(grep -c '^received PCA Chat ' "$E2E_DIR/PCB.out" || true)
distinct=$(grep '^received PCA Chat ' "$E2E_DIR/PCB.out" | awk '{print $4}' | sort -u | wc -l)
[ "$received" -eq "$COUNT" ] || e2e_fail "received $received packets, not $COUNT"
[ "$distinct" -eq "$COUNT" ] || e2e_fail "received $distinct distinct packets, not $COUNT"
# In order, too.
grep '^received PCA Chat ' "$E2E_DIR/PCB.out" | awk '{print $4}' | sort -n -c \
  || e2e_fail "packets out of order"
echo "ok: $COUNT packets exactly once across a stopped receiver"
echo "1 passed, 0 failed"
