#!/usr/bin/env bash
# What a film costs in memory and time, for each build named (a bin folder:
# build-bench/bin, or an older build's to set beside it), rounds taking
# turns, each figure the median of the rounds:
#   dosrun --video, MP4 and WebM: drox's match (graphics, 1280x960, 15 s of
#   the run), gyfedit's drawing of docs/pictures (text, 1440x800 at full
#   colour, 48 s), gyfview's colour picture shown for two minutes (a still
#   screen: frames once a second and at each blink, and the sound):
#     peak      the process's peak resident memory (MB)
#     wall      seconds to make the film
#     cpu       seconds on the CPU, all threads
#   the window's film key (Ctrl+F6, MP4) on a private Xvfb: drox's title
#   ball for 10 s, gyfedit typed at for 8 s:
#     peak      the window's peak resident memory while it filmed (MB)
#     rest      the same window's peak before it filmed (MB)
#     cpu %     the window's CPU (all threads) while it filmed, over the
#               wall time
#     frames    the film's frames (a window that falls behind films fewer)
# Usage: bench/film_memory.sh [--rounds N] [--no-window] BIN [BIN...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/medians_table.sh"

rounds=3 window=1
bins=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --no-window) window=0; shift ;;
    *) bins+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[[ ${#bins[@]} -gt 0 ]] || { echo "usage: $0 [--rounds N] [--no-window] BIN [BIN...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tools=(ffprobe)
[[ $window -eq 1 ]] && tools+=(Xvfb xdotool)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/film-memory.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
results=$work/results.txt
: >"$results"
cp "$here/../tests/fixtures/colours.gyf" "$work/"

match='wait 410500; key Space; wait 1000; pace 60; text "sssssssssssssssssssssssssssssss"; text "q7c"; text "a"; wait 9000'
dosrun_case() {  # bin label case ext args...
  local bin=$1 label=$2 name=$3 ext=$4
  shift 4
  rm -f "$work/film.$ext"
  (cd "$work" && /usr/bin/time -f "%M %e %U %S" -o "$work/time.txt" "$bin/dosrun" -q "$@" --video "film.$ext")
  read -r kb wall user sys <"$work/time.txt"
  echo "$label dosrun_${name}_$ext peak $(awk -v k="$kb" 'BEGIN {printf "%.0f", k / 1024}')" >>"$results"
  echo "$label dosrun_${name}_$ext wall $wall" >>"$results"
  echo "$label dosrun_${name}_$ext cpu $(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')" >>"$results"
}

if [[ $window -eq 1 ]]; then
  mkfifo "$work/display"
  exec 3<>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$number
fi
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
peak_mb() { awk '/^VmHWM/ {printf "%.0f\n", $2 / 1024}' /proc/"$1"/status; }
now_ns() { date +%s%N; }
window_case() {  # bin label program seconds typing
  local bin=$1 label=$2 program=$3 secs=$4 typing=$5 pid win rest c0 t0 c1 t1
  rm -rf "$work/win"
  mkdir "$work/win"
  (cd "$work/win" && exec env PCHOST=window SDL_AUDIODRIVER=dummy "$bin/$program" >"$work/win.log" 2>&1) &
  pid=$!
  pids+=("$pid")
  win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
    [[ -n $win ]] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$win"
  sleep 1
  [[ $program == gyfedit ]] && { xdotool key Escape; sleep 0.5; }
  rest=$(peak_mb "$pid")
  c0=$(cpu_ns "$pid"); t0=$(now_ns)
  xdotool key --clearmodifiers ctrl+F6
  if [[ -n $typing ]]; then
    xdotool type --delay $((secs * 1000 / ${#typing})) "$typing"
  else
    sleep "$secs"
  fi
  xdotool key --clearmodifiers ctrl+F6
  for _ in $(seq 100); do [[ -s "$work/win/$program-001.mp4" ]] && break; sleep 0.1; done
  c1=$(cpu_ns "$pid"); t1=$(now_ns)
  echo "$label window_$program peak $(peak_mb "$pid")" >>"$results"
  echo "$label window_$program rest $rest" >>"$results"
  awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v l="$label window_$program" 'BEGIN {printf "%s cpu%% %.1f\n", l, 100 * c / t}' >>"$results"
  echo "$label window_$program frames $(ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 "$work/win/$program-001.mp4")" >>"$results"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

measure() {  # bin label
  local bin=$1 label=$2 ext
  for ext in mp4 webm; do
    dosrun_case "$bin" "$label" match "$ext" drox -e "$match" --time-limit 424 --from 409 --to 424
    dosrun_case "$bin" "$label" drawing "$ext" gyfedit --script "$here/../docs/pictures/gyfedit-drawing.dos"
    dosrun_case "$bin" "$label" still "$ext" gyfview colours.gyf -e "wait 120000"
  done
  if [[ $window -eq 1 ]]; then
    window_case "$bin" "$label" drox 10 ""
    window_case "$bin" "$label" gyfedit 8 "Filmed in a window, typed at a steady pace, a line and more of it"
  fi
}

for ((r = 1; r <= rounds; r++)); do
  for i in "${!bins[@]}"; do measure "${bins[$i]}" "$i"; done
done

echo "films' memory and time, medians of $rounds rounds (load $(cut -d' ' -f1-3 /proc/loadavg))"
mapfile -t figures < <(cut -d' ' -f2- "$results" | awk '{$NF = ""; print}' | awk '!seen[$0]++' | sed 's/ *$//')
medians_table "$results" 34 12 "${figures[@]}"
