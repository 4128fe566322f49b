#!/usr/bin/env bash
# The films' size beside a screen grabber's: drox's whole cycle (the title's
# 405 s sweep, docs/pictures/drox-match.dos's match, the game-over screen)
# in a window under Xvfb, grabbed by ffmpeg's x11grab at the VGA's 70 frames
# a second with the same encoder settings as dosrun's MP4 (libx264 veryfast,
# tune animation, CRF 20, 4:2:0), beside dosrun --video of the same script.
# Takes the cycle's real time, about nine minutes.
# usage: bench/film_grabber.sh BUILD_BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
display=:$((90 + RANDOM % 400))
cleanup() {
  [[ -n "${grab:-}" ]] && kill "$grab" 2>/dev/null || true
  [[ -n "${drox:-}" ]] && kill "$drox" 2>/dev/null || true
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# 1440x1200: the window's picture is 1280x960, as dosrun's film at scale 2.
Xvfb "$display" -screen 0 1440x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=dummy
(cd "$work" && PCHOST=window exec "$bin/drox") &
drox=$!
window=""
for _ in $(seq 50); do
  window=$(xdotool search --sync --onlyvisible --name '^drox' 2>/dev/null | head -1) && [[ -n "$window" ]] && break
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$window")"
start=$(date +%s.%N)
# x11grab stamps frames in microseconds: -r 70 gives the film the VGA's rate.
ffmpeg -v error -f x11grab -framerate 70 -video_size "${WIDTH}x${HEIGHT}" -i "$display+$X,$Y" -r 70 \
  -c:v libx264 -preset veryfast -tune animation -crf 20 -pix_fmt yuv420p -t 537 -y "$work/grabbed.mp4" &
grab=$!
# The script's moments, as dosrun plays them.
at() { sleep "$(awk -v t="$1" -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { d = t - (n - s); print (d > 0 ? d : 0) }')"; }
at 410.5; xdotool key --window "$window" space
at 411.5
for _ in $(seq 31); do xdotool key --window "$window" s; sleep 0.06; done
for k in q 7 c a; do xdotool key --window "$window" "$k"; sleep 0.06; done
wait "$grab"
grab=""
"$bin/dosrun" -q -C "$work" --script "$here/../docs/pictures/drox-match.dos" --to 537 --video "$work/film.mp4" drox
"$bin/dosrun" -q -C "$work" --script "$here/../docs/pictures/drox-match.dos" --to 537 --video "$work/film.webm" drox
for f in grabbed.mp4 film.mp4 film.webm; do
  printf '%-12s %9d bytes  %s\n' "$f" "$(stat -c %s "$work/$f")" \
    "$(ffprobe -v error -select_streams v -show_entries stream=width,height,nb_frames -of csv=p=0 "$work/$f")"
done
