#!/usr/bin/env bash
# The start-up entry and the program's hidden-start rule together, on a real
# X screen with a window manager: started at log-in before the panel, a copy
# waits minimized and goes to the notification area when the panel comes; a
# copy started while unread messages wait shows its window; minimized, the
# window goes to the notification area, and a click on the icon brings it back.
set -euo pipefail
PROGRAM_DIR=$(dirname "$(realpath "${1:?path of bureau-telegraph}")")
ENTRY=${2:?the start-up entry}
here=$(dirname "$0")
source "$here/../e2e/netns.sh"
source "$here/../e2e/messenger_copies.sh"
e2e_require_root
for tool in Xvfb openbox trayer xdotool xprop; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup"
done

SCREEN_PIDS=()
cleanup() {
  for pid in "${SCREEN_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  e2e_cleanup
}
trap cleanup EXIT

display=120
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$E2E_DIR/xvfb.log" 2>&1 &
SCREEN_PIDS+=($!)
eventually 10 xprop -root || e2e_fail "Xvfb did not start: $(cat "$E2E_DIR/xvfb.log")"
openbox >"$E2E_DIR/openbox.log" 2>&1 &
SCREEN_PIDS+=($!)
eventually 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  e2e_fail "openbox did not start: $(cat "$E2E_DIR/openbox.log")"

# The session runs the entry's command line, as the desktop does.
command_line=$(sed -n 's/^Exec=//p' "$ENTRY")
cat >"$E2E_DIR/session" <<SESSION
#!/bin/sh
PATH="$PROGRAM_DIR:\$PATH" exec $command_line "\$@"
SESSION
chmod +x "$E2E_DIR/session"
PROGRAM=$E2E_DIR/session

three_hosts 10.237.0
# A later start: the first one, which shows the window, is long past.
mkdir -p "$(copy_home Alice)/data"
printf '[Tarnwick Bureau Telegraph]\nName=Alice\nWindowHideOnLoad=1\n' \
  >"$(copy_home Alice)/data/tarnwick_bureau_telegraph.ini"

# window_state: Normal, Iconic or Withdrawn, as the window manager keeps it.
window_state() {
  local id
  id=$(xdotool search --name '^Tarnwick Bureau Telegraph$' 2>/dev/null | head -1)
  [ -n "$id" ] || { echo none; return; }
  local state
  state=$(xprop -id "$id" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')
  echo "${state:-Withdrawn}"
}
state_is() { [ "$(window_state)" = "$1" ]; }

start_alice() {
  # shellcheck disable=SC2046
  ip netns exec "$A" env $(copy_env Alice) QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
    "$PROGRAM" --workdir "$(copy_home Alice)/data" >"$E2E_DIR/Alice.out" 2>"$E2E_DIR/Alice.err" &
  E2E_PIDS+=($!)
  PID_Alice=$!
  eventually 30 ctl Alice unread || e2e_fail "Alice's copy never answered: $(cat "$E2E_DIR/Alice.err")"
}

# Log-in: the program comes before the panel.
mkdir -p "$(copy_home Alice)/run" && chmod 700 "$(copy_home Alice)/run"
start_alice
eventually 10 state_is Iconic || e2e_fail "without a panel the window is $(window_state), not minimized"
echo "ok: started before the panel, the window waits minimized on the task bar"
trayer --edge bottom --align right --widthtype request --height 28 >"$E2E_DIR/trayer.log" 2>&1 &
SCREEN_PIDS+=($!)
eventually 10 state_is Withdrawn || e2e_fail "when the panel came the window stayed $(window_state)"

echo "ok: when the panel comes, the window goes to the notification area"

# A message arrives while Alice's copy is closed; the next start shows it.
copy_start "$B" Bob
eventually 30 online Bob Alice || e2e_fail "Bob never saw Alice online: $(ctl Bob people 2>&1)"
ctl Alice quit >/dev/null
wait "$PID_Alice" || e2e_fail "Alice's copy did not exit cleanly"
ctl Bob send --to Alice "Are you in today?" >/dev/null || true
start_alice
alice_has_it() { ctl Alice unread | grep -q '^Unread messages: 1$'; }
eventually 30 alice_has_it ||
  e2e_fail "the waiting message never reached Alice: $(ctl Alice unread 2>&1)"
eventually 10 state_is Normal || e2e_fail "with a message waiting the window is $(window_state)"
echo "ok: started while a message waits, the window shows"

# Minimizing it sends it to the notification area, not the task bar.
xdotool windowminimize "$(xdotool search --name '^Tarnwick Bureau Telegraph$' | head -1)"
eventually 10 state_is Withdrawn || e2e_fail "a minimized window stayed $(window_state)"
echo "ok: minimized, the window goes to the notification area"

# A click on its icon brings it back.
panel=$(xdotool search --name '^panel$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
eventually 10 state_is Normal || e2e_fail "a click on the icon left the window $(window_state)"
echo "ok: a click on the icon brings the window back"
