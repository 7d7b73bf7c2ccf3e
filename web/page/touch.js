// Touch: taps on the picture, the key bar and the text entry for a phone's keyboard. Every one
// of them types the editor's own keys, as key events without a position (an empty code) that
// dom_keys.cpp reads by their key, through the same key table. The keys for a tapped character
// come from the editor's own cursor moves (web_host.cpp).
import {editor, kScreenHeight, kScreenWidth} from './editor.js';
import {gesture} from './gesture.js';
import {noteCopied} from './keyboard.js';
import {fitLayout, keepTypingInView} from './layout.js';
import {setTyping, startLens} from './lens.js';
import {setNote} from './note.js';
import {kBandHeight, kLineColumns, kLines, kViewBottom, kViewColumnWidth, kViewLeft,
        kViewTop} from './view.js';

// The picture's label cells in the bottom rows and the top rows with F10=HELP.
const kLabelCellColumns = 9, kCellKeys = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', null, 'F8', 'F9'];
const kHelpFirstTextColumn = 52, kTextCellWidth = 8;
const kFirstTypeable = 0x20, kLastTypeable = 0x7e;
const kMaxCursorTries = 3;
const kKeptTapTimings = 100;

const byId = (id) => document.getElementById(id);

// The key bar's host commands. Undo and redo are their keys with their position, as the host
// reads its commands by the key's code; paste and copy go through the clipboard as the page's
// own paste and copy events do.
const kCommandKeys = {undo: {code: 'KeyZ', key: 'z'}, redo: {code: 'KeyY', key: 'y'}};
function runCommand(command) {
  const key = kCommandKeys[command];
  if (key) {
    editor.pressKey(key.code, key.key, ['ctrl']);
  } else if (!navigator.clipboard) {
    // Browsers give the clipboard only to pages from HTTPS or from their own machine.
    setNote(`${command === 'paste' ? 'Paste' : 'Copy'} needs the page served over HTTPS: ` +
            'over plain HTTP the browser gives it no clipboard.');
  } else if (command === 'paste') {
    navigator.clipboard.readText().then((text) => editor.paste(text),
        () => setNote('The browser did not let the page read the clipboard.'));
  } else if (command === 'copy') {
    const text = editor.text();
    navigator.clipboard.writeText(text).then(() => noteCopied(text),
        () => setNote('The browser did not let the page use the clipboard.'));
  }
}

const touch = {
  tapTimings: [],  // from a tap: until the editor has drawn what it did, and to that frame (ms)

  // Where on the picture (its pixels) a pointer event lies.
  picturePoint(event) {
    const box = byId('screen').getBoundingClientRect();
    return {x: (event.clientX - box.left) * kScreenWidth / box.width,
            y: (event.clientY - box.top) * kScreenHeight / box.height};
  },

  async tap(event) {
    // During a transfer the editor reads only Esc (the key bar has it).
    if (editor.playing) return;
    const started = performance.now();
    const {x, y} = this.picturePoint(event);
    await editor.whenIdle();
    if (editor.shownPage() !== 0) {
      editor.typeKey('Escape');  // the help page: "Esc = BACK to EDITOR"
    } else if (y >= kViewBottom) {
      const key = kCellKeys[Math.min(Math.floor(x / kTextCellWidth / kLabelCellColumns),
                                     kCellKeys.length - 1)];
      if (!key) return;
      editor.typeKey(key);
    } else if (y < kViewTop) {
      if (x < kHelpFirstTextColumn * kTextCellWidth) return;
      editor.typeKey('F10');
    } else {
      const line = Math.min(Math.floor((y - kViewTop) / kBandHeight), kLines - 1);
      const position = Math.min(Math.max(Math.floor((x - kViewLeft) / kViewColumnWidth), 0),
                                kLineColumns - 1);
      await this.moveCursorTo(line * kLineColumns + position);
    }
    await editor.whenIdle();
    const drawnMs = performance.now() - started;
    requestAnimationFrame(() => {
      this.tapTimings.push({drawnMs, frameMs: performance.now() - started});
      if (this.tapTimings.length > kKeptTapTimings) this.tapTimings.shift();
    });
  },

  // A tap on the lens: the cursor to the character holding `column`.
  async tapColumn(column) {
    const started = performance.now();
    await this.moveCursorTo(column);
    await editor.whenIdle();
    const drawnMs = performance.now() - started;
    requestAnimationFrame(() => {
      this.tapTimings.push({drawnMs, frameMs: performance.now() - started});
      if (this.tapTimings.length > kKeptTapTimings) this.tapTimings.shift();
    });
  },

  // Types the cursor keys that bring the cursor to the character holding `column`; again from
  // where it stands when a key went elsewhere (a prompt takes its answer).
  async moveCursorTo(column) {
    for (let tries = 0; tries < kMaxCursorTries; ++tries) {
      await editor.whenIdle();
      if (editor.shownPage() !== 0) return;
      const keys = editor.cursorKeys(column);
      if (!keys.length) return;
      for (const move of keys) editor.typeKey(move.key, move.shift ? ['shift'] : []);
    }
  },
};

