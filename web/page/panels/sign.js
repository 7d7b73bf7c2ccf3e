// The sign panel, shown only when the page is served by a sign service (quelmd): "Send to sign"
// (first of the controls, beside F8's sending from the page) sends the message to the service's POST /play and follows its progress over
// /events; the Library panel opens, saves and plays the service's named messages. A service
// that asks for a token gets it typed once; the page keeps it in its storage.
import {editor} from '../editor.js';
import {setNote} from '../note.js';

const kTokenKey = 'quelm-sign-token';
const byId = (id) => document.getElementById(id);

let watching = 0;  // the play whose progress the panel shows
let events = null;
// What the events last said of each recent play: a play without sound is over at once, and its
// events may come before the answer that gives its id.
const told = new Map();
const kToldKept = 50;

function tell(id, text) {
  told.set(id, text);
  if (told.size > kToldKept) told.delete(told.keys().next().value);
  if (id === watching) showState(text);
}

// Shows the play `id` from now on.
function watch(id, text) {
  watching = id;
  showState(told.get(id) || text);
}

function token() {
  try {
    return localStorage.getItem(kTokenKey) || '';
  } catch {
    return '';
  }
}

function showState(text) {
  byId('sign-state').textContent = text;
}

// Asks for the token (the service refused without it, or with a wrong one).
function askToken(why) {
  byId('sign-token-row').hidden = false;
  showState(why || 'The sign asks for its token.');
  byId('sign-token').focus();
}

// One call of the service's API; its JSON answer, or an Error with the service's words.
async function call(method, path, body) {
  const headers = {};
  if (token()) headers.Authorization = `Bearer ${token()}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await fetch(path, {method, headers, body: body === undefined ? undefined : JSON.stringify(body)});
  const answer = response.status === 204 ? null : await response.json().catch(() => null);
  if (response.status === 401) {
    // The service's words stay shown: they say whether the token was missing or wrong.
    const why = (answer && answer.error) || 'the sign asks for its token';
    askToken(why);
    throw new Error(why);
  }
  if (!response.ok) {
    const words = answer && answer.error ? (answer.field ? `${answer.field}: ${answer.error}` : answer.error)
                                        : `HTTP ${response.status}`;
    throw new Error(words);
  }
  return answer;
}

const kStates = {sent: 'sent whole', aborted: 'aborted', failed: 'failed', cancelled: 'cancelled',
                 interrupted: 'interrupted'};

// Follows the service's events: the progress of the play sent from here, and how it ended.
function follow() {
  if (events) events.close();
  const query = token() ? `?token=${encodeURIComponent(token())}` : '';
  events = new EventSource(`/events${query}`);
  events.addEventListener('block', (event) => {
    const data = JSON.parse(event.data);
    tell(data.id, `sending block ${data.block} of ${data.blocks}`);
  });
  events.addEventListener('outcome', (event) => {
    const data = JSON.parse(event.data);
    const error = data.outcome && data.outcome.error ? `: ${data.outcome.error}` : '';
    tell(data.id, `play ${data.id} ${kStates[data.state] || data.state}${error}`);
  });
  events.addEventListener('output', (event) => {
    const data = JSON.parse(event.data);
    showState(data.lost ? 'the sign\'s sound output is lost; the play waits for it' : 'the sound output is back');
  });
}

async function refreshLibrary() {
  const list = byId('sign-library');
  const names = await call('GET', '/library');
  const chosen = list.value;
  list.replaceChildren(...names.map(({name}) => new Option(name, name, false, name === chosen)));
}

// Runs `action`, saying in the panel why it failed.
async function attempt(action) {
  try {
    await action();
  } catch (error) {
    showState(error.message);
  }
}

async function sendToSign() {
  const accepted = await call('POST', '/play', {message: editor.message()});
  watch(accepted.id, `play ${accepted.id} queued`);
  if (accepted.warnings && accepted.warnings.length) setNote(accepted.warnings.join('; '));
}

function whenServedBySign() {
  byId('send-to-sign').hidden = false;
  // Keys typed into the panel's fields are theirs, not the editor's.
  for (const type of ['keydown', 'keyup']) {
    byId('sign-panel').addEventListener(type, (event) => {
      if (event.target.matches('input, select')) event.stopPropagation();
    });
  }
  byId('sign-panel').hidden = false;
  byId('sign-insecure').hidden = window.isSecureContext;
  byId('send-to-sign').addEventListener('click', (event) => {
    event.currentTarget.blur();
    attempt(sendToSign);
  });
  byId('sign-token-keep').addEventListener('click', () => attempt(async () => {
    localStorage.setItem(kTokenKey, byId('sign-token').value.trim());
    byId('sign-token').value = '';
    await call('GET', '/status');
    byId('sign-token-row').hidden = true;
    showState('ready');
    follow();
    await refreshLibrary();
  }));
  byId('sign-pick').addEventListener('click', () => attempt(async () => {
    const name = byId('sign-library').value;
    if (!name) return;
    const item = await call('GET', `/library/${encodeURIComponent(name)}`);
    await editor.load(item.message);
    byId('sign-name').value = name;
    showState(`opened ${name}`);
  }));
  byId('sign-play').addEventListener('click', () => attempt(async () => {
    const name = byId('sign-library').value;
    if (!name) return;
    const accepted = await call('POST', '/play', {name});
    watch(accepted.id, `play ${accepted.id} (${name}) queued`);
  }));
  byId('sign-store').addEventListener('click', () => attempt(async () => {
    const name = byId('sign-name').value.trim();
    if (!name) throw new Error('give the message a name');
    await call('PUT', `/library/${encodeURIComponent(name)}`, {message: editor.message()});
    await refreshLibrary();
    byId('sign-library').value = name;
    showState(`saved ${name} in the library`);
  }));
  attempt(async () => {
    await call('GET', '/status');
    showState('ready');
    follow();
    await refreshLibrary();
  });
}

// The page asks its own server for a sign service's state: only quelmd answers it so (a 401
// naming the Authorization field is a service that wants its token).
export function start() {
  fetch('/status', {headers: token() ? {Authorization: `Bearer ${token()}`} : {}})
      .then(async (response) => {
        const answer = await response.json().catch(() => null);
        const service = answer && (answer.service ||
                                   (response.status === 401 && answer.field === 'Authorization'));
        if (service) whenServedBySign();
      })
      .catch(() => {});
}
