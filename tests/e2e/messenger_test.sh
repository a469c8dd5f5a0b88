#!/usr/bin/env bash
# Three copies of the program on hosts of their own, driven through the
# control command line: a message is stored once at the receiver and
# confirmed at the sender; a message for a stopped copy waits and goes out
# when it is back; a second copy on one host refuses to start and leaves the
# first alone.
set -euo pipefail
PROGRAM=${1:?path of bureau-telegraph}
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/messenger_copies.sh"
e2e_require_root
trap e2e_cleanup EXIT

three_hosts 10.234.0

copy_start "$A" Alice
copy_start "$B" Bob
copy_start "$C" Carol
eventually 20 online Alice Bob || e2e_fail "Alice never saw Bob online: $(ctl Alice people 2>&1)"
eventually 20 online Alice Carol || e2e_fail "Alice never saw Carol online: $(ctl Alice people 2>&1)"
passed=0

# A message from A is stored once at B, unread, and confirmed at A.
ctl Alice send --to Bob "Lunch at one?" >"$E2E_DIR/send1.txt" || e2e_fail "send failed: $(cat "$E2E_DIR/send1.txt")"
received_once() {
  [ "$(sql Bob Messages "SELECT count(*) FROM Messages WHERE \"MES:RECEIVED\"=1 AND \"MES:RECEIVEDNOTREAD\"=1 AND \"MES:TEXT\"='Lunch at one?' AND \"MES:FROMFIELD\"='Alice'")" = 1 ]
}
confirmed() {
  [ "$(sql Alice Messages "SELECT count(*) FROM Messages WHERE \"MES:SENT\"=1 AND \"MES:SENTNOTCONFIRMED\"=0 AND \"MES:TEXT\"='$1'")" = 1 ]
}
eventually 10 received_once || e2e_fail "Bob did not store the message once"
eventually 10 confirmed "Lunch at one?" || e2e_fail "Alice's copy was never confirmed"
ctl Bob unread | grep -q "^Unread messages: 1$" || e2e_fail "Bob's copy does not count it: $(ctl Bob unread)"
[ "$(sql Bob Messages 'SELECT count(*) FROM Messages')" = 1 ] || e2e_fail "Bob stored more than one record"
echo "ok: a message is stored once at the receiver and confirmed at the sender"
passed=$((passed + 1))

# A message for C while C is stopped waits unconfirmed, and goes out when C is back.
ctl Carol quit >/dev/null || e2e_fail "Carol's copy did not take quit"
wait "$PID_Carol" || e2e_fail "Carol's copy did not exit cleanly"
ctl Alice send --to Carol "Meeting moved to three" >"$E2E_DIR/send2.txt" || true
# The message is stored before the call returns.
[ "$(sql Alice Messages "SELECT \"MES:SENTNOTCONFIRMED\" FROM Messages WHERE \"MES:TEXT\"='Meeting moved to three'")" = 1 ] \
  || e2e_fail "the message for the stopped copy is not waiting unconfirmed"
copy_start "$C" Carol
carol_has_it() {
  [ "$(sql Carol Messages "SELECT count(*) FROM Messages WHERE \"MES:RECEIVED\"=1 AND \"MES:TEXT\"='Meeting moved to three'")" = 1 ]
}
eventually 60 carol_has_it || e2e_fail "Carol never got the waiting message"
eventually 20 confirmed "Meeting moved to three" || e2e_fail "the waiting message was never confirmed"
echo "ok: a message for a stopped copy waits and is delivered and confirmed when it is back"
passed=$((passed + 1))

# A second copy on A's host, on A's own data folder, refuses to start.
copy_start "$A" Alice2 Alice
e2e_wait_for_line() { grep -q "$2" "$E2E_DIR/$1.err" 2>/dev/null; }
eventually 20 e2e_wait_for_line Alice2 "This application is already running on your machine" \
  || e2e_fail "the second copy did not say it refuses: $(cat "$E2E_DIR/Alice2.err")"
kill -TERM "$PID_Alice2"
status=0
wait "$PID_Alice2" || status=$?
[ "$status" = 1 ] || e2e_fail "the second copy exited with $status, not 1"
ctl Alice send --to Bob "Still here" >/dev/null || e2e_fail "the first copy stopped answering"
eventually 10 confirmed "Still here" || e2e_fail "the first copy no longer delivers"
echo "ok: a second copy on one host refuses to start and leaves the first alone"
passed=$((passed + 1))

# SIGTERM closes a copy through its orderly shutdown.
kill -TERM "$PID_Bob"
wait "$PID_Bob" || e2e_fail "Bob's copy did not close cleanly on SIGTERM"
echo "ok: SIGTERM closes a copy cleanly"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
