// The page kept for offline use by its service worker (sw.js).
const byId = (id) => document.getElementById(id);

export async function keepOffline() {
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
}
