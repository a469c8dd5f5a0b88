#!/usr/bin/env bash
# The files a desktop reads about the program pass the validators the
# distribution uses: menu and start-up entries, AppStream metadata, and the
# manual page; the newest release they record is the program's version.
set -euo pipefail
DATA=${1:?the data folder of the sources}
MANPAGE=${2:?the manual page as built}
VERSION=${3:?the package version}
failed=0
check() {
  local what=$1
  shift
  if out=$("$@" 2>&1); then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    echo "$out"
    failed=1
  fi
}

check "menu entry" desktop-file-validate "$DATA/com.tarnwick.BureauTelegraph.desktop"
check "start-up entry" desktop-file-validate "$DATA/com.tarnwick.BureauTelegraph.autostart.desktop"
check "AppStream metadata" appstreamcli validate --no-net "$DATA/com.tarnwick.BureauTelegraph.metainfo.xml"

# groff names every macro or escape it cannot make sense of.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$MANPAGE" 2>&1 >/dev/null)
if [ -z "$warnings" ]; then echo "ok: manual page"; else echo "FAIL: manual page: $warnings"; failed=1; fi

# Both entries start the same program with no arguments: the program's own
# rule decides whether the window shows.
for entry in com.tarnwick.BureauTelegraph.desktop com.tarnwick.BureauTelegraph.autostart.desktop; do
  if ! grep -qx "Exec=bureau-telegraph" "$DATA/$entry"; then
    echo "FAIL: $entry does not start plain bureau-telegraph"
    failed=1
  fi
done
# A release that forgets one of them shows an old version in the software
# centre or the package's changelog.
metainfo_release=$(grep -o -m1 '<release version="[^"]*"' "$DATA/com.tarnwick.BureauTelegraph.metainfo.xml" | cut -d'"' -f2)
changelog_release=$(sed -n '1s/^bureau-telegraph (\([^)]*\)).*/\1/p' "$DATA/changelog")
for pair in "metadata:$metainfo_release" "changelog:$changelog_release"; do
  if [ "${pair#*:}" = "$VERSION" ]; then
    echo "ok: ${pair%%:*} records release $VERSION"
  else
    echo "FAIL: ${pair%%:*} records release '${pair#*:}', the program is $VERSION"
    failed=1
  fi
done
exit $failed
