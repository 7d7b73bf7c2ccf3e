// The Open and Save panel: message files and pictures opened (with Shift held on Open: a picture
// at the cursor), BDF fonts opened to draw text in at the cursor, dropped on the page (with Shift held: at the cursor) or pasted (an image, at the
// cursor); the message saved as a download.
import {editor} from '../editor.js';
import {gesture} from '../gesture.js';
import {setNote} from '../note.js';
import {isPictureFile, openPicture} from '../picture.js';

const kMaxMessageFileBytes = 1 << 20;
const byId = (id) => document.getElementById(id);

let fileName = null;  // the message file the message was opened from, which Save writes again
let openAtCursor = false;

// The name a saved message gets: the file it was opened from, or one by the local time.
function saveName() {
  if (fileName) return fileName;
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `quelm-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
         `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.quelm`;
}

// Open: a message file, a picture (at the cursor when `atCursor`), or a BDF font to draw text in
// at the cursor.
async function openFile(file, atCursor) {
  if (/\.bdf$/i.test(file.name)) {
    // The fonts' code, and its module, come only when a font is first opened.
    const {openFont} = await import('../font.js');
    await openFont(file);
    return;
  }
  if (isPictureFile(file)) {
    // A whole new message: Save names it by the time.
    if (await openPicture(file, atCursor) && !atCursor) fileName = null;
    return;
  }
  if (file.size > kMaxMessageFileBytes) {
    setNote(`${file.name} is over 1 MiB, too long for a message file.`);
    return;
  }
  try {
    await editor.load(await file.text());
    fileName = file.name;
    setNote(`Opened ${file.name}.`);
  } catch (error) {
    setNote(`${file.name}:${error.message}`);
  }
}

// Save: the message file, handed to the browser as a download.
function saveMessage() {
  const link = document.createElement('a');
  link.download = saveName();
  link.href = URL.createObjectURL(new Blob([editor.message()], {type: 'text/plain'}));
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  setNote(`Saved as ${link.download}.`);
}

export function start() {
  byId('open').addEventListener('click', (event) => {
    event.currentTarget.blur();
    openAtCursor = event.shiftKey;  // Shift+Open puts a picture in at the cursor
    byId('file').click();
  });
  byId('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openFile(file, openAtCursor);
  });
  byId('save').addEventListener('click', (event) => {
    event.currentTarget.blur();
    saveMessage();
  });
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    gesture();
    openFile(file, event.shiftKey);
  });
  // An image on the clipboard goes in at the cursor; pasted text is left to the keyboard's own
  // paste. Taken in the capture phase, before that listener would type the text.
  document.addEventListener('paste', (event) => {
    const items = event.clipboardData ? [...event.clipboardData.items] : [];
    const image = items.find((item) => item.kind === 'file' && item.type.startsWith('image/'));
    if (!image) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    openPicture(image.getAsFile(), true);
  }, true);
}
