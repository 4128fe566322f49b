#!/usr/bin/env bash
# drox on the terminal host inside tmux, which has no image protocol: its
# title is drawn in block glyphs (quadrants by default, sextants when asked
# for), and tmux passes them, four-byte characters included, into its cells;
# the host sends tmux no query of the kitty graphics protocol (tmux takes an
# APC string for the pane's title).
#
# usage: tmux_drox_graphics.sh BUILD_BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
# tmux and grep read the screen's glyphs as UTF-8 whatever the locale of
# the shell that started the test (over SSH often none).
export LC_ALL=C.UTF-8
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

server="pcterm-drox-$$"
# tmux leaves a killed server's socket behind.
sockets="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -f "$sockets/$server"' EXIT
unset TMUX TMUX_PANE
T() { tmux -L "$server" -f /dev/null "$@"; }

# The caption's rows: how many cells hold a glyph of the range given (as a
# grep -P class), once the caption is there (at most 10 s).
caption_cells() {  # session, class
  local n=0
  for _ in $(seq 200); do
    n=$(T capture-pane -p -t "$1" | head -4 | grep -oP "$2" | wc -l)
    [ "$n" -ge 40 ] && break
    sleep 0.05
  done
  echo "$n"
}

for kind in quadrants sextants; do
  setting=  # the default inside tmux: quadrants, after no image query
  class='[\x{2596}-\x{259F}\x{2580}\x{2584}\x{258C}\x{2590}]'
  if [ "$kind" = sextants ]; then
    setting=sextants
    class='[\x{1FB00}-\x{1FB3B}]'
  fi
  T new-session -d -s "$kind" -x 120 -y 40 \
    "env PCHOST=terminal PCHOST_AUDIO=off PCHOST_GRAPHICS=$setting LANG=C.UTF-8 $bin/drox"
  # The server outlives the session killed below: one that exits as its last
  # session goes can still take the next new-session's connection and drop
  # it ("server exited unexpectedly"), as a loaded machine shows now and then.
  T set -s exit-empty off
  n=$(caption_cells "$kind" "$class")
  if [ "$n" -lt 40 ]; then
    echo "FAIL: $kind: $n cells of the caption in block glyphs"
    T capture-pane -p -t "$kind" | head -6
    exit 1
  fi
  plain=$(T capture-pane -p -t "$kind")
  if grep -q $'\xef\xbf\xbd' <<<"$plain"; then
    echo "FAIL: $kind: tmux shows replacement characters"
    exit 1
  fi
  # The caption is white (bright white of the 16 colours inside tmux, whose
  # TERM says nothing of 24-bit colour, or the 24-bit value).
  # (Each output taken whole before grep reads it: grep -q leaves at its
  # first match, and under pipefail a writer's broken pipe fails the test.)
  coloured=$(T capture-pane -e -p -t "$kind")
  coloured=$(sed -n 1,4p <<<"$coloured")
  if ! grep -qE '(\[|;)(97|38;2;255;255;255)(;|m)' <<<"$coloured"; then
    echo "FAIL: $kind: no white in the caption's rows"
    exit 1
  fi
  # No query of the kitty graphics protocol reached tmux, which would have
  # made it the pane's title.
  title=$(T display -p -t "$kind" '#{pane_title}')
  if [[ "$title" == G* ]]; then
    echo "FAIL: $kind: the pane's title is '$title'"
    exit 1
  fi
  echo "ok: $kind: $n cells of the caption in block glyphs"
  T kill-session -t "$kind"
done
