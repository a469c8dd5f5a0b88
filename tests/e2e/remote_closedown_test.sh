#!/usr/bin/env bash
# Remote close-down between three copies on hosts of their own: an
# administrator's copy (A) lists the others, warns them and closes the one
# that trusts it (B); the copy that trusts nobody (C) refuses both commands,
# keeps running and still takes messages; a copy without administrator
# rights may not send at all.
set -euo pipefail
PROGRAM=${1:?path of bureau-telegraph}
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/messenger_copies.sh"
e2e_require_root
trap e2e_cleanup EXIT

three_hosts 10.235.0

# settings NAME LINES...: NAME's settings file, written before its start.
settings() {
  local name=$1
  shift
  mkdir -p "$(copy_home "$name")/data"
  printf '[Tarnwick Bureau Telegraph]\nName=%s\n' "$name" >"$(copy_home "$name")/data/tarnwick_bureau_telegraph.ini"
  printf '%s\n' "$@" >>"$(copy_home "$name")/data/tarnwick_bureau_telegraph.ini"
}
logged() { grep -q -- "$2" "$E2E_DIR/$1.err" 2>/dev/null; }
answers() { ctl "$1" identity; }

export COPY_ARGS=/wirelaylog
settings Alice AdminRights=1
copy_start "$A" Alice
eventually 20 answers Alice || e2e_fail "Alice's copy never answered: $(cat "$E2E_DIR/Alice.err")"
admin=$(ctl Alice identity)
[[ "$admin" =~ ^-?[0-9]+:-?[0-9]+$ ]] || e2e_fail "identity printed '$admin'"
settings Bob "TrustedAdministrators=$admin" WarningSeconds=1 CloseDownSeconds=1
settings Carol "TrustedAdministrators=1:2, not-an-identity" WarningSeconds=1 CloseDownSeconds=1
copy_start "$B" Bob
copy_start "$C" Carol
passed=0

# remote-list at A lists B and C by their addresses.
listed() { ctl Alice remote-list | grep -q -P "\t$1$"; }
eventually 30 listed 10.235.0.2 || e2e_fail "Alice never listed Bob: $(ctl Alice remote-list 2>&1)"
eventually 30 listed 10.235.0.3 || e2e_fail "Alice never listed Carol: $(ctl Alice remote-list 2>&1)"
ctl Alice remote-list | grep -q -P "\t10.235.0.1$" && e2e_fail "Alice lists herself"
net_name() { ctl Alice remote-list | awk -F'\t' -v ip="$1" '$3 == ip { print $2 }'; }
bob=$(net_name 10.235.0.2)
carol=$(net_name 10.235.0.3)
logged Carol '"not-an-identity" is no node identity' || e2e_fail "Carol did not name the bad entry"
echo "ok: remote-list lists the other copies, not the administrator's own"
passed=$((passed + 1))

# A copy without administrator rights may not send.
eventually 30 online Bob Alice || e2e_fail "Bob never saw Alice online"
status=0
ctl Bob remote-warn "From Bob" >"$E2E_DIR/bob-warn.txt" 2>&1 || status=$?
[ "$status" = 1 ] || e2e_fail "remote-warn without rights exited with $status"
grep -q "is for administrators" "$E2E_DIR/bob-warn.txt" || e2e_fail "no refusal: $(cat "$E2E_DIR/bob-warn.txt")"
echo "ok: remote-warn without administrator rights is refused"
passed=$((passed + 1))

# A warning reaches B; C refuses it and names the sender.
ctl Alice remote-warn "Server maintenance at five" >"$E2E_DIR/warn.txt" || e2e_fail "remote-warn failed: $(cat "$E2E_DIR/warn.txt")"
eventually 20 logged Bob "NetAutoCloseServer.Process - Warning message received from" \
  || e2e_fail "Bob never took the warning: $(cat "$E2E_DIR/Bob.err")"
eventually 20 logged Carol "Refused close-down command 1 from $admin" \
  || e2e_fail "Carol did not refuse the warning: $(cat "$E2E_DIR/Carol.err")"
logged Carol "Warning message received from" && e2e_fail "Carol obeyed the warning"
echo "ok: a warning reaches the trusting copy and the other refuses it"
passed=$((passed + 1))

# A shutdown closes B once its notice has run; its data survive.
ctl Alice send --to Bob "Before the shutdown" >/dev/null || e2e_fail "send to Bob failed"
bob_has() { [ "$(sql Bob Messages "SELECT count(*) FROM Messages WHERE \"MES:TEXT\"='Before the shutdown'")" = 1 ]; }
eventually 20 bob_has || e2e_fail "Bob never stored the message"
ctl Alice remote-shutdown --to "$bob" --to "$carol" >"$E2E_DIR/shutdown.txt" \
  || e2e_fail "remote-shutdown failed: $(cat "$E2E_DIR/shutdown.txt")"
bob_gone() { ! kill -0 "$PID_Bob" 2>/dev/null; }
eventually 30 bob_gone || e2e_fail "Bob's copy is still running"
wait "$PID_Bob" || e2e_fail "Bob's copy did not exit cleanly"
[ "$(sql Bob Messages 'PRAGMA integrity_check')" = ok ] || e2e_fail "Bob's Messages.db is damaged"
bob_has || e2e_fail "Bob's message is gone"
echo "ok: a shutdown closes the trusting copy cleanly and keeps its messages"
passed=$((passed + 1))

# C refused the shutdown, runs on and still takes messages.
eventually 20 logged Carol "Refused close-down command 2 from $admin" \
  || e2e_fail "Carol did not refuse the shutdown: $(cat "$E2E_DIR/Carol.err")"
kill -0 "$PID_Carol" 2>/dev/null || e2e_fail "Carol's copy stopped"
ctl Alice send --to Carol "Still with us?" >/dev/null || e2e_fail "send to Carol failed"
carol_has() { [ "$(sql Carol Messages "SELECT count(*) FROM Messages WHERE \"MES:RECEIVED\"=1 AND \"MES:TEXT\"='Still with us?'")" = 1 ]; }
eventually 20 carol_has || e2e_fail "Carol no longer takes messages"
echo "ok: the distrusting copy refuses the shutdown and goes on"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
