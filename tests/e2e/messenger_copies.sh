# Helpers for tests that run whole copies of the program on hosts of their
# own (see netns.sh). Each copy has its own HOME, data folder and identity,
# and runs offscreen. Sourced, not run.

# copy_home NAME: the copy's home folder; its data folder is NAME.home/data.
copy_home() { echo "$E2E_DIR/$1.home"; }

# copy_env NAME: the environment a copy and its control calls run in.
copy_env() {
  local home
  home=$(copy_home "$1")
  echo "HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share" \
    "XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen"
}

# three_hosts NET: hosts A, B and C (their namespaces in $A, $B, $C) on one
# bridge, at NET.1, NET.2 and NET.3 (NET like 10.234.0).
three_hosts() {
  A="${E2E_PREFIX}a" B="${E2E_PREFIX}b" C="${E2E_PREFIX}c"
  e2e_bridge br0
  local host number=1
  for host in "$A" "$B" "$C"; do
    e2e_namespace "$host"
    e2e_attach "$host" eth0 "$1.$number/24" br0
    number=$((number + 1))
  done
}

# copy_start NS NAME [DATA-NAME]: starts the program in NS as user NAME, on
# the data folder of DATA-NAME (its own by default); output in NAME.out/.err.
copy_start() {
  local ns=$1 name=$2 data=${3:-$2}
  local home
  home=$(copy_home "$data")
  mkdir -p "$home/data" "$home/run"
  chmod 700 "$home/run"
  local ini="$home/data/tarnwick_bureau_telegraph.ini"
  [ -f "$ini" ] || printf '[Tarnwick Bureau Telegraph]\nName=%s\n' "$name" >"$ini"
  # COPY_OWN_HOST_NAMES: each copy on a machine of its own name (NAME-pc),
  # as in an office; otherwise all share the test machine's host name.
  local uts=()
  if [ -n "${COPY_OWN_HOST_NAMES:-}" ]; then
    uts=(unshare --uts sh -c "hostname ${name,,}-pc && exec \"\$0\" \"\$@\"")
  fi
  # shellcheck disable=SC2046
  # shellcheck disable=SC2086
  ip netns exec "$ns" "${uts[@]}" env $(copy_env "$data") "$PROGRAM" --workdir "$home/data" ${COPY_ARGS:-} \
    >"$E2E_DIR/$name.out" 2>"$E2E_DIR/$name.err" &
  E2E_PIDS+=($!)
  eval "PID_$name=$!"
}

# ctl NAME COMMAND ARGS...: a control call on NAME's copy.
ctl() {
  local name=$1
  shift
  # shellcheck disable=SC2046
  env $(copy_env "$name") "$PROGRAM" "$@" --workdir "$(copy_home "$name")/data"
}

# eventually SECONDS COMMAND...: retries COMMAND until it succeeds.
eventually() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# sql NAME FILE QUERY: a query on one of NAME's data files; it waits out a
# running copy's write instead of failing on its lock.
sql() { sqlite3 -readonly -cmd ".timeout 5000" "$(copy_home "$1")/data/$2.db" "$3"; }

# online NAME PERSON: NAME's To list shows PERSON online.
online() { ctl "$1" people | grep -q -P "^$2\t.*\tyes$"; }
offline() { ctl "$1" people | grep -q -P "^$2\t.*\tno$"; }
