// The page's side of the web host (web_host.cpp): the editor's WebAssembly module, the queue of
// events it takes (keys, messages, pastes, pictures), the picture and the progress strip drawn to
// their canvases, the message kept in the browser's storage. Other modules hand the editor their
// events through `editor.push` and friends; the numbers of the events and flags come from the
// module itself (page_event.h), read before the editor starts.
import createEditor from '../quelm.js';
import {audio} from './audio.js';
import {clearNote, setNote} from './note.js';

export const kScreenWidth = 640, kScreenHeight = 350;
const kStorageKey = 'quelm.message', kUnreadableStorageKey = 'quelm.message.unreadable';
const kKeptKeyTimings = 1000;
const kEndedNote = 'The editor has ended. Press a key or tap to start it again.';

// The event kinds and key flags by name (filled from the module before the editor starts).
// Events name them ({type: 'keyDown', mods: ['shift']}), so that keys typed while the module
// loads are written right.
const kind = {};
const flag = {};
let layout = null;  // where an event's fields lie in memory

const byId = (id) => document.getElementById(id);

export const editor = {
  module: null,   // the editor's module, once it runs
  audio,
  events: [],
  loading: [],  // messages and pictures handed to the editor, waiting for its answer
  pasted: '',   // the text of the paste the editor took last
  wake: null,
  waitingForKey: false,
  timer: 0,
  keyTimings: [],
  readyMs: null,
  idleWaiters: [],  // resolved once the editor has taken every event and waits for a key
  playing: false,   // a transfer plays: from its first block until the editor waits for a key
  playingWatchers: [],  // told when `playing` changes
  presentWatchers: [],  // told when the editor has drawn its picture
  endedWatchers: [],    // told when the editor ends, and when it starts again
  running: false,       // the editor runs (it has not ended, or was started again)
  // The question the editor asks, which its next key answers ('erase' after Home, 'exit' after
  // F9), as the page saw the key go to it; null when it asks none.
  asking: null,
  askingWatchers: [],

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
  idle() { return this.waitingForKey && this.events.length === 0; },
  setPlaying(playing) {
    if (playing === this.playing) return;
    this.playing = playing;
    for (const watcher of this.playingWatchers) watcher(playing);
  },
  wakeEditor() {
    const wake = this.wake;
    this.wake = null;
    this.waitingForKey = false;
    clearTimeout(this.timer);
    if (wake) wake();
  },
  push(event) {
    if (event.type === 'keyDown') this.noteAsked(event);
    this.events.push(event);
    this.wakeEditor();
  },
  // Home and F9 at the editor's command loop ask a question; the next key answers it.
  noteAsked(event) {
    let asking = null;
    const name = event.code || event.key;
    const plain = !event.mods.some((mod) => ['shift', 'ctrl', 'alt', 'altGraph'].includes(mod));
    if (!this.asking && plain && this.module && this.running && !this.playing &&
        this.shownPage() === 0) {
      if (name === 'Home') asking = 'erase';
      else if (name === 'F9') asking = 'exit';
    }
    if (asking === this.asking) return;
    this.asking = asking;
    for (const watcher of this.askingWatchers) watcher(asking);
  },
  // Writes the oldest event into the C++ PageEvent at `pointer`; 0 when there is none, or when
  // it is a message or picture to load and `takeLoad` is false.
  takeEvent(pointer, takeLoad) {
    const event = this.events[0];
    const loads = event && (event.type === 'load' || event.type === 'picture');
    if (!event || (loads && !takeLoad)) return 0;
    this.events.shift();
    const m = this.module;
    const setFlags = (value) => { m.HEAP32[(pointer + layout.flags) >> 2] = value; };
    m.HEAP32[pointer >> 2] = kind[event.type];
    if (event.type === 'picture') {
      setFlags(event.atCursor ? 1 : 0);
      this.loading.push(event);
    } else if (event.type === 'load') {
      setFlags(m.lengthBytesUTF8(event.text));
      this.loading.push(event);
    } else if (event.type === 'paste') {
      setFlags(m.lengthBytesUTF8(event.text));
      this.pasted = event.text;
    } else {
      setFlags(event.mods.reduce((flags, name) => flags | flag[name], 0));
      m.stringToUTF8(event.code, pointer + layout.code, layout.codeSize);
      m.stringToUTF8(event.key, pointer + layout.key, layout.keySize);
    }
    return 1;
  },
  copyLoadText(pointer, size) {
    this.module.stringToUTF8(this.loading[0].text, pointer, size + 1);
  },
  copyPasteText(pointer, size) {
    this.module.stringToUTF8(this.pasted, pointer, size + 1);
  },
  loadDone(error) {
    const request = this.loading.shift();
    if (error) request.reject(new Error(error)); else request.resolve();
  },
  // Text to type at the cursor, as one undo step (a paste event, or a button that read the
  // clipboard).
  paste(text) {
    this.push({type: 'paste', text: String(text)});
  },
  // A message to put into the editor at its next wait for a key; resolves once it is in.
  load(text) {
    return new Promise((resolve, reject) => {
      this.push({type: 'load', text: String(text), resolve, reject});
    });
  },
  // A picture ({width, height, rgba}, or {columns} the page drew) to put into the editor at its
  // next wait for a key (at the cursor when `atCursor`); resolves once it is in.
  loadPicture(picture, atCursor) {
    return new Promise((resolve, reject) => {
      this.push({type: 'picture', atCursor, resolve, reject, ...picture});
    });
  },
  // A key pressed and released with no position (an empty code), read by what it names, with
  // the modifiers named in `mods` ('shift', 'ctrl').
  typeKey(key, mods = []) {
    this.pressKey('', key, mods);
  },
  // A key pressed and released at its position (the host reads its commands by the code).
  pressKey(code, key, mods = []) {
    this.push({type: 'keyDown', mods, code, key});
    this.push({type: 'keyUp', mods, code, key});
  },
  // The editor starts (again): the message kept in the browser's storage goes in first.
  editorStarting() {
    this.setRunning(true);
    let kept = null;
    try {
      kept = localStorage.getItem(kStorageKey);
    } catch (error) {}
    if (kept === null) return;
    const request = {type: 'load', text: kept, resolve: () => {}, reject: (error) => {
      // Kept aside rather than lost; the editor starts blank.
      try {
        localStorage.setItem(kUnreadableStorageKey, kept);
      } catch (ignored) {}
      setNote(`The message kept in this browser cannot be read (${error.message}); ` +
              `it is kept aside as ${kUnreadableStorageKey}.`);
    }};
    this.events.unshift(request);
  },
  storeMessage(text) {
    try {
      localStorage.setItem(kStorageKey, text);
    } catch (error) {
      if (!this.storageFailed) setNote(`The browser keeps no copy of the message: ${error.message}`);
      this.storageFailed = true;
    }
  },
  setNote(text) { setNote(text); },

  // Rows top to bottom of the picture at `rgba` changed; the strip too when `stripRgba` is set.
  present(rgba, top, bottom, stripRgba, stripHeight) {
    const heap = this.module.HEAPU8.buffer;
    const view = (pointer, height) => new ImageData(
        new Uint8ClampedArray(heap, pointer, kScreenWidth * height * 4), kScreenWidth, height);
    if (top < bottom)
      this.screenContext.putImageData(view(rgba, kScreenHeight), 0, 0, 0, top, kScreenWidth,
                                      bottom - top);
    if (stripRgba) this.stripContext.putImageData(view(stripRgba, stripHeight), 0, 0);
    for (const watcher of this.presentWatchers) watcher();
  },
  editorReady() {
    if (this.readyMs !== null) return;
    this.readyMs = performance.now();
    this.resolveReady();
  },
  programEnded() {
    this.setRunning(false);
    setNote(kEndedNote, {lasting: true});
  },
  setRunning(running) {
    if (running === this.running) return;
    this.running = running;
    if (running) clearNote(kEndedNote);
    for (const watcher of this.endedWatchers) watcher(running);
  },
  keyHandled(handledMs, presentedMs) {
    this.keyTimings.push({handledMs, presentedMs});
    if (this.keyTimings.length > kKeptKeyTimings) this.keyTimings.shift();
  },

  // What the module reads out while the editor waits.
  string(pointer) { return this.module.UTF8ToString(pointer); },
  bytes(pointer, count) { return this.module.HEAPU8.slice(pointer, pointer + count); },
  screen() { return this.bytes(this.module._quelm_screen(), kScreenWidth * kScreenHeight); },
  played() { return this.bytes(this.module._quelm_played(), this.module._quelm_played_size()); },
  message() { return this.string(this.module._quelm_message()); },
  text() { return this.string(this.module._quelm_text()); },
  cursor() { return this.module._quelm_cursor(); },
  shownPage() { return this.module._quelm_shown_page(); },
  // The keys that bring the cursor to the character holding `column` (the editor's own moves).
  cursorKeys(column) { return JSON.parse(this.string(this.module._quelm_cursor_keys(column))); },
  // The base letters the editor's host types for `character`, and the note that says so.
  fold(character) {
    this.module.stringToUTF8(character, this.module._quelm_fold_buffer(), 64);
    const typed = this.string(this.module._quelm_fold());
    return {typed, note: this.string(this.module._quelm_fold_note())};
  },
};

export const ready = new Promise((resolve) => { editor.resolveReady = resolve; });

// Instantiates the editor's module; the editor starts at once and waits for its first key.
export function startEditor() {
  editor.screenContext = byId('screen').getContext('2d');
  editor.stripContext = byId('strip').getContext('2d');
  audio.onBlock = () => editor.setPlaying(true);
  const module = {
    quelmPage: editor,
    // Before main(): the numbers the editor's events are written with.
    onRuntimeInitialized() {
      editor.module = module;
      const numbers = JSON.parse(module.UTF8ToString(module._quelm_page_numbers()));
      Object.assign(kind, numbers.event);
      Object.assign(flag, numbers.flag);
      layout = numbers.layout;
    },
  };
  return createEditor(module);
}
