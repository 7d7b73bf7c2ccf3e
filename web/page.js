// The page's side of the web host (web_host.cpp): keyboard events in, the picture and the
// progress strip out to canvases, the card's samples to WebAudio, and window.quelm for
// automation. Appended to the generated loader, so it shares its scope (Module, HEAPU8).
'use strict';

const kScreenWidth = 640, kScreenHeight = 350, kAspectHeight = 480;
const kStartLeadS = 0.05;  // the first block of a transfer starts this far ahead of now
// A block counts as heard this much before the speaker reaches it, so that the editor queues
// the next block while this one still sounds.
const kHeardAheadS = 0.1;
const kBellPitchHz = 880, kBellDurationS = 0.12, kBellGain = 0.2;
const kEventKeyDown = 1, kEventKeyUp = 2, kEventLoad = 3, kEventPaste = 4, kEventPicture = 5;
const kStorageKey = 'quelm.message', kUnreadableStorageKey = 'quelm.message.unreadable';
const kMaxMessageFileBytes = 1 << 20;
const kFlagShift = 1, kFlagCtrl = 2, kFlagAlt = 4, kFlagAltGraph = 8, kFlagNumLock = 16,
      kFlagCapsLock = 32, kFlagRepeat = 64;
const kKeptKeyTimings = 1000;

const byId = (id) => document.getElementById(id);

