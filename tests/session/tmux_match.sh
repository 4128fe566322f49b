#!/usr/bin/env bash
# Two drox players at two terminal hosts in tmux, in one match over
# loopback: F12 twice on one side runs both at 64x, each pane's note saying
# who asked for it, and both pass the title's 405 s tone sweep together (a
# digest compared each second of it); a third pane watches them live.
#
# usage: tmux_match.sh BUILD_BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

work=$(mktemp -d)
server="pcmatch-$$"
sockets="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"
cleanup() {
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -f "$sockets/$server"
  rm -rf "$work"
}
trap cleanup EXIT
unset TMUX TMUX_PANE

T() { tmux -L "$server" -f /dev/null "$@"; }
fail() {
  echo "FAIL: $*"
  for p in one two three; do echo "---- $p ----"; T capture-pane -p -t "$p" 2>/dev/null || true; cat "$work/$p.err" 2>/dev/null || true; done
  exit 1
}
# Waits until pane $1 shows $2 (grep -F), at most $3 tenths of a second.
wait_for() {
  for _ in $(seq "${3:-100}"); do
    T capture-pane -p -t "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "$1 never showed: $2"
}
# A pane running drox in a folder of its own, its standard error kept.
start() {  # name, PCHOST_PEER
  mkdir -p "$work/$1"
  T new-session -d -s "$1" -x 80 -y 25 -c "$work/$1" \
    "env PCHOST=terminal PCHOST_AUDIO=off TMPDIR='$work/$1' PCHOST_PEER='$2' '$bin/drox' 2>'$work/$1.err'; sleep 600"
  T set -t "$1" status off
}

start one listen:0
peer=""
for _ in $(seq 100); do
  peer=$(grep -o 'PCHOST_PEER=[^ ]*' "$work/one.err" 2>/dev/null | head -1 | cut -d= -f2) && [[ -n "$peer" ]] && break
  sleep 0.1
done
[[ -n "$peer" ]] || fail "the offering side said no address"
at="127.0.0.1:${peer##*:}"
start two "$at"
wait_for one "match: delay"
wait_for two "match: delay"

T send-keys -t one F12
sleep 0.3
T send-keys -t one F12
wait_for one "speed 64x, asked for here" 50
wait_for two "speed 64x, asked for by the other player" 50

start three "watch:$at"
wait_for three "watching the match live" 100
# 405 s of the sweep at 64x are 6.3 s.
sleep 7
for p in one two three; do T send-keys -t "$p" C-c; done
for _ in $(seq 50); do
  grep -q "digests compared" "$work/one.err" && grep -q "digests compared" "$work/two.err" && grep -q "watched the match" "$work/three.err" && break
  sleep 0.1
done
for p in one two; do
  grep -q "went apart" "$work/$p.err" && fail "$p went apart"
  compared=$(grep -o '[0-9]* digests compared' "$work/$p.err" | cut -d' ' -f1)
  [[ "${compared:-0}" -ge 400 ]] || fail "$p compared ${compared:-no} digests, not the sweep's 405"
done
echo "PASS: both passed the title together at 64x ($compared digests compared), and a third pane watched"
