#!/usr/bin/env bash
# Makes the real captures the receiver's tests keep: the editor's WAV of kEditorScript played
# into a private PulseAudio's null sink at 44.1 and 48 kHz and recorded from its monitor (the
# server resamples 11025 Hz to the sink's rate), each kept as Ogg Vorbis to stay small.
# Usage: tests/decode/captures/make.sh [PATH-TO-QUELM]   (needs pulseaudio, pulseaudio-utils, sox)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
quelm="${1:-$root/build/quelm}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/bench/private_pulse.sh"

printf '%s\n' 'F1 "QUELM A1" F2 "Font 2" F3 "three3" F4 "FOUR 4" F5 "Five?5" F6 "six 6"' F8 \
  >"$work/keys"
"$quelm" --headless --keys "$work/keys" --wav "$work/editor.wav"
# Silence first: the sound server loses the start of a stream while its sink wakes.
sox "$work/editor.wav" "$work/played.wav" pad 3 0.2

start_private_pulse quelm_capture 48000
for rate in 44100 48000; do
  parecord --device=quelm_capture.monitor --rate="$rate" --channels=1 --format=s16le \
    --file-format=wav "$work/capture.wav" &
  recorder=$!
  for _ in $(seq 200); do [ -n "$(pactl list short source-outputs)" ] && break; sleep 0.05; done
  sleep 0.5
  paplay --device=quelm_capture "$work/played.wav"
  sleep 1
  kill -INT "$recorder"
  wait "$recorder" || true
  sox -R "$work/capture.wav" -C 0 "$here/pulse_$rate.ogg"
done
ls -l "$here"/*.ogg