// WebAudio output of the sound card: each block is one buffer, started where the previous one
// ends. Without a running context (no user gesture yet) blocks are timed by the wall clock,
// silently.
const audio = {
  context: null,
  sources: new Set(),
  end: 0,        // context time where the queued samples end
  block: null,   // the block being played: {start, count, rate, wall}
  longestGapS: 0,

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
    page.setPlaying(true);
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

// The Receive panel: the microphone decoded live by the receiver (receive.cpp), each screen
// shown on the sign as its block arrives, and the input level.
const receiver = {
  running: false,
  blocks: [],

  async start() {
    this.blocks = [];
    this.report = null;
    this.settings = null;
    this.drawSign();
    this.showFigures();
    byId('receiver').hidden = false;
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
      this.input = Module._quelm_receive_start(this.context.sampleRate, kCaptureChunk);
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
    HEAPF32.set(samples, this.input >> 2);
    if (Module._quelm_receive_feed(samples.length) > 0) this.update();
  },
  stop() {
    if (!this.running) return;
    Module._quelm_receive_end();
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
    this.report = JSON.parse(UTF8ToString(Module._quelm_receive_json()));
    this.blocks = this.report.blocks;
    this.drawSign();
    this.showFigures(false);
    if (this.good().size === kScreens) {
      this.release();
      this.status(this.summary());
    } else {
      this.status(this.summary() + ' Listening…');
    }
  },
  // The indexes of the screens received with a good block.
  good() {
    return new Set(this.blocks.filter((b) => b.checksum_ok && b.index !== null).map((b) => b.index));
  },
  summary() {
    const bad = this.blocks.filter((b) => !b.checksum_ok).length;
    return `${this.good().size} of ${kScreens} screens received` +
           (bad ? `, ${bad} bad block${bad > 1 ? 's' : ''}.` : '.');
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
    if (last) lines.push(`Block ${last.index === null ? '?' : last.index}: ${figures(last.signal)}, ${last.found}.`);
    if (report && report.signal) lines.push(`All blocks: ${figures(report.signal)} (SNR the lowest).`);
    if (ended && report) {
      if (report.verdict === 'no signal') {
        lines.push(`No signal found: the loudest level was ${report.heard.loudest_dbfs.toFixed(1)} ` +
                   'dBFS, and no tones near 689 and 1378 Hz.');
      }
      for (const why of report.why) lines.push(`Why: ${why}.`);
    }
    byId('receive-figures').textContent = lines.join(' ');
  },
  // The sign as received, drawn by the receiver's own code (the picture quelm-decode
  // --sign-picture writes).
  drawSign() {
    const pointer = Module._quelm_receive_sign();
    const width = Module._quelm_receive_sign_width(), height = Module._quelm_receive_sign_height();
    const canvas = byId('sign');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  },
};

const page = {
  audio,
  events: [],
  loading: [],  // messages handed to the editor, waiting for its answer
  pasted: '',   // the text of the paste the editor took last
  wake: null,
  waitingForKey: false,
  timer: 0,
  started: false,
  keyTimings: [],
  readyMs: null,
  idleWaiters: [],  // resolved once the editor has taken every event and waits for a key
  playing: false,   // a transfer plays: from its first block until the editor waits for a key
  onPlaying: null,  // told when `playing` changes (phone.js)

  // The editor waits: until an event comes, or `timeoutMs` (never, when negative).
  wait(timeoutMs) {
    if (this.events.length) return Promise.resolve();
    return new Promise((resolve) => {
      this.wake = resolve;
      this.waitingForKey = timeoutMs < 0;
      if (this.waitingForKey) {
        this.setPlaying(false);
        for (const waiter of this.idleWaiters.splice(0)) waiter();
      }
      if (timeoutMs >= 0) this.timer = setTimeout(() => this.wakeEditor(), timeoutMs);
    });
  },
  whenIdle() {
    if (this.waitingForKey && !this.events.length) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  },
  setPlaying(playing) {
    if (playing === this.playing) return;
    this.playing = playing;
    if (this.onPlaying) this.onPlaying(playing);
  },
  wakeEditor() {
    const wake = this.wake;
    this.wake = null;
    this.waitingForKey = false;
    clearTimeout(this.timer);
    if (wake) wake();
  },
  push(event) {
    this.events.push(event);
    this.wakeEditor();
  },
  // Writes the oldest event into the C++ PageEvent at `pointer`; 0 when there is none, or when
  // it is a message to load and `takeLoad` is false.
  takeEvent(pointer, codeSize, keySize, takeLoad) {
    const event = this.events[0];
    const loads = event && (event.type === kEventLoad || event.type === kEventPicture);
    if (!event || (loads && !takeLoad)) return 0;
    this.events.shift();
    HEAP32[pointer >> 2] = event.type;
    if (event.type === kEventPicture) {
      HEAP32[(pointer >> 2) + 1] = event.atCursor ? 1 : 0;
      this.loading.push(event);
      return 1;
    }
    if (event.type === kEventLoad) {
      HEAP32[(pointer >> 2) + 1] = lengthBytesUTF8(event.text);
      this.loading.push(event);
      return 1;
    }
    if (event.type === kEventPaste) {
      HEAP32[(pointer >> 2) + 1] = lengthBytesUTF8(event.text);
      this.pasted = event.text;
      return 1;
    }
    HEAP32[(pointer >> 2) + 1] = event.flags;
    stringToUTF8(event.code, pointer + 8, codeSize);
    stringToUTF8(event.key, pointer + 8 + codeSize, keySize);
    return 1;
  },
  copyLoadText(pointer, size) {
    stringToUTF8(this.loading[0].text, pointer, size + 1);
  },
  copyPasteText(pointer, size) {
    stringToUTF8(this.pasted, pointer, size + 1);
  },
  loadDone(error) {
    const request = this.loading.shift();
    if (error) request.reject(new Error(error)); else request.resolve();
  },
  // Text to type at the cursor, as one undo step (a paste event, or a button that read the
  // clipboard).
  paste(text) {
    this.push({type: kEventPaste, text: String(text)});
  },
  // A message to put into the editor at its next wait for a key; resolves once it is in.
  load(text) {
    return new Promise((resolve, reject) => {
      this.push({type: kEventLoad, text: String(text), resolve, reject});
    });
  },
  // The editor starts (again): the message kept in the browser's storage goes in first.
  editorStarting() {
    let kept = null;
    try {
      kept = localStorage.getItem(kStorageKey);
    } catch (error) {}
    if (kept === null) return;
    const request = {type: kEventLoad, text: kept, resolve: () => {}, reject: (error) => {
      // Kept aside rather than lost; the editor starts blank.
      try {
        localStorage.setItem(kUnreadableStorageKey, kept);
      } catch (ignored) {}
      this.setNote(`The message kept in this browser cannot be read (${error.message}); ` +
                   `it is kept aside as ${kUnreadableStorageKey}.`);
    }};
    this.events.unshift(request);
  },
  storeMessage(text) {
    try {
      localStorage.setItem(kStorageKey, text);
    } catch (error) {
      if (!this.storageFailed) this.setNote(`The browser keeps no copy of the message: ${error.message}`);
      this.storageFailed = true;
    }
  },

  // Rows top to bottom of the picture at `rgba` changed; the strip too when `stripRgba` is set.
  present(rgba, top, bottom, stripRgba, stripHeight) {
    const view = (pointer, height) => new ImageData(
        new Uint8ClampedArray(HEAPU8.buffer, pointer, kScreenWidth * height * 4), kScreenWidth,
        height);
    if (top < bottom)
      this.screenContext.putImageData(view(rgba, kScreenHeight), 0, 0, 0, top, kScreenWidth,
                                      bottom - top);
    if (stripRgba) this.stripContext.putImageData(view(stripRgba, stripHeight), 0, 0);
  },
  editorReady() {
    if (this.readyMs !== null) return;
    this.readyMs = performance.now();
    this.resolveReady();
  },
  programEnded() {
    this.setNote('The editor has ended. Press a key to start it again.');
  },
  keyHandled(handledMs, presentedMs) {
    this.keyTimings.push({handledMs, presentedMs});
    if (this.keyTimings.length > kKeptKeyTimings) this.keyTimings.shift();
  },
  setNote(text) {
    const note = byId('note');
    // The line keeps its room, so that nothing under it moves while a click is under way.
    note.textContent = text || '\u00a0';
  },
};
Module.quelmPage = page;

// A keyboard event in the form web_host.cpp reads.
function pageEvent(type, event) {
  const held = (name) => event.getModifierState && event.getModifierState(name);
  const flags = (event.shiftKey ? kFlagShift : 0) | (event.ctrlKey ? kFlagCtrl : 0) |
                (event.altKey ? kFlagAlt : 0) | (held('AltGraph') ? kFlagAltGraph : 0) |
                (held('NumLock') ? kFlagNumLock : 0) | (held('CapsLock') ? kFlagCapsLock : 0) |
                (event.repeat ? kFlagRepeat : 0);
  return {type, flags, code: event.code || '', key: event.key || ''};
}

// The note after the message's text was copied.
function noteCopied(text) {
  page.setNote(text ? `Copied ${text.length} character${text.length === 1 ? '' : 's'}.`
                    : 'Copied: the message has no text.');
}

// Ctrl+V and Ctrl+C: left to the browser, whose paste and copy events the page takes.
function clipboardKey(event) {
  return event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey &&
         (event.code === 'KeyV' || event.code === 'KeyC');
}

// The keys the editor takes for itself, with undo and redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y);
// the browser keeps every other shortcut (those with Ctrl, Alt or Meta, F11, F12).
function editorTakes(event) {
  if (/^F([1-9]|10)$/.test(event.code)) return true;
  if (event.ctrlKey && !event.altKey && !event.metaKey &&
      (event.code === 'KeyZ' || (event.code === 'KeyY' && !event.shiftKey))) return true;
  if (['Tab', 'Backspace', 'Home'].includes(event.code)) return true;
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  if (event.ctrlKey || event.metaKey || (event.altKey && !altGraph)) return false;
  return event.code !== 'F11' && event.code !== 'F12';
}

// The first gesture lets audio start.
function gesture() {
  audio.unlock();
  if (!page.started) {
    page.started = true;
    page.setNote('');
  }
}

// Beside the picture rather than under it go the page's other parts on a wide, low screen (a
// phone held sideways); phone.css lays them out by the class.
const kBesideMaxHeight = 560;

// The 640x350 picture at 4:3 as large as the room allows: a whole-number scale where scale 1
// fits, a fractional one below it (a phone), in whole device pixels so that pixels stay sharp.
function fitPicture() {
  const screen = byId('screen'), strip = byId('strip'), picture = byId('picture');
  const main = picture.parentElement;
  const beside = window.innerWidth > window.innerHeight && window.innerHeight < kBesideMaxHeight;
  main.classList.toggle('beside', beside);
  const room = picture.clientWidth;
  // The height left by everything else in the column (the whole height when it is beside).
  const style = getComputedStyle(main);
  const others = beside ? parseFloat(style.paddingTop) + parseFloat(style.paddingBottom)
                        : main.offsetHeight - picture.offsetHeight;
  const tall = window.innerHeight - others;
  const fit = Math.min(room / kScreenWidth, tall / (kAspectHeight + strip.height));
  const scale = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.1);
  const ratio = window.devicePixelRatio || 1;
  const size = (pixels) => `${Math.floor(pixels * scale * ratio) / ratio}px`;
  screen.style.width = strip.style.width = size(kScreenWidth);
  screen.style.height = size(kAspectHeight);
  strip.style.height = size(strip.height);
}

