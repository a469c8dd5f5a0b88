#!/usr/bin/env bash
# A node and a copy started before their machine has a network, as at log-in
# before the Wi-Fi connects: host B's only link is down and has no address
# when they start. They must start all the same and, once the link comes up
# with its address, find host A and be found within seconds, not at the next
# announcement cycle twenty minutes later.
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
e2e_attach "$A" eth0 10.9.1.5/24 br0
# B is cabled to the bridge, but its end is down and has no address.
ip link add eth0 netns "$B" type veth peer name "${B: -3}eth0" netns "$E2E_SWITCH"
ip -n "$E2E_SWITCH" link set "${B: -3}eth0" master br0 up

network_comes() {
  ip -n "$B" addr add 10.9.1.6/24 brd + dev eth0
  ip -n "$B" link set eth0 up
  ip -n "$B" route replace 255.255.255.255/32 dev eth0 2>/dev/null || true
}
network_goes() {
  ip -n "$B" link set eth0 down
  ip -n "$B" addr flush dev eth0
}
no_network_on_b() {
  if ip -n "$B" -4 addr show dev eth0 | grep -q inet || ip -n "$B" route get 10.9.1.5 >/dev/null 2>&1; then
    e2e_fail "host $B has a network before the test gives it one"
  fi
}
passed=0

no_network_on_b
e2e_start "$A" PCA --service Chat
e2e_start "$B" PCB --service Chat /netdlllogerrors
e2e_wait_for PCA '^started ' 10
e2e_wait_for PCB '^started ' 10
network_comes
# Without a time scale the announcement cycle is twenty minutes away: only
# the node's own check for the network finds it this soon.
e2e_wait_for PCA '^added Chat PCB 10.9.1.6$' 10
e2e_wait_for PCB '^added Chat PCA 10.9.1.5$' 10
grep -q 'Error Sending BroadCast .* IP = 255.255.255.255' "$E2E_DIR/PCB.err" ||
  e2e_fail "PCB's log does not say its announcement reached no network"
if grep -q '^added Chat PCB ' "$E2E_DIR/PCB.out"; then
  e2e_fail "PCB took its own announcement for another node's"
fi
kill "$E2E_PID_PCA" "$E2E_PID_PCB"
echo "ok: a node started without a network finds and is found when the network comes"
passed=$((passed + 1))

network_goes
no_network_on_b
copy_start "$A" Alice
copy_start "$B" Bob
eventually 20 ctl Bob people || e2e_fail "Bob's copy never answered: $(ctl Bob people 2>&1; cat "$E2E_DIR/Bob.err")"
eventually 20 ctl Alice people || e2e_fail "Alice's copy never answered: $(ctl Alice people 2>&1)"
network_comes
eventually 15 online Alice Bob || e2e_fail "Alice never saw Bob online: $(ctl Alice people 2>&1)"
eventually 15 online Bob Alice || e2e_fail "Bob never saw Alice online: $(ctl Bob people 2>&1)"
ctl Alice send --to Bob "Wi-Fi is up" >"$E2E_DIR/send.txt" || e2e_fail "send failed: $(cat "$E2E_DIR/send.txt")"
received_once() {
  [ "$(sql Bob Messages "SELECT count(*) FROM Messages WHERE \"MES:RECEIVED\"=1 AND \"MES:TEXT\"='Wi-Fi is up' AND \"MES:FROMFIELD\"='Alice'")" = 1 ]
}
confirmed() {
  [ "$(sql Alice Messages "SELECT count(*) FROM Messages WHERE \"MES:SENT\"=1 AND \"MES:SENTNOTCONFIRMED\"=0 AND \"MES:TEXT\"='Wi-Fi is up'")" = 1 ]
}
eventually 15 received_once || e2e_fail "Bob did not store the message once"
eventually 15 confirmed || e2e_fail "Alice's copy of the message was never confirmed"
for name in Alice Bob; do
  ctl "$name" quit >/dev/null || e2e_fail "$name's copy did not take quit"
  eval "wait \$PID_$name" || e2e_fail "$name's copy did not exit cleanly"
done
echo "ok: a copy started without a network starts, and delivers once the network comes"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
