#!/usr/bin/env bash
# Messages between three copies on hosts of their own while copies are killed
# (SIGKILL) and restarted and links are cut and restored: at the end every
# message is stored exactly once at its receiver and confirmed at its sender,
# and every data file is intact. A second round runs with a lossy link:
# reordering and slow too where the kernel has netem.
#
# FAULT_MESSAGES (100), FAULT_KILLS (2), FAULT_CUTS (1) size a round;
# FAULT_DEADLINE (seconds, 150) bounds the wait for delivery;
# FAULT_SEED picks the pairs (printed, to repeat a run).
# Each copy runs on a machine of its own name; FAULT_SHARED_HOST_NAME=1 runs
# them under one name, where the transport tells them apart by suffix
# letters that pass from copy to copy as they restart.
set -euo pipefail
PROGRAM=${1:?path of bureau-telegraph}
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/messenger_copies.sh"
e2e_require_root
trap e2e_cleanup EXIT

MESSAGES=${FAULT_MESSAGES:-100}
KILLS=${FAULT_KILLS:-2}
CUTS=${FAULT_CUTS:-1}
DEADLINE=${FAULT_DEADLINE:-150}
SEED=${FAULT_SEED:-$$}
RANDOM=$SEED
echo "fault test: $MESSAGES messages, $KILLS kills, $CUTS link cuts, seed $SEED${FAULT_SHARED_HOST_NAME:+, one host name}"

three_hosts 10.236.0
[ -n "${FAULT_SHARED_HOST_NAME:-}" ] || export COPY_OWN_HOST_NAMES=1
NAMES=(Alice Bob Carol)
declare -A HOST=([Alice]=$A [Bob]=$B [Carol]=$C)
declare -A DOWN=() CUT=()
PENDING=""
DEFERRED=0
EXPECTED="$E2E_DIR/expected.txt"
: >"$EXPECTED"

for name in "${NAMES[@]}"; do copy_start "${HOST[$name]}" "$name"; done
for name in "${NAMES[@]}"; do
  for other in "${NAMES[@]}"; do
    [ "$name" = "$other" ] && continue
    eventually 30 online "$name" "$other" || e2e_fail "$name never saw $other online: $(ctl "$name" people 2>&1)"
  done
done

stored_at_sender() {
  [ "$(sql "$1" Messages "SELECT count(*) FROM Messages WHERE \"MES:SENT\"=1 AND \"MES:TEXT\"='$2'")" != 0 ]
}

# deliver FROM TO TEXT: one send through FROM's control command line. A copy
# that is down cannot take it, nor one that does not list TO yet (a copy
# killed before it saved its To list meets people again as they announce):
# the send is kept for flush_pending. A failed call that still stored the
# message is not sent twice.
deliver() {
  local from=$1 to=$2 text=$3
  if [ -z "${DOWN[$from]:-}" ]; then
    ctl "$from" send --to "$to" "$text" </dev/null >/dev/null 2>&1 && return 0
    stored_at_sender "$from" "$text" && return 0
  fi
  PENDING+="$from $to $text"$'\n'
  DEFERRED=$((DEFERRED + 1))
}

# flush_pending: tries the kept sends again.
flush_pending() {
  local pending=$PENDING from to text
  PENDING=""
  while read -r from to text; do
    [ -n "$from" ] && deliver "$from" "$to" "$text"
  done <<<"$pending"
  [ -z "$PENDING" ]
}

send_message() {
  local from=${NAMES[RANDOM % 3]} to
  to=$from
  while [ "$to" = "$from" ]; do to=${NAMES[RANDOM % 3]}; done
  local text
  text=$(printf 'r%s-m%04d-%s-%s' "$1" "$2" "$from" "$to")
  echo "$text $from $to" >>"$EXPECTED"
  deliver "$from" "$to" "$text"
}

kill_copy() {
  local name=$1 pid_var="PID_$1"
  kill -KILL "${!pid_var}"
  wait "${!pid_var}" 2>/dev/null || true
  DOWN[$name]=1
  echo "killed $name"
}

restart_copy() {
  local name=$1
  [ -n "${DOWN[$name]:-}" ] || return 0
  # A copy whose first announcement cannot go out does not start: it comes
  # back with its link.
  if [ -n "${CUT[$name]:-}" ]; then
    echo "$name's copy waits for its link to start"
    return
  fi
  copy_start "${HOST[$name]}" "$name"
  eventually 30 ctl "$name" people || e2e_fail "$name's copy did not come back: $(cat "$E2E_DIR/$name.err")"
  unset "DOWN[$name]"
  echo "restarted $name"
}

cut_link() {
  ip -n "${HOST[$1]}" link set eth0 down
  CUT[$1]=1
  echo "cut $1's link"
}

restore_link() {
  ip -n "${HOST[$1]}" link set eth0 up
  # Taking the link down dropped its limited-broadcast route; put it back
  # as the host set it up.
  ip -n "${HOST[$1]}" route replace 255.255.255.255/32 dev eth0
  unset "CUT[$1]"
  echo "restored $1's link"
  if [ -n "${DOWN[$1]:-}" ]; then restart_copy "$1"; fi
}

