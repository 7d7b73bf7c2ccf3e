// Touch for the page (page.js): taps on the picture, the key bar and the text entry for a phone's
// keyboard. Every one of them types the editor's own keys, as key events without a position
// (an empty code) that dom_keys.cpp reads by their key, through the same key table.
'use strict';

// The picture's parts, in its pixels: the view frame, the label cells of the bottom rows and the
// top rows with F10=HELP.
const kViewTop = 39, kViewBottom = 284, kViewLeft = 32, kBandHeight = 61, kViewColumnWidth = 8;
const kLineColumns = 72, kLines = 4, kColumns = 288, kScreenSpan = 24;
const kLabelCellColumns = 9, kCellKeys = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', null, 'F8', 'F9'];
const kHelpFirstTextColumn = 52, kTextCellWidth = 8;
const kMarked = 0x80;
const kFirstTypeable = 0x20, kLastTypeable = 0x7e;
const kMaxCursorTries = 3;
const kLabelCellWidth = 64, kSmallestTarget = 44;  // px of the picture; CSS px
const kKeptTapTimings = 100;

// A key pressed and released, as the page's keyboard events are.
function typeKey(key, flags = 0) {
  page.push({type: kEventKeyDown, flags, code: '', key});
  page.push({type: kEventKeyUp, flags, code: '', key});
}

// The key bar's host commands. Undo and redo are their keys with their position, as the host
// reads its commands by the key's code; paste and copy go through the clipboard as the page's
// own paste and copy events do.
const kCommandKeys = {undo: {code: 'KeyZ', key: 'z'}, redo: {code: 'KeyY', key: 'y'}};
function runCommand(command) {
  const key = kCommandKeys[command];
  if (key) {
    page.push({type: kEventKeyDown, flags: kFlagCtrl, code: key.code, key: key.key});
    page.push({type: kEventKeyUp, flags: kFlagCtrl, code: key.code, key: key.key});
  } else if (command === 'paste') {
    navigator.clipboard.readText().then((text) => page.paste(text),
        () => page.setNote('The browser did not let the page read the clipboard.'));
  } else if (command === 'copy') {
    const text = window.quelm.text();
    navigator.clipboard.writeText(text).then(() => noteCopied(text),
        () => page.setNote('The browser did not let the page use the clipboard.'));
  }
}

// The six cursor moves as the editor makes them (the column each gives, or null when it refuses),
// to find the keys that bring the cursor to a tapped character.
const cursorMoves = (() => {
  const marked = (columns, i) => (columns[i] & kMarked) !== 0;
  const back = (columns, from) => {
    let j = from;
    while (j > 0 && !marked(columns, j)) --j;
    return j;
  };
  const forward = (columns, from) => {
    let j = from;
    while (j < kColumns - 1 && !marked(columns, j)) ++j;
    return j;
  };
  return {
    ArrowLeft: (c, i) => (i === 0 ? null : back(c, i - 1)),
    ArrowRight: (c, i) => (i === kColumns - 1 ? null : forward(c, i + 1)),
    ArrowUp: (c, i) => (i < kLineColumns ? null : back(c, i - kLineColumns)),
    ArrowDown: (c, i) => (i >= kColumns - kLineColumns ? null : forward(c, i + kLineColumns)),
    Tab: (c, i) => (i >= kColumns - kScreenSpan ? null
        : forward(c, kScreenSpan * (Math.floor(i / kScreenSpan) + 1))),
    ShiftTab: (c, i) => (i === 0 ? null
        : forward(c, i >= 2 * kScreenSpan ? kScreenSpan * (Math.floor(i / kScreenSpan) - 1) : 0)),
    back,
  };
})();

