// The page as a phone app (page.js): kept for offline use by the service worker (sw.js), the
// screen kept awake while a transfer plays, and on a touch screen a transfer stopped when the
// page is hidden, where a phone would cut the sound off unseen.
'use strict';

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
      if (!page.playing) this.keepAwake(false);  // the transfer ended while asking
    } catch (error) {}  // refused (power saving, no permission): the transfer plays on
  },
  playing(playing) {
    this.keepAwake(playing);
    if (!playing && this.hiddenDuringTransfer) {
      this.hiddenDuringTransfer = false;
      page.setNote('The transfer was stopped because the page was hidden while it played.');
    }
  },
  // A phone (a touch screen) may suspend a hidden page's sound; a desktop browser plays on.
  visibilityChanged() {
    if (document.visibilityState !== 'hidden' || !page.playing) return;
    if (!matchMedia('(any-pointer: coarse)').matches) return;
    // The editor's own abort, as if Esc were pressed; the strip says where it stopped.
    this.hiddenDuringTransfer = true;
    typeKey('Escape');
  },

  async keepOffline() {
    const status = byId('offline');
    if (!window.isSecureContext) {
      // Browsers keep pages for offline use only from HTTPS or this machine.
      status.textContent = 'Kept for offline use only when served over HTTPS.';
      return;
    }
    if (!('serviceWorker' in navigator)) return;
    try {
      await navigator.serviceWorker.register('sw.js');
      await navigator.serviceWorker.ready;
      status.textContent = 'Ready to work offline.';
    } catch (error) {
      status.textContent = `Not kept for offline use: ${error.message || error}`;
    }
  },
};

function startPhone() {
  page.onPlaying = (playing) => phone.playing(playing);
  document.addEventListener('visibilitychange', () => phone.visibilityChanged());
  // Some phones let audio start only at the end of a touch.
  document.addEventListener('touchend', gesture);
  document.addEventListener('click', gesture);
  // Registered once the editor runs, so that it does not slow the start.
  readyPromise.then(() => phone.keepOffline());
}

startPhone();
