# Helpers for tests that run nodes on hosts of their own: network namespaces
# joined by bridges, all inside one "switch" namespace. Sourced, not run.
# Everything made is recorded and removed by e2e_cleanup, even on failure.

E2E_PREFIX="bt$$"
E2E_SWITCH="${E2E_PREFIX}sw"
E2E_DIR=$(mktemp -d)
E2E_PIDS=()
E2E_NAMESPACES=()

e2e_require_root() {
  if [ "$(id -u)" -ne 0 ] || ! ip netns add "${E2E_PREFIX}probe" 2>/dev/null; then
    echo "SKIP: network namespaces need root"
    exit 77
  fi
  ip netns del "${E2E_PREFIX}probe"
}

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ns in "${E2E_NAMESPACES[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$E2E_DIR"
}

e2e_fail() {
  echo "FAIL: $*"
  for f in "$E2E_DIR"/*.out; do
    [ -f "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }
  done
  exit 1
}

e2e_namespace() {
  ip netns add "$1"
  E2E_NAMESPACES+=("$1")
  ip -n "$1" link set lo up
}

# e2e_bridge NAME: a bridge in the switch namespace.
e2e_bridge() {
  if [[ ! " ${E2E_NAMESPACES[*]} " =~ " ${E2E_SWITCH} " ]]; then e2e_namespace "$E2E_SWITCH"; fi
  ip -n "$E2E_SWITCH" link add "$1" type bridge
  ip -n "$E2E_SWITCH" link set "$1" up
}

# e2e_attach NS IF ADDRESS/PREFIX BRIDGE: an interface of host NS on BRIDGE.
e2e_attach() {
  local ns=$1 ifname=$2 address=$3 bridge=$4
  local peer="${ns: -3}${ifname}"
  ip link add "$ifname" netns "$ns" type veth peer name "$peer" netns "$E2E_SWITCH"
  ip -n "$E2E_SWITCH" link set "$peer" master "$bridge" up
  ip -n "$ns" addr add "$address" brd + dev "$ifname"
  ip -n "$ns" link set "$ifname" up
  # Limited broadcasts leave by the first interface only, as on a real host.
  ip -n "$ns" route replace 255.255.255.255/32 dev "$ifname" 2>/dev/null || true
}

# e2e_start NS NAME ARGS...: starts wirelay-node in NS with its own identity;
# its output goes to $E2E_DIR/NAME.out.
e2e_start() {
  local ns=$1 name=$2
  shift 2
  mkdir -p "$E2E_DIR/$name.config"
  ip netns exec "$ns" env XDG_CONFIG_HOME="$E2E_DIR/$name.config" \
    "$WIRELAY_NODE" --netname "$name" "$@" >"$E2E_DIR/$name.out" 2>"$E2E_DIR/$name.err" &
  E2E_PIDS+=($!)
  eval "E2E_PID_$name=$!"
}

# e2e_wait_for NAME PATTERN SECONDS: waits until NAME's output has a line
# matching PATTERN.
e2e_wait_for() {
  local name=$1 pattern=$2 seconds=$3
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    grep -q -E "$pattern" "$E2E_DIR/$name.out" 2>/dev/null && return 0
    sleep 0.2
  done
  e2e_fail "$name never printed '$pattern' within ${seconds}s"
}

e2e_count() {
  grep -c -E "$2" "$E2E_DIR/$1.out" 2>/dev/null || true
}
