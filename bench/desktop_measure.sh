#!/usr/bin/env bash
# Measures the desktop host under a private Xvfb: idle CPU with the window open, CPU during a
# transfer, a transfer's wall time against its audio, time to the first frame and resident
# memory, for the window-framebuffer path (the default) and SDL's GL path.
# Usage: bench/desktop_measure.sh [PATH-TO-QUELM]   (needs Xvfb and xdotool)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quelm="${1:-$root/build/quelm}"
work="$(mktemp -d)"
tick_hz="$(getconf CLK_TCK)"
xvfb_pid=""
quelm_pid=""
cleanup() {
  [ -n "$quelm_pid" ] && kill "$quelm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null QUELM_DESKTOP_STATS=1

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
status_kib() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
now_ns() { date +%s%N; }

# Starts quelm (extra environment in "$@"), waits for its window; sets quelm_pid and window.
start_quelm() {
  local t0
  t0=$(now_ns)
  env "$@" "$quelm" --scale 1 2>"$work/stats" &
  quelm_pid=$!
  window=$(xdotool search --sync --name '^QUELM editor$' | head -1)
  echo "$t0" >"$work/t0"
}
stop_quelm() {
  xdotool windowfocus --sync "$window" key F9 type y
  wait "$quelm_pid" || true
  quelm_pid=""
}
stat_of() { awk -v k="quelm-stats: $1" 'index($0, k) == 1 {print $3}' "$work/stats"; }

echo "quelm desktop measurements ($(nproc) cores, $(uname -r), under Xvfb)"
for path in ${QUELM_MEASURE_PATHS:-framebuffer gl}; do
  accel=0; [ "$path" = gl ] && accel=1
  firsts=()
  for _ in 1 2 3 4 5; do
    start_quelm SDL_FRAMEBUFFER_ACCELERATION=$accel
    sleep 0.5
    stop_quelm
    firsts+=("$(( ($(stat_of first-frame-realtime-ns) - $(cat "$work/t0")) / 1000 ))")
  done
  first_ms=$(printf '%s\n' "${firsts[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}')

  start_quelm SDL_FRAMEBUFFER_ACCELERATION=$accel
  sleep 1
  rss=$(status_kib "$quelm_pid" VmRSS); threads=$(status_kib "$quelm_pid" Threads)
  c0=$(cpu_ticks "$quelm_pid"); sleep 10; c1=$(cpu_ticks "$quelm_pid")
  idle=$(awk -v t=$((c1 - c0)) -v hz="$tick_hz" 'BEGIN {printf "%.2f", 100 * t / hz / 10}')

  xdotool windowfocus --sync "$window" key F8
  c0=$(cpu_ticks "$quelm_pid"); w0=$(now_ns)
  until xdotool getwindowname "$window" | grep -q sending; do sleep 0.02; done
  while xdotool getwindowname "$window" | grep -q sending; do sleep 0.05; done
  c1=$(cpu_ticks "$quelm_pid"); w1=$(now_ns)
  busy=$(awk -v t=$((c1 - c0)) -v hz="$tick_hz" -v w=$((w1 - w0)) 'BEGIN {printf "%.2f", 100 * t / hz / (w / 1e9)}')
  peak=$(status_kib "$quelm_pid" VmHWM)
  stop_quelm
  wall=$(stat_of transfer-wall-s); audio=$(stat_of transfer-audio-s); gap=$(stat_of transfer-longest-gap-ms)

  echo
  echo "$path path:"
  echo "  first frame after start (median of 5): $first_ms ms"
  echo "  resident memory idle: $((rss / 1024)) MiB, peak $((peak / 1024)) MiB; threads: $threads"
  echo "  idle CPU over 10 s with the window open: $idle % of a core"
  echo "  CPU during a transfer: $busy % of a core"
  awk -v w="$wall" -v a="$audio" -v g="$gap" 'BEGIN {
    printf "  transfer: %.3f s wall for %.3f s of audio (%+.2f %%), longest gap between blocks %.1f ms\n",
           w, a, 100 * (w - a) / a, g }'
done
