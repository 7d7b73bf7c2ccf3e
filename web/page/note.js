// The note line under the picture: what the page or the editor's host says last. A note goes
// away after a while; one that says how things stand (the editor has ended, sound waits for a
// gesture) stays until whoever set it clears it.
const kNoteShownMs = 8000;
const byId = (id) => document.getElementById(id);

let timer = 0;

// Shows `text`; with `lasting` it stays until cleared or replaced.
export function setNote(text, {lasting = false} = {}) {
  clearTimeout(timer);
  // The line keeps its room, so that nothing under it moves while a click is under way.
  byId('note').textContent = text || '\u00a0';
  if (text && !lasting) timer = setTimeout(() => setNote(''), kNoteShownMs);
}

// Clears the note if it still says `text`.
export function clearNote(text) {
  if (byId('note').textContent === text) setNote('');
}

export function noteText() {
  return byId('note').textContent;
}
