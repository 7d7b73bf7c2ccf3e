// The Receive panel: the microphone decoded live by the receiver (receiver/receive.cpp, a module
// of its own, loaded when the panel is first opened), each screen shown on the sign as its block
// arrives, and the input level.
const byId = (id) => document.getElementById(id);
const kSignLines = 4;

// The receiver's module, instantiated once.
let receiverModule = null;
function loadReceiver() {
  if (!receiverModule) {
    receiverModule = import('../../quelm-receive.js').then((imported) => imported.default());
    receiverModule.catch(() => { receiverModule = null; });  // tried again at the next Receive
  }
  return receiverModule;
}

// The AudioWorklet that hands the microphone's samples to the page, a chunk at a time.
const kCaptureWorklet = `
class QuelmCapture extends AudioWorkletProcessor {
  constructor() { super(); this.chunk = new Float32Array(${4096}); this.filled = 0; }
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) {
      for (let i = 0; i < channel.length; ++i) {
        this.chunk[this.filled++] = channel[i];
        if (this.filled === this.chunk.length) {
          this.port.postMessage(this.chunk);
          this.chunk = new Float32Array(this.chunk.length);
          this.filled = 0;
        }
      }
    }
    return true;
  }
}
registerProcessor('quelm-capture', QuelmCapture);
`;
const kCaptureChunk = 4096;
const kScreens = 12;
const kSilentDb = -60;
const kPlotEveryMs = 500;  // the signal's picture is drawn again this often while listening

// "screen 4" or "screens 4, 7".
const screens = (indexes) => `screen${indexes.length > 1 ? 's' : ''} ${indexes.join(', ')}`;