# run_round ROUND: MESSAGES messages; kill k goes at the start of segment k
# (of KILLS + 1) and its restart half a segment later; the cuts are spread
# the same way, a quarter segment off the kills so both happen alone and
# together.
run_round() {
  local round=$1 i k
  local -A at=()
  local kill_step=$((MESSAGES / (KILLS + 1))) cut_step=$((MESSAGES / (CUTS + 1)))
  for ((k = 1; k <= KILLS; k++)); do
    local victim=${NAMES[(k - 1) % 3]}
    at[$((k * kill_step))]+="kill_copy $victim;"
    at[$((k * kill_step + kill_step / 2))]+="restart_copy $victim;"
  done
  for ((k = 1; k <= CUTS; k++)); do
    local cut=${NAMES[(k + 1) % 3]}
    at[$((k * cut_step - cut_step / 4))]+="cut_link $cut;"
    at[$((k * cut_step + cut_step / 4))]+="restore_link $cut;"
  done
  for ((i = 0; i < MESSAGES; i++)); do
    if [ -n "${at[$i]:-}" ]; then
      eval "${at[$i]}"
      flush_pending || true
    fi
    send_message "$round" "$i"
  done
  for name in "${!DOWN[@]}"; do restart_copy "$name"; done
  eventually "$DEADLINE" flush_pending || e2e_fail "sends still refused: $PENDING"
  echo "round $round: $MESSAGES messages sent; send calls put off until the copy was back or knew the person: $DEFERRED"
}

# tally: the counts over every message sent so far; true when each one is
# stored once at its receiver and confirmed at its sender. What is wrong is
# listed in problems.txt.
tally() {
  local name
  : >"$E2E_DIR/problems.txt"
  for name in "${NAMES[@]}"; do
    sql "$name" Messages "SELECT 'R', \"MES:TEXT\" FROM Messages WHERE \"MES:RECEIVED\"=1" | sed "s/^/$name|/"
    sql "$name" Messages "SELECT 'S', \"MES:TEXT\", \"MES:SENTNOTCONFIRMED\" FROM Messages WHERE \"MES:SENT\"=1" |
      sed "s/^/$name|/"
  done >"$E2E_DIR/records.txt"
  awk -F'|' -v problems="$E2E_DIR/problems.txt" '
    FNR == NR { split($0, f, " "); text[f[1]] = 1; from[f[1]] = f[2]; to[f[1]] = f[3]; sent++; next }
    $2 == "R" { if (!($3 in text) || to[$3] != $1) { stray++; print "stray at " $1 ": " $0 >problems; next }
                received[$3]++ }
    $2 == "S" { if (!($3 in text) || from[$3] != $1) { stray++; print "stray at " $1 ": " $0 >problems; next }
                outgoing[$3]++
                if ($4 == 0) confirmed_rows[$3]++ }
    END {
      for (t in text) {
        if (received[t] >= 1) stored++; else missing++
        if (received[t] > 1) duplicates += received[t] - 1
        if (outgoing[t] > 1) duplicates += outgoing[t] - 1
        if (outgoing[t] >= 1 && confirmed_rows[t] == outgoing[t]) confirmed++; else unconfirmed++
        if (received[t] != 1 || outgoing[t] != 1 || confirmed_rows[t] != 1)
          printf "%s: stored %d at the receiver, %d at the sender, %d confirmed\n", t, received[t], outgoing[t], confirmed_rows[t] >problems
      }
      printf "sent %d, stored at receivers %d, duplicates %d, missing %d, confirmed %d, unconfirmed %d, stray records %d\n",
        sent, stored, duplicates, missing, confirmed, unconfirmed, stray
      exit !(stored == sent && duplicates == 0 && confirmed == sent && stray == 0)
    }' "$EXPECTED" "$E2E_DIR/records.txt"
}

# settle LABEL: waits for every message to arrive and be confirmed.
settle() {
  local end=$((SECONDS + DEADLINE)) start=$SECONDS
  until tally >"$E2E_DIR/tally.txt"; do
    [ $SECONDS -ge $end ] && break
    sleep 1
  done
  echo "$1: $(cat "$E2E_DIR/tally.txt") (settled in $((SECONDS - start))s)"
  tally >/dev/null || e2e_fail "$1: messages lost, doubled or unconfirmed after ${DEADLINE}s:
$(sort "$E2E_DIR/problems.txt")"
}

check_files() {
  local name file result
  for name in "${NAMES[@]}"; do
    for file in Messages Address ToList; do
      result=$(sql "$name" "$file" "PRAGMA integrity_check")
      [ "$result" = ok ] || e2e_fail "$name's $file.db: $result"
    done
  done
  echo "ok: every data file passes its integrity check"
}

run_round 1
settle "kills and cuts"
check_files

# Bob's link loses 5 % of its packets; with netem it also delays them 50 ms
# and reorders some. A kernel without netem still drops them by the
# firewall's random match, both ways.
lossy_link() {
  if ip netns exec "$B" tc qdisc add dev eth0 root netem loss 5% delay 50ms reorder 25% 50% 2>/dev/null; then
    echo "lossy link: 5 % loss, 50 ms delay, reordering (netem)"
  elif ip netns exec "$B" iptables -A INPUT -i eth0 -m statistic --mode random --probability 0.05 -j DROP 2>/dev/null &&
    ip netns exec "$B" iptables -A OUTPUT -o eth0 -m statistic --mode random --probability 0.05 -j DROP; then
    echo "lossy link: 5 % loss each way (iptables; this kernel has no netem to delay and reorder)"
  else
    return 1
  fi
}

if lossy_link; then
  run_round 2
  settle "kills and cuts on a lossy link"
  check_files
else
  echo "SKIP: lossy link round: neither netem nor the firewall's random match is here"
fi
echo "1 passed, 0 failed"
