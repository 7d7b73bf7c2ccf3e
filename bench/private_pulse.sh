# Sourced by the measuring scripts, which keep their temporary folder in $work and the processes
# to stop in the array pids. start_private_pulse SINK RATE starts a PulseAudio server of the
# script's own, in "$work/run", with one null sink of that name and rate, and points this shell's
# clients (pactl, parecord, SDL's pulseaudio driver) at it once it answers.
start_private_pulse() {
  mkdir -m 700 "$work/run"
  HOME="$work" XDG_RUNTIME_DIR="$work/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --system=no --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/run/native" \
    -L "module-null-sink sink_name=$1 format=s16le rate=$2 channels=2" \
    2>"$work/pulse.log" &
  pids+=($!)
  export XDG_RUNTIME_DIR="$work/run" PULSE_SERVER="unix:$work/run/native" SDL_AUDIODRIVER=pulseaudio
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
}
