// The first gesture (a key, a click, a tap) lets audio start; until then the page says so.
import {audio} from './audio.js';
import {setNote} from './note.js';

let started = false;

export function gesture() {
  audio.unlock();
  if (!started) {
    started = true;
    setNote('');
  }
}

export function startGestures() {
  setNote('Sound starts after your first key or click.');
  document.addEventListener('pointerdown', gesture);
  // Some phones let audio start only at the end of a touch.
  document.addEventListener('touchend', gesture);
  document.addEventListener('click', gesture);
}