// The fewest keys that take the cursor from `from` to `to` (a breadth-first search over the 288
// columns), as {key, flags}. (No array destructuring here: the loader's optimizer drops it.)
function cursorKeys(columns, from, to) {
  const moves = [{move: 'ArrowLeft', key: 'ArrowLeft', flags: 0},
                 {move: 'ArrowRight', key: 'ArrowRight', flags: 0},
                 {move: 'ArrowUp', key: 'ArrowUp', flags: 0},
                 {move: 'ArrowDown', key: 'ArrowDown', flags: 0},
                 {move: 'Tab', key: 'Tab', flags: 0},
                 {move: 'ShiftTab', key: 'Tab', flags: kFlagShift}];
  const previous = new Map([[from, null]]);
  for (let queue = [from]; queue.length && !previous.has(to);) {
    const at = queue.shift();
    for (const move of moves) {
      const next = cursorMoves[move.move](columns, at);
      if (next === null || previous.has(next)) continue;
      previous.set(next, {at, move});
      queue.push(next);
    }
  }
  const path = [];
  for (let at = to; previous.get(at); at = previous.get(at).at) path.unshift(previous.get(at).move);
  return path;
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
    if (page.playing) return;
    const started = performance.now();
    const {x, y} = this.picturePoint(event);
    await page.whenIdle();
    if (Module._quelm_shown_page() !== 0) {
      typeKey('Escape');  // the help page: "Esc = BACK to EDITOR"
    } else if (y >= kViewBottom) {
      const key = kCellKeys[Math.min(Math.floor(x / kTextCellWidth / kLabelCellColumns),
                                     kCellKeys.length - 1)];
      if (!key) return;
      typeKey(key);
    } else if (y < kViewTop) {
      if (x < kHelpFirstTextColumn * kTextCellWidth) return;
      typeKey('F10');
    } else {
      const line = Math.min(Math.floor((y - kViewTop) / kBandHeight), kLines - 1);
      const position = Math.min(Math.max(Math.floor((x - kViewLeft) / kViewColumnWidth), 0),
                                kLineColumns - 1);
      await this.moveCursorTo(line * kLineColumns + position);
    }
    await page.whenIdle();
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
      await page.whenIdle();
      if (Module._quelm_shown_page() !== 0) return;
      const columns = HEAPU8.slice(Module._quelm_columns(), Module._quelm_columns() + kColumns);
      const target = cursorMoves.back(columns, column);
      const cursor = Module._quelm_cursor();
      if (cursor === target) return;
      for (const move of cursorKeys(columns, cursor, target)) typeKey(move.key, move.flags);
    }
  },
};

// The base letters the editor's host types for `character` (one table, in the C++ host), and
// the note that says so.
function foldCharacter(character) {
  stringToUTF8(character, Module._quelm_fold_buffer(), 64);
  const typed = UTF8ToString(Module._quelm_fold());
  return {typed, note: UTF8ToString(Module._quelm_fold_note())};
}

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
      for (let i = 0; i < removed.typed; ++i) typeKey('Backspace');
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
        const fold = foldCharacter(character);
        typed = fold.typed;
        if (fold.note) notes.push(fold.note);
      }
      for (const letter of typed) typeKey(letter);
      this.mirror.push({character, typed: typed.length});
    }
    if (notes.length) page.setNote(notes.join('; '));
    if (!event.isComposing) this.reset();
  },
};

function startTouch() {
  const field = byId('entry');
  field.addEventListener('input', (event) => entry.input(event));
  field.addEventListener('compositionend', () => setTimeout(() => entry.reset(), 0));
  // Empty while it waits, so that its placeholder shows.
  field.addEventListener('focus', () => entry.reset());
  field.addEventListener('blur', () => { field.value = ''; });
  // Enter from the phone's keyboard went to the editor as its key; it also ends the typing.
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') field.blur();
  });
  for (const button of byId('touch').querySelectorAll('button[data-code]')) {
    // The entry keeps the focus, and the phone's keyboard stays up.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      gesture();
      typeKey(button.dataset.code, ('shift' in button.dataset ? kFlagShift : 0) |
                                   ('ctrl' in button.dataset ? kFlagCtrl : 0));
    });
  }
  for (const button of byId('touch').querySelectorAll('button[data-command]')) {
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      gesture();
      runCommand(button.dataset.command);
    });
  }
  const screen = byId('screen');
  // While the entry has the focus, a tap on the picture leaves it there (the keyboard stays up).
  screen.addEventListener('pointerdown', (event) => {
    if (document.activeElement === field) event.preventDefault();
  });
  screen.addEventListener('click', (event) => touch.tap(event));
  if (window.matchMedia) matchMedia('(any-pointer: coarse)').addEventListener('change', fitLayout);
  window.addEventListener('resize', fitLayout);
  fitLayout();
}

// The picture fitted, and the box keys shown where the picture's boxes are narrower than a
// finger (a phone held upright); showing them leaves less room, so the picture is fitted again.
function fitLayout() {
  fitPicture();
  const main = byId('picture').parentElement;
  const cellWidth = byId('screen').getBoundingClientRect().width * kLabelCellWidth / kScreenWidth;
  const small = !main.classList.contains('beside') && cellWidth < kSmallestTarget;
  if (small !== main.classList.contains('small-boxes')) {
    main.classList.toggle('small-boxes', small);
    fitPicture();
  }
}

startTouch();
window.quelm.tapTimings = () => touch.tapTimings.slice();
window.quelm.cursor = () => Module._quelm_cursor();
