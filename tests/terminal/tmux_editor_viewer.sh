#!/usr/bin/env bash
# The real gyfedit and gyfview on the terminal host inside tmux: keys sent with
# send-keys, the mouse through a tmux client with tmux's mouse on, the screen
# read back with capture-pane, the files the commands write checked on disk,
# and the pane's modes checked after the editor has ended.
#
# usage: tmux_gyfedit.sh BUILD_BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
# tmux and grep read the screen's glyphs as UTF-8 whatever the locale of
# the shell that started the test (over SSH often none).
export LC_ALL=C.UTF-8
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

work=$(mktemp -d)
inner="pcterm-inner-$$"
outer="pcterm-outer-$$"
# tmux leaves a killed server's socket behind.
sockets="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"
cleanup() {
  tmux -L "$outer" kill-server 2>/dev/null || true
  tmux -L "$inner" kill-server 2>/dev/null || true
  rm -f "$sockets/$outer" "$sockets/$inner"
  rm -rf "$work"
}
trap cleanup EXIT
unset TMUX TMUX_PANE

T() { tmux -L "$inner" -f /dev/null "$@"; }
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  T capture-pane -p -t e2e || true
  exit 1
}
screen() { T capture-pane -p -t e2e; }
# Whether the screen holds the text (grep -F). The screen is taken whole
# first: under pipefail, grep -q leaving at its first match would fail the
# pipe of a screen still being written.
shows() {
  local text
  text=$(screen)
  grep -qF -- "$1" <<<"$text"
}
# Waits until the screen holds the text (grep -F), at most 5 s.
wait_for() {
  for _ in $(seq 100); do
    shows "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed: $1"
}
wait_gone() {
  for _ in $(seq 100); do
    shows "$1" || return 0
    sleep 0.05
  done
  fail "the screen still shows: $1"
}
row() { screen | sed -n "$1p"; }
expect_row() {  # row, text the row starts with
  for _ in $(seq 100); do
    [[ "$(row "$1")" == "$2"* ]] && return 0
    sleep 0.05
  done
  fail "row $1 is '$(row "$1")', expected it to start with '$2'"
}
# A mouse report as the terminal under the tmux client sends it, at a hand's
# pace (tmux's own binding for a right press replays the latest report, so
# reports in one burst would lose the press).
mouse() {
  tmux -L "$outer" -f /dev/null send-keys -t outer -l "$1"
  sleep 0.05
}

T new-session -d -s e2e -x 80 -y 25 -c "$work" \
  "env PCHOST=terminal PCHOST_AUDIO=off '$bin/gyfedit'; echo \"EXIT=\$?\" > '$work/exit'; sleep 600"
T set -g status off
T set -g mouse on
T set -g window-size latest
# A client attached in a terminal of its own (a pane of a second server), so
# that mouse reports pass through tmux's own mouse handling.
tmux -L "$outer" -f /dev/null new-session -d -s outer -x 80 -y 25 \
  "env -u TMUX tmux -L '$inner' attach -t e2e"
tmux -L "$outer" -f /dev/null set -g status off

wait_for "ABOUT"
T send-keys -t e2e Enter
wait_gone "ABOUT"

# Typing, the cursor keys, Alt+D.
T send-keys -t e2e -l "Hello"
expect_row 1 "Hello"
T send-keys -t e2e M-d
T send-keys -t e2e -l "X"
expect_row 1 "Hello X"
T send-keys -t e2e Down Left Left
T send-keys -t e2e -l "Y"
expect_row 2 "     Y"
# Up twice stops at the top row; the keys without an action leave the
# extended-key flag set until Delete clears it.
T send-keys -t e2e Up Up Home End PageUp PageDown Delete
T send-keys -t e2e -l "Z"
expect_row 1 "Hello Z"

# F1 help and F5 status: each opens its window and closes on a key, leaving
# the picture as it was.
T send-keys -t e2e F1
wait_for "GYF HELP"
T send-keys -t e2e Escape
wait_gone "GYF HELP"
expect_row 1 "Hello Z"
T send-keys -t e2e F5
wait_for "STATUS"
T send-keys -t e2e Space
wait_gone "STATUS"

# Painting with the mouse: press on column 20 of row 10, drag to column 25.
mouse $'\e[<0;20;10M'
for c in 21 22 23 24 25; do
  mouse $'\e[<32;'"$c"$';10M'
done
mouse $'\e[<0;25;10m'
expect_row 10 "                   ▓▓▓▓▓▓"
# A right click steps the brush: ▓ becomes █.
mouse $'\e[<2;1;20M'
mouse $'\e[<2;1;20m'
sleep 0.2
mouse $'\e[<0;30;12M'
mouse $'\e[<0;30;12m'
expect_row 12 "                             █"

