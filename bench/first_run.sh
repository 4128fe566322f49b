#!/usr/bin/env bash
# A new user's first run, measured on a fresh Debian 12: a minimal system
# made with debootstrap, with make and git, where make run installs what it
# needs, builds and starts the editor (headless here, so that it ends at its
# first wait). Says the packages make run installed (their count and
# installed size, make and git not counted), the time from make run to the
# editor, and the build alone again from an empty build folder: its steps
# and seconds. Needs root, debootstrap and Debian's mirror; the system lives
# in build-firstrun/ of this tree (its base kept for the next run).
#
# usage: sudo bench/first_run.sh [REV]   (default HEAD; JOBS=4 the build's jobs;
#        DISPLAY=:0 as a desktop's make run, which installs the window's packages:
#        the run itself stays headless)
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-HEAD}
jobs=${JOBS:-4}
top=$PWD/build-firstrun
mkdir -p "$top"
if [[ ! -x $top/base/bin/bash ]]; then
  debootstrap --variant=minbase bookworm "$top/base" http://deb.debian.org/debian >"$top/debootstrap.log"
fi
rm -rf "$top/run"
cp -a "$top/base" "$top/run"
git clone -q "$PWD" "$top/run/root/src"
git -C "$top/run/root/src" checkout -q "$rev"

cat >"$top/run/root/first-run" <<'INSIDE'
set -uo pipefail
size() { dpkg-query -W -f='${Installed-Size}\n' | awk '{s+=$1} END {print s}'; }
count() { dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'; }
now() { date +%s.%N; }
apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends make git >/dev/null 2>&1
cd /root/src
s0=$(size) c0=$(count) t0=$(now)
env ${2:+DISPLAY=$2} PCHOST=headless make run JOBS=$1 >/root/make-run.log 2>&1 || { tail -20 /root/make-run.log; exit 1; }
t1=$(now)
echo "make run installed $(($(count) - c0)) packages, $((($(size) - s0) / 1024)) MiB; to the editor in $(awk "BEGIN {print $t1 - $t0}") s"
rm -rf build
t0=$(now)
cmake --preset dev >/dev/null && cmake --build --preset programs -j "$1" >/root/build.log 2>&1
t1=$(now)
echo "the build alone: $(grep -Eo '^\[[0-9]+/[0-9]+\]' /root/build.log | tail -1 | tr -d '[]' | cut -d/ -f2) steps, $(awk "BEGIN {print $t1 - $t0}") s at $1 jobs"
INSIDE

unshare -m --propagation private bash -c '
  root=$1 jobs=$2 display=$3
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 bash /root/first-run "$jobs" "$display"
' first-run "$top/run" "$jobs" "${DISPLAY:-}"
