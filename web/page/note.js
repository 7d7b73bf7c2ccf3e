// The note line under the picture: what the page or the editor's host says last.
const byId = (id) => document.getElementById(id);

export function setNote(text) {
  // The line keeps its room, so that nothing under it moves while a click is under way.
  byId('note').textContent = text || '\u00a0';
}

export function noteText() {
  return byId('note').textContent;
}
