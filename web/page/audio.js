// WebAudio output of the sound card: each block is one buffer, started where the previous one
// ends. Without a running context (no user gesture yet) blocks are timed by the wall clock,
// silently. The web host (web_host.cpp) queues the blocks and asks how much was heard.
const kStartLeadS = 0.05;  // the first block of a transfer starts this far ahead of now
// A block counts as heard this much before the speaker reaches it, so that the editor queues
// the next block while this one still sounds.
const kHeardAheadS = 0.1;
const kBellPitchHz = 880, kBellDurationS = 0.12, kBellGain = 0.2;

export const audio = {
  context: null,
  sources: new Set(),
  end: 0,        // context time where the queued samples end
  block: null,   // the block being played: {start, count, rate, wall}
  longestGapS: 0,
  onBlock: null,  // told when a block is queued (editor.js: a transfer plays)

  unlock() {
    if (!this.context) {
      try {
        this.context = new AudioContext({sampleRate: 11025});
      } catch (error) {
        this.context = new AudioContext();  // the browser resamples the buffers
      }
    }
    if (this.context.state === 'suspended') this.context.resume();
  },
  running() { return this.context && this.context.state === 'running'; },

  queue(samples, rate, blockNumber) {
    if (blockNumber <= 1) this.longestGapS = 0;
    if (this.onBlock) this.onBlock();
    if (!this.running()) {
      this.block = {start: performance.now() / 1000 + kStartLeadS, count: samples.length, rate,
                    wall: true};
      return;
    }
    const floats = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) floats[i] = (samples[i] - 128) / 128;
    const buffer = this.context.createBuffer(1, samples.length, rate);
    buffer.copyToChannel(floats, 0);
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.context.destination);
    const now = this.context.currentTime;
    const start = Math.max(now + kStartLeadS, this.end);
    if (blockNumber > 1 && this.end > 0) this.longestGapS = Math.max(this.longestGapS, start - this.end);
    source.start(start);
    source.onended = () => this.sources.delete(source);
    this.sources.add(source);
    this.end = start + samples.length / rate;
    this.block = {start, count: samples.length, rate, wall: false};
  },
  // Samples of the current block heard by now.
  heard() {
    const block = this.block;
    if (!block) return 0;
    const now = block.wall ? performance.now() / 1000 : this.context.currentTime;
    return Math.min(block.count, Math.floor((now - block.start + kHeardAheadS) * block.rate));
  },
  halt() {
    for (const source of this.sources) source.stop();
    this.sources.clear();
    this.end = 0;
    this.block = null;
  },
  bell() {
    // A context just made by this key may not run yet: the tone sounds once it does.
    if (!this.context) return;
    const tone = this.context.createOscillator();
    const gain = this.context.createGain();
    tone.type = 'square';
    tone.frequency.value = kBellPitchHz;
    gain.gain.value = kBellGain;
    tone.connect(gain).connect(this.context.destination);
    const now = this.context.currentTime;
    tone.start(now);
    tone.stop(now + kBellDurationS);
  },
};
