// The lens: a part of the dot view drawn large under the picture. While the phone's keyboard is
// up it shows the display line that holds the cursor, so that what is typed stays readable
// however small the picture gets; on a narrow screen it always shows one screen (24 columns),
// which the arrows beside it move along the message and where a tap picks a column.
import {editor} from './editor.js';
import {kBandHeight, kColumns, kLineColumns, kScreenColumns, kViewColumnWidth, kViewLeft,
        kViewTop} from './view.js';

// Below this width a dot column of the whole picture is too narrow to tap: the lens shows one
// screen, always.
const kNarrowWidth = 390;
const byId = (id) => document.getElementById(id);

const lens = {
  typing: false,
  narrow: false,
  span: kLineColumns,  // columns shown
  first: 0,            // the first column shown
  movedFrom: null,     // the cursor when the user moved the lens away from it

  shown() { return this.typing || this.narrow; },

  // The columns to show: around the cursor, unless the arrows moved the lens since it last moved.
  follow() {
    const cursor = editor.module ? editor.cursor() : 0;
    if (this.movedFrom !== null && this.movedFrom === cursor) return;
    this.movedFrom = null;
    this.first = Math.floor(cursor / this.span) * this.span;
  },
  draw() {
    if (!this.shown() || !editor.module) return;
    this.follow();
    const canvas = byId('lens-view');
    const width = this.span * kViewColumnWidth;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== kBandHeight) canvas.height = kBandHeight;
    const line = Math.floor(this.first / kLineColumns);
    const x = kViewLeft + (this.first % kLineColumns) * kViewColumnWidth;
    canvas.getContext('2d').drawImage(byId('screen'), x, kViewTop + line * kBandHeight, width,
                                      kBandHeight, 0, 0, width, kBandHeight);
    const screen = Math.floor(this.first / kScreenColumns) + 1;
    byId('lens-view').setAttribute('aria-label', this.span === kScreenColumns
        ? `Screen ${screen} of 12, large` : `Display line ${line + 1}, large`);
  },
  move(screens) {
    const last = kColumns - this.span;
    this.first = Math.min(Math.max(this.first + screens * this.span, 0), last);
    this.movedFrom = editor.module ? editor.cursor() : 0;
    this.draw();
  },
  // The column under a point of the lens.
  columnAt(event) {
    const box = byId('lens-view').getBoundingClientRect();
    const column = Math.floor((event.clientX - box.left) / box.width * this.span);
    return this.first + Math.min(Math.max(column, 0), this.span - 1);
  },
  // Shows or hides the lens; says whether that changed the layout.
  update() {
    const narrow = window.innerWidth < kNarrowWidth;
    const span = narrow ? kScreenColumns : kLineColumns;
    const main = byId('picture').parentElement;
    const changed = narrow !== this.narrow || span !== this.span ||
                    main.classList.contains('lensed') !== (this.typing || narrow);
    this.narrow = narrow;
    if (span !== this.span) this.movedFrom = null;
    this.span = span;
    main.classList.toggle('lensed', this.shown());
    main.classList.toggle('lens-screen', span === kScreenColumns);
    this.draw();
    return changed;
  },
};

// Whether the lens changed the layout (layout.js fits the picture again).
export function fitLens() {
  return lens.update();
}

export function lensColumnAt(event) {
  return lens.columnAt(event);
}

export function setTyping(typing) {
  lens.typing = typing;
  return lens.update();
}

export function startLens(moveCursorTo) {
  editor.presentWatchers.push(() => lens.draw());
  byId('lens-back').addEventListener('click', () => lens.move(-1));
  byId('lens-on').addEventListener('click', () => lens.move(1));
  for (const id of ['lens-back', 'lens-on'])
    byId(id).addEventListener('pointerdown', (event) => event.preventDefault());
  const view = byId('lens-view');
  view.addEventListener('pointerdown', (event) => {
    if (document.activeElement === byId('entry')) event.preventDefault();
  });
  view.addEventListener('click', (event) => {
    if (editor.playing || editor.shownPage() !== 0) return;
    moveCursorTo(lens.columnAt(event));
  });
}

export function lensState() {
  return {shown: lens.shown(), first: lens.first, span: lens.span};
}
