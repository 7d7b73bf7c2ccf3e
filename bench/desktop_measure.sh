#!/usr/bin/env bash
# Measures the desktop host under a private Xvfb with its sound going through SDL's PulseAudio
# driver into a private PulseAudio server (a null sink whose monitor is recorded): time to the
# first frame, the time quitting takes, resident memory, idle CPU with the window open, CPU
# during a transfer, and per
# transfer, from the recording compared with the headless WAV, the server's underruns (runs of
# digital zero), the card's samples lost, block 0's leader, the gaps between blocks as heard,
# and the transfer's wall time against its audio time; then the same transfer again with half
# the cores kept busy. For the window-framebuffer path (the default) and SDL's GL path.
# Usage: bench/desktop_measure.sh [PATH-TO-QUELM]
#   (needs Xvfb, xdotool, pulseaudio and pulseaudio-utils; quelm-loopback-report is built
#   beside quelm)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quelm="${1:-$root/build/quelm}"
report="$(dirname "$quelm")/quelm-loopback-report"
work="$(mktemp -d)"
tick_hz="$(getconf CLK_TCK)"
pids=()
quelm_pid=""
busy_pids=()
cleanup() {
  [ -n "$quelm_pid" ] && kill "$quelm_pid" 2>/dev/null || true
  for pid in "${busy_pids[@]}" "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# The private sound server, in a runtime folder of its own.
source "$root/bench/private_pulse.sh"
start_private_pulse quelm_measure 44100
export QUELM_DESKTOP_STATS=1

printf '"Hi" F8' >"$work/keys"
"$quelm" --headless --keys "$work/keys" --wav "$work/headless.wav"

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
  xdotool windowfocus --sync "$window" key F9
  local t0
  t0=$(now_ns)
  xdotool type y
  wait "$quelm_pid" || true
  quit_ms=$(( ($(now_ns) - t0) / 1000000 ))
  quelm_pid=""
}
stat_of() { awk -v k="quelm-stats: $1" 'index($0, k) == 1 {print $3}' "$work/stats"; }
figure() { awk -v k="$1" '$1 == k {print $2}' "$work/loopback"; }

# One transfer from the window, recorded from the monitor; sets busy (CPU %), wall, the loopback
# figures in $work/loopback and the device latency the server reports for quelm's stream.
transfer() {
  parecord --device=quelm_measure.monitor --file-format=wav --format=s16le --rate=44100 \
    --channels=1 --latency-msec=20 "$work/recording.wav" &
  local recorder=$!
  for _ in $(seq 100); do [ -n "$(pactl list short source-outputs)" ] && break; sleep 0.05; done
  xdotool windowfocus --sync "$window" key F8
  local c0 c1 w0 w1
  c0=$(cpu_ticks "$quelm_pid"); w0=$(now_ns)
  until xdotool getwindowname "$window" | grep -q sending; do sleep 0.02; done
  sleep 3
  latency=$(pactl list sink-inputs | awk '/Buffer Latency|Sink Latency/ {t += $3} END {printf "%.1f", t / 1000}')
  while xdotool getwindowname "$window" | grep -q sending; do sleep 0.05; done
  c1=$(cpu_ticks "$quelm_pid"); w1=$(now_ns)
  busy=$(awk -v t=$((c1 - c0)) -v hz="$tick_hz" -v w=$((w1 - w0)) 'BEGIN {printf "%.2f", 100 * t / hz / (w / 1e9)}')
  wall=$(awk -v w=$((w1 - w0)) 'BEGIN {printf "%.3f", w / 1e9}')
  sleep 0.5
  kill -INT "$recorder"; wait "$recorder" || true
  "$report" "$work/recording.wav" "$work/headless.wav" >"$work/loopback" || true
}
print_transfer() {
  echo "  transfer $1: $(figure blocks-good) of 12 blocks good (same sign as headless: $(figure same-sign))"
  echo "    underruns (digital-zero runs >= 0.5 ms): $(figure zero-runs), $(figure zero-total-ms) ms in all, longest $(figure zero-longest-ms) ms"
  echo "    samples lost: $(figure lost-samples); block 0's leader $(figure leader-ms) of 185.8 ms"
  echo "    gaps between blocks as heard: longest $(figure longest-gap-ms) ms (all: $(awk '$1 == "gaps-ms" {$1 = ""; print}' "$work/loopback") )"
  awk -v w="$wall" -v a="$(figure reference-s)" -v r="$(figure transfer-s)" 'BEGIN {
    printf "    F8 to the end of the strip %.3f s for %.3f s of audio (%+.2f %%); heard %.3f s from leader to last tone\n",
           w, a, 100 * (w - a) / a, r }'
  echo "    device latency the server reports (buffer + sink): $latency ms"
}

echo "quelm desktop measurements ($(nproc) cores, $(uname -r), under Xvfb, through PulseAudio $(pulseaudio --version | awk '{print $2}'))"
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
  idle_quit_ms=$quit_ms
  start_quelm SDL_FRAMEBUFFER_ACCELERATION=$accel
  sleep 0.5
  xdotool windowfocus --sync "$window" key BackSpace  # refused at column 0: the bell
  stop_quelm
  bell_quit_ms=$quit_ms

  start_quelm SDL_FRAMEBUFFER_ACCELERATION=$accel
  xdotool windowfocus --sync "$window" type "Hi"
  sleep 2  # the device is let go after a second of silence
  rss=$(status_kib "$quelm_pid" VmRSS); threads=$(status_kib "$quelm_pid" Threads)
  c0=$(cpu_ticks "$quelm_pid"); sleep 10; c1=$(cpu_ticks "$quelm_pid")
  idle=$(awk -v t=$((c1 - c0)) -v hz="$tick_hz" 'BEGIN {printf "%.2f", 100 * t / hz / 10}')

  echo
  echo "$path path:"
  echo "  first frame after start (median of 5): $first_ms ms"
  echo "  idle CPU over 10 s with the window open: $idle % of a core"
  echo "  quitting (the y of F9's question to the process's end): $idle_quit_ms ms idle, $bell_quit_ms ms during the bell"
  transfer
  echo "  CPU during a transfer: $busy % of a core"
  print_transfer "at ordinary load"
  sleep 2
  for _ in $(seq $(( $(nproc) / 2 ))); do (while :; do :; done) & busy_pids+=($!); done
  transfer
  kill "${busy_pids[@]}"; busy_pids=()
  print_transfer "with half the cores busy"
  peak=$(status_kib "$quelm_pid" VmHWM)
  echo "  resident memory idle: $((rss / 1024)) MiB, peak $((peak / 1024)) MiB; threads: $threads"
  stop_quelm
done
