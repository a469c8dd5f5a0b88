#!/usr/bin/env bash
# Three hosts on one network find each other by broadcast; a stopped node
# leaves the others' lists through its goodbye, a killed one goes inactive at
# the next announcement cycle. Nodes run 300 times faster than real time.
set -euo pipefail
WIRELAY_NODE=${1:?path of wirelay-node}
source "$(dirname "$0")/netns.sh"
e2e_require_root
trap e2e_cleanup EXIT

e2e_bridge br0
for n in a b c; do
  e2e_namespace "${E2E_PREFIX}$n"
done
e2e_attach "${E2E_PREFIX}a" eth0 10.231.0.1/24 br0
e2e_attach "${E2E_PREFIX}b" eth0 10.231.0.2/24 br0
e2e_attach "${E2E_PREFIX}c" eth0 10.231.0.3/24 br0

for n in A B C; do
  ns="${E2E_PREFIX}$(echo $n | tr A-Z a-z)"
  e2e_start "$ns" "PC$n" --service Chat --time-scale 300
done

# Everybody lists everybody.
e2e_wait_for PCA '^added Chat PCB 10.231.0.2$' 10
e2e_wait_for PCA '^added Chat PCC 10.231.0.3$' 10
e2e_wait_for PCB '^added Chat PCA 10.231.0.1$' 10
e2e_wait_for PCC '^added Chat PCB 10.231.0.2$' 10
echo "ok: discovery"

# A node stopped by a signal says goodbye.
kill -TERM "$E2E_PID_PCC"
wait "$E2E_PID_PCC" || e2e_fail "PCC did not exit cleanly"
grep -q '^stopped$' "$E2E_DIR/PCC.out" || e2e_fail "PCC did not report its stop"
e2e_wait_for PCA '^gone Chat PCC ' 5
e2e_wait_for PCB '^gone Chat PCC ' 5
echo "ok: close-down"

# A killed node goes quiet: inactive after 59 minutes, at an announcement cycle.
kill -KILL "$E2E_PID_PCB"
e2e_wait_for PCA '^inactive Chat PCB ' 60
echo "ok: inactivity"

[ "$(e2e_count PCA '^added Chat PCB ')" -eq 1 ] || e2e_fail "PCB was added more than once"
echo "3 passed, 0 failed"