# F2 saves, F9 exports, F4 clears, F3 loads back.
T send-keys -t e2e F2
wait_for "Save : enter name of file"
T send-keys -t e2e -l "pic"
T send-keys -t e2e Enter
wait_gone "Save : enter name of file"
for _ in $(seq 50); do [[ -f "$work/PIC.GYF" || -f "$work/pic.gyf" ]] && break; sleep 0.05; done
gyf=$(ls "$work" | grep -i '^pic\.gyf$' || true)
[[ -n "$gyf" ]] || fail "no picture file written: $(ls "$work")"
[[ $(stat -c %s "$work/$gyf") -eq 4000 ]] || fail "the picture file is not 4000 bytes"
T send-keys -t e2e F9
wait_for "Save as text"
T send-keys -t e2e -l "pic"
T send-keys -t e2e Enter
wait_gone "Save as text"
for _ in $(seq 50); do ls "$work" | grep -qi '^pic\.txt$' && break; sleep 0.05; done
txt=$(ls "$work" | grep -i '^pic\.txt$' || true)
[[ -n "$txt" ]] || fail "no text export written"
[[ $(stat -c %s "$work/$txt") -eq 2050 ]] || fail "the text export is not 2050 bytes"
head -c 7 "$work/$txt" | grep -qF "Hello Z" || fail "the text export does not start with the typed line"
T send-keys -t e2e F4
wait_gone "Hello Z"
T send-keys -t e2e F3
wait_for " Open "
T send-keys -t e2e -l "$gyf"
T send-keys -t e2e Enter
expect_row 1 "Hello Z"
expect_row 10 "                   ▓▓▓▓▓▓"

# Ctrl+F5 and Ctrl+F6 as tmux sends them: a PNG and a film in the editor's
# folder, each said in a note; the editor sees neither key.
T send-keys -t e2e C-F5
wait_for "Saved gyfedit-001.png"
[[ -s "$work/gyfedit-001.png" ]] || fail "no screenshot written: $(ls "$work")"
T send-keys -t e2e C-F6
wait_for "Filming gyfedit-001.mp4"
T send-keys -t e2e C-F6
wait_for "Saved gyfedit-001.mp4"
[[ -s "$work/gyfedit-001.mp4" ]] || fail "no film written: $(ls "$work")"
expect_row 1 "Hello Z"

# A paste (tmux's bracketed paste) longer than the keyboard buffer arrives
# whole, box drawing included.
T set-buffer -b paste "░▒▓█ pasted text longer than the fifteen keys of the BIOS buffer"
T paste-buffer -p -b paste -t e2e
wait_for "░▒▓█ pasted text longer than the fifteen keys of the BIOS buffer"

# F10 ends the editor; the pane is left as it was.
T send-keys -t e2e F10
for _ in $(seq 100); do [[ -f "$work/exit" ]] && break; sleep 0.05; done
[[ -f "$work/exit" ]] || fail "gyfedit did not end on F10"
grep -q "EXIT=0" "$work/exit" || fail "gyfedit ended with $(cat "$work/exit")"
modes=$(T display-message -p -t e2e '#{alternate_on} #{mouse_any_flag} #{cursor_flag} #{keypad_cursor_flag}')
[[ "$modes" == "0 0 1 0" ]] || fail "pane modes after the end (alternate mouse cursor keypad): $modes"

# gyfview on the picture just saved: named on the command line, and read
# from a redirected standard input after an empty typed name (the keys come
# from the terminal, not from standard input).
view() {  # command, then the row 1 it must show
  rm -f "$work/exit"
  T respawn-pane -k -t e2e -c "$work" "env PCHOST=terminal PCHOST_AUDIO=off $1; echo \"EXIT=\$?\" > '$work/exit'; sleep 600"
}
view "'$bin/gyfview' '$gyf'"
expect_row 1 "Hello Z"
T send-keys -t e2e -l "q"
for _ in $(seq 100); do [[ -f "$work/exit" ]] && break; sleep 0.05; done
grep -q "EXIT=0" "$work/exit" 2>/dev/null || fail "gyfview (argument) did not end with 0"
view "'$bin/gyfview' < '$gyf'"
sleep 0.5
T send-keys -t e2e Enter
expect_row 1 "Hello Z"
expect_row 10 "                   ▓▓▓▓▓▓"
T send-keys -t e2e -l "q"
for _ in $(seq 100); do [[ -f "$work/exit" ]] && break; sleep 0.05; done
grep -q "EXIT=0" "$work/exit" 2>/dev/null || fail "gyfview (standard input) did not end with 0"
modes=$(T display-message -p -t e2e '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')
[[ "$modes" == "0 0 1" ]] || fail "pane modes after gyfview: $modes"
echo "PASS"
