// The page as a phone app: the screen kept awake while a transfer plays, and on a touch screen a
// transfer stopped when the page is hidden, where a phone would cut the sound off unseen.
import {editor} from './editor.js';
import {setNote} from './note.js';

const phone = {
  wakeLock: null,
  hiddenDuringTransfer: false,

  async keepAwake(awake) {
    if (!awake) {
      const lock = this.wakeLock;
      this.wakeLock = null;
      if (lock) lock.release().catch(() => {});
      return;
    }
    if (!navigator.wakeLock || this.wakeLock || document.visibilityState !== 'visible') return;
    try {
      this.wakeLock = await navigator.wakeLock.request('screen');
      if (!editor.playing) this.keepAwake(false);  // the transfer ended while asking
    } catch (error) {}  // refused (power saving, no permission): the transfer plays on
  },
  playing(playing) {
    this.keepAwake(playing);
    if (!playing && this.hiddenDuringTransfer) {
      this.hiddenDuringTransfer = false;
      setNote('The transfer was stopped because the page was hidden while it played.');
    }
  },
  // A phone (a touch screen) may suspend a hidden page's sound; a desktop browser plays on.
  visibilityChanged() {
    if (document.visibilityState !== 'hidden' || !editor.playing) return;
    if (!matchMedia('(any-pointer: coarse)').matches) return;
    // The editor's own abort, as if Esc were pressed; the strip says where it stopped.
    this.hiddenDuringTransfer = true;
    editor.typeKey('Escape');
  },
};

export function startPhone() {
  editor.playingWatchers.push((playing) => phone.playing(playing));
  document.addEventListener('visibilitychange', () => phone.visibilityChanged());
}