// The text entry: what the phone's keyboard commits goes to the editor character by character.
// The entry mirrors what was typed since it was last emptied, so that an input method that
// rewrites its word (composition, autocorrect) costs Backspaces and the new characters, never a
// second copy. A marker character stands for the message before the entry's text: deleting it is
// a Backspace into the message.
const kEntryMarker = '\u200b';
const entry = {
  mirror: [],  // the entry's characters, each with how many it typed into the editor

  reset() {
    const field = byId('entry');
    field.value = kEntryMarker;
    field.setSelectionRange(1, 1);
    this.mirror = [{character: kEntryMarker, typed: 1}];
  },
  input(event) {
    const now = Array.from(byId('entry').value);
    let same = 0;
    while (same < this.mirror.length && same < now.length &&
           this.mirror[same].character === now[same]) ++same;
    for (const removed of this.mirror.splice(same).reverse()) {
      for (let i = 0; i < removed.typed; ++i) editor.typeKey('Backspace');
    }
    const notes = [];
    for (const character of now.slice(same)) {
      const code = character.codePointAt(0);
      let typed = '';
      if (code >= kFirstTypeable && code <= kLastTypeable) {
        typed = character;
      } else if (character !== kEntryMarker) {
        // A letter with a mark is typed as its base letter; the note says so, or names what
        // has none.
        const fold = editor.fold(character);
        typed = fold.typed;
        if (fold.note) notes.push(fold.note);
      }
      for (const letter of typed) editor.typeKey(letter);
      this.mirror.push({character, typed: typed.length});
    }
    if (notes.length) setNote(notes.join('; '));
    if (!event.isComposing) this.reset();
  },
};

export function tapTimings() {
  return touch.tapTimings.slice();
}

export function startTouch() {
  const field = byId('entry');
  field.addEventListener('input', (event) => entry.input(event));
  field.addEventListener('compositionend', () => setTimeout(() => entry.reset(), 0));
  // Empty while it waits, so that its placeholder shows. While it has the focus (the phone's
  // keyboard is up) the lens shows the cursor's line.
  field.addEventListener('focus', () => {
    entry.reset();
    if (setTyping(true)) fitLayout();
    keepTypingInView();
  });
  field.addEventListener('blur', () => {
    field.value = '';
    if (setTyping(false)) fitLayout();
    keepTypingInView();
  });
  // Enter from the phone's keyboard went to the editor as its key; it also ends the typing.
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') field.blur();
  });
  for (const button of byId('touch').querySelectorAll('button[data-code]')) {
    // The entry keeps the focus, and the phone's keyboard stays up.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      gesture();
      editor.typeKey(button.dataset.code, ['shift', 'ctrl'].filter((name) => name in button.dataset));
    });
  }
  for (const button of byId('touch').querySelectorAll('button[data-command]')) {
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      gesture();
      runCommand(button.dataset.command);
    });
  }
  // The editor's question (erase all, end the editor) answered by its own buttons.
  const kQuestions = {erase: 'Erase the whole message?', exit: 'End the editor?'};
  editor.askingWatchers.push((asking) => {
    byId('answer').hidden = !asking;
    byId('question').textContent = asking ? kQuestions[asking] : '';
  });
  for (const button of byId('answer').querySelectorAll('button[data-answer]')) {
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      gesture();
      editor.typeKey(button.dataset.answer);
    });
  }
  const screen = byId('screen');
  // While the entry has the focus, a tap on the picture leaves it there (the keyboard stays up).
  screen.addEventListener('pointerdown', (event) => {
    if (document.activeElement === field) event.preventDefault();
  });
  screen.addEventListener('click', (event) => touch.tap(event));
  startLens((column) => touch.tapColumn(column));
}
