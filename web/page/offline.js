// The page kept for offline use by its service worker (sw.js), and what the page says about it:
// kept (and since when), running from the kept copy with the server out of reach, a new version
// ready, or why the page cannot be kept.
const kKeptEntry = 'quelm-kept.json';
const byId = (id) => document.getElementById(id);

function say(text) {
  byId('offline').textContent = text;
}

// "4 Jan 2027, 22:30", in the user's own way of writing dates.
function when(ms) {
  return new Date(ms).toLocaleString(undefined, {dateStyle: 'medium', timeStyle: 'short'});
}

// The build of this page (scripts/web writes it).
const kBuild = document.querySelector('meta[name="quelm-build"]')?.content;

// Which build the worker keeps and since when ({build, keptAt}), or null.
async function keptCopy() {
  try {
    // The newest complete copy, as the worker answers from it.
    const names = (await caches.keys()).filter((name) => name.startsWith('quelm-')).reverse();
    for (const name of names) {
      const kept = await (await caches.open(name)).match(kKeptEntry);
      if (kept) return await kept.json();
    }
    return null;
  } catch (error) {
    return null;
  }
}

// Whether the page's server answers (the worker's own file is never kept, so this asks it).
async function serverAnswers() {
  try {
    const answer = await fetch('sw.js?probe', {method: 'HEAD', cache: 'no-store'});
    return answer.ok;
  } catch (error) {
    return false;
  }
}

async function sayState() {
  const kept = await keptCopy();
  if (!navigator.serviceWorker.controller || kept === null) return;
  if (kept.build !== kBuild) {
    // The worker took another build in after this page loaded: the next load is that build.
    say('A new version is ready: reload the page to use it.');
  } else if (await serverAnswers()) {
    say(`Ready to work offline (kept since ${when(kept.keptAt)}).`);
  } else {
    say(`Offline: running from the copy kept on ${when(kept.keptAt)}.`);
  }
}

export async function keepOffline() {
  if (!window.isSecureContext) {
    // Browsers keep pages for offline use only from HTTPS or this machine.
    say('Not kept for offline use: the page came over plain HTTP from another machine, and ' +
        'browsers keep pages only from HTTPS or their own machine.');
    return;
  }
  if (!('serviceWorker' in navigator)) {
    say('Not kept for offline use: this browser has no service workers.');
    return;
  }
  // A new worker has kept its build: it may be a new one.
  navigator.serviceWorker.addEventListener('message', (event) => {
    if (event.data && event.data.kept) sayState();
  });
  window.addEventListener('online', sayState);
  window.addEventListener('offline', sayState);
  try {
    await navigator.serviceWorker.register('sw.js');
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      // The first visit: the worker takes the page over once it has kept every file.
      await new Promise((resolve) => navigator.serviceWorker.addEventListener(
          'controllerchange', resolve, {once: true}));
    }
    await sayState();
  } catch (error) {
    say(`Not kept for offline use: ${error.message || error}`);
  }
}
