#!/usr/bin/env bash
# What a window costs while its program waits, on a private Xvfb (or, with
# --wayland, in weston nested in it): gyfedit alone at its about box, the
# same gyfedit typed at, and two gyfedits in a match at rest. For each
# build named (a bin folder: build-bench/bin, or an older build's to set
# beside it), rounds taking turns, each figure the median of the rounds:
#   cpu %      the process's CPU (all threads, the scheduler's count) over
#              the wall time
#   wakes/s    the main thread's sleeps (voluntary context switches) a second
#   calls/s    system calls a second, all threads (strace -c -f)
#   calls/key  system calls for one typed key, beyond the resting rate
# Usage: bench/window_rest.sh [--wayland] [--rounds N] BIN [BIN...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/medians_table.sh"

rounds=3 wayland=0
bins=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --wayland) wayland=1; shift ;;
    *) bins+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[[ ${#bins[@]} -gt 0 ]] || { echo "usage: $0 [--wayland] [--rounds N] BIN [BIN...]" >&2; exit 2; }
for tool in Xvfb xdotool strace; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/window-rest.XXXXXX")
export XDG_CACHE_HOME=$work/cache  # what the window keeps between starts, kept here
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
exec 3<>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
run_env=(env PCHOST=window)
if [[ $wayland -eq 1 ]]; then
  command -v weston >/dev/null || { echo "weston is not installed" >&2; exit 2; }
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # As the window tests have it: no panel, no animations, the software
  # renderer (which redraws only what changed).
  printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nanimation=none\nstartup-animation=none\n' \
    >"$work/weston.ini"
  weston --backend=x11-backend.so --use-pixman --socket=wl-rest --width=1920 --height=1200 \
    --config="$work/weston.ini" >"$work/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/wl-rest ]] && break; sleep 0.1; done
  weston_window=$(grep -o 'window id [0-9]*' "$work/weston.log" | awk '{print $3}')
  run_env=(env -u DISPLAY WAYLAND_DISPLAY=wl-rest PCHOST=window)
fi

cpu_ns() {  # all threads of a process, on the CPU so far
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'
}
sleeps() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/status; }
calls() {  # system calls of a process and its threads over $2 seconds
  timeout -s INT "$2" strace -c -f -p "$1" -o "$work/strace.txt" >/dev/null 2>&1 || true
  awk '$NF == "total" {printf "%.0f\n", $4; found = 1} END {if (!found) print 0}' "$work/strace.txt"
}
now_ns() { date +%s%N; }

# Starts gyfedit with the window host: its pid in $started.
start() {  # bin log env...
  local bin=$1 log=$2
  shift 2
  (cd "$work" && exec "${run_env[@]}" "$@" "$bin/gyfedit" >"$log" 2>&1) &
  started=$!
  pids+=("$started")
}
settle() { sleep "${1:-1.5}"; }

# One figure set for a resting process over $2 seconds: cpu% wakes/s.
rest() {
  local pid=$1 secs=$2 c0 s0 t0 c1 s1 t1
  c0=$(cpu_ns "$pid"); s0=$(sleeps "$pid"); t0=$(now_ns)
  sleep "$secs"
  c1=$(cpu_ns "$pid"); s1=$(sleeps "$pid"); t1=$(now_ns)
  awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) 'BEGIN {printf "%.4f %.2f", 100 * c / t, s * 1e9 / t}'
}

results=$work/results.txt
: >"$results"
measure() {  # bin label
  local bin=$1 label=$2 pid rate keys_calls a b code port
  # Alone, at the about box; then typed at.
  start "$bin" "$work/solo.log"
  pid=$started
  settle
  read -r cpu wakes <<<"$(rest "$pid" 5)"
  rate=$(calls "$pid" 3)
  echo "$label solo cpu $cpu" >>"$results"
  echo "$label solo wakes $wakes" >>"$results"
  echo "$label solo calls $(awk -v n="$rate" 'BEGIN {printf "%.1f", n / 3}')" >>"$results"
  local window
  if [[ $wayland -eq 1 ]]; then
    window=$weston_window  # which passes the keys on to the window it shows in front
  else
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
  fi
  if [[ -n $window ]]; then
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key Escape  # the about box goes
    sleep 0.5
    (sleep 0.3; xdotool type --delay 100 abcdefghijklmnopqrst) &
    keys_calls=$(calls "$pid" 3)
    wait $!
    awk -v k="$keys_calls" -v r="$rate" 'BEGIN {printf "%s solo calls_per_key %.1f\n", "'"$label"'", (k - r) / 20}' >>"$results"
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
  # Two in a match, both at the about box.
  port=$((20000 + RANDOM % 20000))
  start "$bin" "$work/offer.log" PCHOST_PEER=listen:$port PCHOST_RECORD="$work/a.rec"
  a=$started
  for _ in $(seq 100); do grep -q "$port/" "$work/offer.log" 2>/dev/null && break; sleep 0.1; done
  code=$(grep -o "$port/[a-z0-9]*" "$work/offer.log" | head -1)
  start "$bin" "$work/join.log" PCHOST_PEER=127.0.0.1:$code PCHOST_RECORD="$work/b.rec"
  b=$started
  settle 3
  read -r cpu wakes <<<"$(rest "$a" 5)"
  echo "$label match_offer cpu $cpu" >>"$results"
  echo "$label match_offer wakes $wakes" >>"$results"
  read -r cpu wakes <<<"$(rest "$b" 5)"
  echo "$label match_join cpu $cpu" >>"$results"
  echo "$label match_join wakes $wakes" >>"$results"
  echo "$label match_offer calls $(awk -v n="$(calls "$a" 3)" 'BEGIN {printf "%.1f", n / 3}')" >>"$results"
  kill "$a" "$b"; wait "$a" "$b" 2>/dev/null || true
}

for ((r = 1; r <= rounds; r++)); do
  for i in "${!bins[@]}"; do measure "${bins[$i]}" "$i"; done
done

echo "window host at rest ($([[ $wayland -eq 1 ]] && echo "weston in Xvfb" || echo Xvfb)), medians of $rounds rounds"
medians_table "$results" 22 14 "solo cpu" "solo wakes" "solo calls" "solo calls_per_key" "match_offer cpu" "match_join cpu" \
              "match_offer wakes" "match_join wakes" "match_offer calls"
