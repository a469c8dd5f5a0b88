#!/usr/bin/env bash
# Installs the Debian package with apt, as an administrator would, and checks
# it as a user would: lintian finds no error or warning; the installed files
# are where the desktop looks for them; the installed program answers
# --version and --help; two copies on hosts of their own find each other,
# deliver a message, and close on the control command line. The package is
# removed again at the end, so the machine is left as it was; where it was
# installed before, only lintian runs.
set -euo pipefail
DEB=$(realpath "${1:?the .deb to check}")
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root"
  exit 0
fi
source "$(dirname "$0")/../e2e/netns.sh"
source "$(dirname "$0")/../e2e/messenger_copies.sh"
PROGRAM=/usr/bin/bureau-telegraph
finish() {
  e2e_cleanup
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq bureau-telegraph >/dev/null 2>&1 || true
}
trap finish EXIT

echo "--- lintian $(basename "$DEB")"
# Root may run it; the notice about that is no finding.
status=0
lintian --fail-on error,warning "$DEB" >"$E2E_DIR/lintian.out" 2>&1 || status=$?
grep -v "running with root privileges" "$E2E_DIR/lintian.out" || true
[ $status -eq 0 ] || e2e_fail "lintian found errors or warnings"
echo "ok: lintian finds no error or warning"

# A machine where someone installed the program keeps it as it is.
if dpkg-query -W -f='${Status}' bureau-telegraph 2>/dev/null | grep -q "install ok installed"; then
  trap e2e_cleanup EXIT
  echo "SKIP: bureau-telegraph is installed here; installing this build would replace it"
  exit 0
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$DEB" >"$E2E_DIR/apt.out" 2>&1 ||
  { cat "$E2E_DIR/apt.out"; e2e_fail "apt could not install the package"; }
echo "ok: apt installed $(dpkg-query -W -f='${Package} ${Version}' bureau-telegraph)"

id=com.tarnwick.BureauTelegraph
for file in /usr/bin/bureau-telegraph /usr/share/applications/$id.desktop \
  /etc/xdg/autostart/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/$id.svg /usr/share/icons/hicolor/48x48/apps/$id.png \
  /usr/share/man/man1/bureau-telegraph.1.gz /usr/share/bash-completion/completions/bureau-telegraph \
  /etc/ufw/applications.d/bureau-telegraph /usr/share/doc/bureau-telegraph/copyright; do
  [ -f "$file" ] || e2e_fail "the package did not install $file"
done
echo "ok: program, menu and start-up entries, metadata, icons, manual, completion, firewall profile"
desktop-file-validate /usr/share/applications/$id.desktop /etc/xdg/autostart/$id.desktop ||
  e2e_fail "the installed entries do not validate"
[ "$(man -w bureau-telegraph)" = /usr/share/man/man1/bureau-telegraph.1.gz ] || e2e_fail "man does not find the page"
ufw app info "Bureau Telegraph" | grep -q "2230/udp" || e2e_fail "ufw does not read the profile: $(ufw app info 'Bureau Telegraph' 2>&1)"
echo "ok: man finds the page; ufw reads the profile"

version=$("$PROGRAM" --version)
[[ $version == "bureau-telegraph (Tarnwick Bureau Telegraph) "* ]] || e2e_fail "--version said: $version"
"$PROGRAM" --help | grep -q "remote-shutdown" || e2e_fail "--help lists no commands"
echo "ok: $version"

# Two copies of the installed program, offscreen, each on a host of its own.
three_hosts 10.236.0
copy_start "$A" Alice
copy_start "$B" Bob
eventually 30 online Alice Bob || e2e_fail "the installed copies never met: $(ctl Alice people 2>&1)"
ctl Alice send --to Bob "Installed and running" >/dev/null || e2e_fail "send failed"
delivered() {
  [ "$(sql Bob Messages "SELECT count(*) FROM Messages WHERE \"MES:TEXT\"='Installed and running'")" = 1 ]
}
eventually 20 delivered || e2e_fail "Bob never received the message"
echo "ok: two installed copies met and delivered a message"
# The first start showed the window and noted that later ones start hidden.
grep -Eq "^WindowHideOnLoad *= *1" "$(copy_home Alice)/data/tarnwick_bureau_telegraph.ini" ||
  e2e_fail "the first start did not note the hidden start"
for name in Alice Bob; do
  ctl "$name" quit >/dev/null || e2e_fail "$name's copy did not take quit"
  pid_var="PID_$name"
  wait "${!pid_var}" || e2e_fail "$name's copy did not exit cleanly"
done
echo "ok: both copies closed on the control command line"
echo "PASS: the package installs and runs"