// The name a saved message gets: the file it was opened from, or one by the local time.
function saveName() {
  if (page.fileName) return page.fileName;
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `quelm-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
         `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.quelm`;
}

// Open: a message file, or a picture (at the cursor when `atCursor`).
async function openFile(file, atCursor) {
  if (isPictureFile(file)) return openPicture(file, atCursor);
  if (file.size > kMaxMessageFileBytes) {
    page.setNote(`${file.name} is over 1 MiB, too long for a message file.`);
    return;
  }
  try {
    await page.load(await file.text());
    page.fileName = file.name;
    page.setNote(`Opened ${file.name}.`);
  } catch (error) {
    page.setNote(`${file.name}:${error.message}`);
  }
}

// Save: the message file, handed to the browser as a download.
function saveMessage() {
  const link = document.createElement('a');
  link.download = saveName();
  link.href = URL.createObjectURL(new Blob([window.quelm.message()], {type: 'text/plain'}));
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  page.setNote(`Saved as ${link.download}.`);
}

function startPage() {
  page.screenContext = byId('screen').getContext('2d');
  page.stripContext = byId('strip').getContext('2d');
  page.setNote('Sound starts after your first key or click.');
  document.addEventListener('keydown', (event) => {
    gesture();
    // An input method composing text: what it commits comes as input to the text entry.
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    if (clipboardKey(event)) return;  // the paste or copy event follows
    if (editorTakes(event)) event.preventDefault();
    page.push(pageEvent(kEventKeyDown, event));
  });
  // Paste types the clipboard's text at the cursor, as one undo step; copy puts the message's
  // text, as read back from its dots, on the clipboard.
  document.addEventListener('paste', (event) => {
    event.preventDefault();
    page.paste(event.clipboardData ? event.clipboardData.getData('text') : '');
  });
  document.addEventListener('copy', (event) => {
    event.preventDefault();
    const text = window.quelm.text();
    event.clipboardData.setData('text/plain', text);
    noteCopied(text);
  });
  document.addEventListener('keyup', (event) => page.push(pageEvent(kEventKeyUp, event)));
  document.addEventListener('pointerdown', gesture);
  window.addEventListener('resize', fitPicture);
  byId('open').addEventListener('click', (event) => {
    event.currentTarget.blur();
    page.openAtCursor = event.shiftKey;  // Shift+Open puts a picture in at the cursor
    byId('file').click();
  });
  byId('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openFile(file, page.openAtCursor);
  });
  byId('save').addEventListener('click', (event) => {
    event.currentTarget.blur();
    saveMessage();
  });
  byId('receive').addEventListener('click', (event) => {
    event.currentTarget.blur();  // keys go to the editor, not to the button
    if (receiver.running) receiver.stop(); else receiver.start();
  });
  fitPicture();
}

const readyPromise = new Promise((resolve) => { page.resolveReady = resolve; });

window.quelm = {
  ready: readyPromise,
  // The page on display: 640x350 EGA colour indexes, row by row.
  screen() {
    const pointer = Module._quelm_screen();
    return HEAPU8.slice(pointer, pointer + kScreenWidth * kScreenHeight);
  },
  // Every sample the card has played, 8-bit unsigned at 11025 Hz.
  played() {
    const pointer = Module._quelm_played();
    return HEAPU8.slice(pointer, pointer + Module._quelm_played_size());
  },
  // Whether the editor has taken every key and waits for the next.
  idle() { return page.waitingForKey && page.events.length === 0; },
  // The message file's text of the message in the editor.
  message() { return UTF8ToString(Module._quelm_message()); },
  // The message's text as read back from its dots (what copying copies).
  text() { return UTF8ToString(Module._quelm_text()); },
  // Puts a message file's text into the editor; rejects with "LINE:COLUMN: what was expected".
  load(text) { return page.load(text); },
  // The blocks the Receive panel has decoded, as the receiver's JSON "blocks".
  received() { return receiver.blocks.slice(); },
  // The Receive panel's last reception as the receiver's JSON (null before one), and the
  // settings its microphone track was opened with (null while it is open or before).
  reception() { return receiver.report; },
  microphone() { return receiver.settings || null; },
  // Figures the tests report: time to ready, the last keystrokes' redraws, gaps between blocks.
  figures() {
    return {readyMs: page.readyMs, keyTimings: page.keyTimings.slice(),
            longestGapS: audio.longestGapS, audioState: audio.context ? audio.context.state : 'none',
            audioRateHz: audio.context ? audio.context.sampleRate : 0};
  },
};

// The script comes last in the page: every element is there already.
startPage();
