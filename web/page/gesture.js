// The first gesture (a key, a click, a tap) lets audio start; until then the page says so.
import {audio} from './audio.js';
import {clearNote, setNote} from './note.js';

const kWaitingNote = 'Sound starts after your first key or tap.';
let started = false;

export function gesture() {
  audio.unlock();
  if (!started) {
    started = true;
    clearNote(kWaitingNote);
  }
}

export function startGestures() {
  setNote(kWaitingNote, {lasting: true});
  document.addEventListener('pointerdown', gesture);
  // Some phones let audio start only at the end of a touch.
  document.addEventListener('touchend', gesture);
  document.addEventListener('click', gesture);
}