// The Receive panel: the microphone decoded live by the receiver (receive.cpp), each screen
// shown on the sign as its block arrives, and the input level.
export const receiver = {
  running: false,
  blocks: [],

  async start() {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      // Browsers give the microphone only to pages from HTTPS or from their own machine.
      this.status('Receive needs the page served over HTTPS: over plain HTTP the browser gives ' +
                  'it no microphone.');
      return;
    }
    this.blocks = [];
    byId('receiver').hidden = false;
    this.status('Loading the receiver…');
    try {
      this.module = await loadReceiver();
    } catch (error) {
      this.status(`Cannot load the receiver: ${error.message || error}`);
      return;
    }
    this.report = null;
    this.settings = null;
    this.drawSign();
    this.showLegend();
    this.drawPlot();
    this.showFigures();
    this.status('Asking for the microphone…');
    try {
      this.stream = await navigator.mediaDevices.getUserMedia({audio: {
        echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 1,
      }});
      this.context = new AudioContext();
      const url = URL.createObjectURL(new Blob([kCaptureWorklet], {type: 'text/javascript'}));
      try {
        await this.context.audioWorklet.addModule(url);
      } finally {
        URL.revokeObjectURL(url);
      }
      const source = this.context.createMediaStreamSource(this.stream);
      this.node = new AudioWorkletNode(this.context, 'quelm-capture');
      const mute = this.context.createGain();  // keeps the node pulled, sounds nothing
      mute.gain.value = 0;
      source.connect(this.node).connect(mute).connect(this.context.destination);
      this.input = this.module._quelm_receive_start(this.context.sampleRate, kCaptureChunk);
      this.node.port.onmessage = (event) => this.feed(event.data);
      this.running = true;
      byId('receive').textContent = 'Stop';
      this.status(`Listening at ${this.context.sampleRate} Hz: press F8 on the sending side.`);
    } catch (error) {
      this.release();
      this.status(`Cannot listen: ${error.message || error}`);
    }
  },
  feed(samples) {
    if (!this.running) return;
    let energy = 0;
    for (let i = 0; i < samples.length; ++i) energy += samples[i] * samples[i];
    const db = 10 * Math.log10(energy / samples.length || 1e-12);
    byId('level').value = Math.max(kSilentDb, db);
    this.module.HEAPF32.set(samples, this.input >> 2);
    if (this.module._quelm_receive_feed(samples.length) > 0) {
      this.update();
    } else if (performance.now() - (this.plotDrawnAt || 0) > kPlotEveryMs) {
      this.drawPlot();
    }
  },
  stop() {
    if (!this.running) return;
    this.module._quelm_receive_end();
    this.update();
    this.release();
    this.status(this.summary() + ' Stopped.');
    this.showFigures(true);
  },
  release() {
    this.running = false;
    if (this.stream) {
      const track = this.stream.getAudioTracks()[0];
      this.settings = track ? track.getSettings() : null;
      this.stream.getTracks().forEach((track) => track.stop());
    }
    if (this.context) this.context.close();
    this.stream = this.context = this.node = null;
    byId('receive').textContent = 'Receive';
    byId('level').value = kSilentDb;
  },
  update() {
    this.report = JSON.parse(this.module.UTF8ToString(this.module._quelm_receive_json()));
    this.blocks = this.report.blocks;
    this.drawSign();
    this.showLegend();
    this.drawPlot();
    this.showFigures(false);
    if (this.good().size === kScreens) {
      this.release();
      this.status(this.summary());
    } else {
      this.status(this.summary() + ' Listening…');
    }
  },
  // The indexes of the screens received with a good block: its checksum holds and its reading
  // is sure (a doubtful block's checksum holds too, but it is not good).
  good() {
    return new Set(this.blocks.filter((b) => b.status === 'ok' && b.index !== null).map((b) => b.index));
  },
  // The indexes of the screens whose only blocks are doubtful.
  doubtful() {
    const good = this.good();
    return new Set(this.blocks.filter((b) => b.status === 'doubtful' && !good.has(b.index))
                       .map((b) => b.index));
  },
  summary() {
    const bad = this.blocks.filter((b) => !b.checksum_ok).length;
    const doubtful = [...this.doubtful()].sort((a, b) => a - b);
    return `${this.good().size} of ${kScreens} screens received` +
           (bad ? `, ${bad} bad block${bad > 1 ? 's' : ''}` : '') +
           (doubtful.length ? `, ${screens(doubtful)} doubtful (framed in amber)` : '') + '.';
  },
  // Under the sign, what an amber frame means, while a screen has one.
  showLegend() {
    const doubtful = [...this.doubtful()].sort((a, b) => a - b);
    const legend = byId('sign-legend');
    legend.hidden = doubtful.length === 0;
    legend.textContent = doubtful.length === 0 ? '' :
        `Framed in amber: ${screens(doubtful)}, doubtful. ${doubtful.length > 1 ? 'Their' : 'Its'} ` +
        'checksum holds, but the recording does not rule out another frame that the checksum ' +
        'passes too: the dots are shown as read, not counted as received. Send the message again.';
  },
  status(text) { byId('receive-status').textContent = text; },
  // The receiver's figures, as quelm-decode reports them: the last block's and all blocks'; at
  // the end, why the reception is incomplete, or that no signal was found.
  showFigures(ended) {
    const lines = [];
    const figures = (f) => f ? `${f.level_dbfs.toFixed(1)} dBFS, tones ${f.low_hz.toFixed(1)} and ` +
        `${f.high_hz.toFixed(1)} Hz, timing ${f.timing_error_pct >= 0 ? '+' : ''}` +
        `${f.timing_error_pct.toFixed(2)} %, SNR ${f.snr_db.toFixed(0)} dB` : 'not measured';
    const report = this.report;
    const last = this.blocks[this.blocks.length - 1];
    if (last) {
      lines.push(`Block ${last.index === null ? '?' : last.index}: ${figures(last.signal)}, ${last.found}` +
                 (last.status === 'doubtful' ? ', doubtful: its checksum holds, but the recording does ' +
                  'not tell its frame from another that the checksum passes too.' : '.'));
    }
    if (report && report.signal) lines.push(`All blocks: ${figures(report.signal)} (SNR the lowest).`);
    if (ended && report) {
      if (report.verdict === 'no signal') {
        lines.push(`No signal found: the loudest level was ${report.heard.loudest_dbfs.toFixed(1)} ` +
                   'dBFS, and no tones near 689 and 1378 Hz.');
      }
      for (const why of report.why) lines.push(`Why: ${why}.`);
    }
    byId('receive-figures').textContent = lines.join('\n');
  },
  // The signal heard so far, drawn by the receiver's own code (the picture quelm-decode --plot
  // writes): each block's span by how it came, the envelope, the spectrogram.
  drawPlot() {
    const m = this.module;
    const pointer = m._quelm_receive_plot();
    const width = m._quelm_receive_plot_width(), height = m._quelm_receive_plot_height();
    const canvas = byId('plot');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, pointer, width * height * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    this.plotDrawnAt = performance.now();
  },
  // The sign as received, drawn by the receiver's own code (the picture quelm-decode
  // --sign-picture writes).
  drawSign() {
    const m = this.module;
    const pointer = m._quelm_receive_sign();
    const width = m._quelm_receive_sign_width(), height = m._quelm_receive_sign_height();
    const canvas = byId('sign');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, pointer, width * height * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    // On a narrow screen the same picture in four lines of three screens, as the editor's view
    // shows the message (a quarter of the picture's width holds three screens whole).
    const lines = byId('sign-lines');
    const lineWidth = Math.floor(width / kSignLines);
    lines.width = lineWidth;
    lines.height = height * kSignLines;
    const context = lines.getContext('2d');
    for (let line = 0; line < kSignLines; ++line)
      context.drawImage(canvas, line * lineWidth, 0, lineWidth, height, 0, line * height, lineWidth, height);
  },
};


export function start() {
  byId('receive').addEventListener('click', (event) => {
    event.currentTarget.blur();  // keys go to the editor, not to the button
    if (receiver.running) receiver.stop(); else receiver.start();
  });
}
