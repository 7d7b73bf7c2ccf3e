#!/usr/bin/env bash
# Measures `quelm-decode --listen` as a whole process on a private PulseAudio: the share of one
# core it takes while it hears a transfer at 48 kHz (SDL2 capture, the sound server's client
# library and the decoder together), and its resident memory. The target is at most 2 %.
# Usage: bench/listen_measure.sh [PATH-TO-QUELM-DECODE]   (needs pulseaudio, pulseaudio-utils and
# GNU time)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
decoder="${1:-$root/build/quelm-decode}"
quelm="$(dirname "$decoder")/quelm"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/bench/private_pulse.sh"
start_private_pulse quelm_listen 48000

printf 'F1 "QUELM" F8' >"$work/keys"
"$quelm" --headless --keys "$work/keys" --wav "$work/message.wav"

# GNU time's figures for the listener, from its start to its end (after the last block).
/usr/bin/time -f "%U %S %e %M" -o "$work/time" \
  "$decoder" --listen --device quelm_listen.monitor >"$work/report" 2>&1 &
listener=$!
pids+=("$listener")
for _ in $(seq 200); do [ -n "$(pactl list short source-outputs)" ] && break; sleep 0.05; done
rate=$(pactl list short source-outputs | awk '{print $NF}' | head -1)
paplay --device=quelm_listen "$work/message.wav"
status=0
wait "$listener" || status=$?
read -r user system wall peak_kib <"$work/time"
busy=$(awk -v u="$user" -v s="$system" -v w="$wall" 'BEGIN {printf "%.2f", 100 * (u + s) / w}')
echo "quelm-decode --listen ($(nproc) cores, through PulseAudio $(pulseaudio --version | awk '{print $2}'), capture at ${rate:-?})"
echo "  heard: $(grep -c ', checksum ok, ' "$work/report") of 12 blocks good, exit status $status"
echo "  CPU from start to the end after the last block, ${wall} s: $busy % of a core (target <= 2 %)"
echo "  peak resident memory: $((peak_kib / 1024)) MiB"
awk -v b="$busy" 'BEGIN {exit !(b <= 2)}'
