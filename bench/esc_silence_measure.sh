#!/usr/bin/env bash
# Measures what is still to be heard when Esc stops a transfer, through SDL's PulseAudio driver
# and through its ALSA driver (by ALSA's PulseAudio plugin), into a private PulseAudio server
# with a null sink: the sound falls silent that long after Esc, because Esc drops everything
# the device has not yet taken. The server's latency for quelm's stream (its buffer and the
# sink's, as pactl reports them) is read several times during a transfer; SDL's own buffer of
# one callback (512 frames, 46 ms, for either driver) comes on top.
# Usage: bench/esc_silence_measure.sh [PATH-TO-QUELM]
#   (needs Xvfb, xdotool, pulseaudio, pulseaudio-utils, libasound2-plugins)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quelm="${1:-$root/build/quelm}"
work="$(mktemp -d)"
pids=()
quelm_pid=""
cleanup() {
  [ -n "$quelm_pid" ] && kill "$quelm_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
source "$root/bench/private_pulse.sh"
start_private_pulse quelm_esc 44100
export XDG_CONFIG_HOME="$work/config"

echo "Latency of quelm's stream in the server during a transfer ($(nproc) cores, PulseAudio $(pulseaudio --version | awk '{print $2}'), SDL $(dpkg-query -W -f '${Version}' libsdl2-2.0-0 2>/dev/null || echo '?'))"
for driver in ${QUELM_ESC_DRIVERS:-pulseaudio alsa}; do
  # A state folder each, so that no window starts with the last one's recovered message.
  XDG_STATE_HOME="$work/state-$driver" SDL_AUDIODRIVER=$driver "$quelm" --scale 1 \
    2>"$work/quelm.log" &
  quelm_pid=$!
  window=$(xdotool search --sync --name 'QUELM editor' | head -1)
  xdotool windowfocus --sync "$window" type Hi
  xdotool windowfocus --sync "$window" key F8
  until xdotool getwindowname "$window" | grep -q "sending block 2"; do sleep 0.02; done
  figures=()
  for _ in 1 2 3 4 5 6 7 8; do
    figures+=("$(pactl list sink-inputs | awk '/Buffer Latency|Sink Latency/ {t += $3} END {printf "%.0f", t / 1000}')")
    sleep 0.4
  done
  sorted=$(printf '%s\n' "${figures[@]}" | sort -n | tr '\n' ' ')
  echo "  $driver: buffer + sink ${sorted}ms (sorted)"
  kill "$quelm_pid"; wait "$quelm_pid" 2>/dev/null || true
  quelm_pid=""
done
