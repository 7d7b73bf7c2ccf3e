// The keyboard: key events to the editor (web_host.cpp reads them through the key table), the
// browser's paste and copy events as the editor's paste and copy.
import {editor} from './editor.js';
import {gesture} from './gesture.js';
import {setNote} from './note.js';

// A keyboard event in the form web_host.cpp reads.
function keyEvent(type, event) {
  const held = (name) => event.getModifierState && event.getModifierState(name);
  const states = {shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey,
                  altGraph: held('AltGraph'), numLock: held('NumLock'), capsLock: held('CapsLock'),
                  repeat: event.repeat};
  const mods = Object.keys(states).filter((name) => states[name]);
  return {type, mods, code: event.code || '', key: event.key || ''};
}

// The note after the message's text was copied.
export function noteCopied(text) {
  setNote(text ? `Copied ${text.length} character${text.length === 1 ? '' : 's'}.`
               : 'Copied: the message has no text.');
}

// Ctrl+V and Ctrl+C: left to the browser, whose paste and copy events the page takes.
function clipboardKey(event) {
  return event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey &&
         (event.code === 'KeyV' || event.code === 'KeyC');
}

// The keys the editor takes for itself, with undo and redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y);
// the browser keeps every other shortcut (those with Ctrl, Alt or Meta, F11, F12).
function editorTakes(event) {
  if (/^F([1-9]|10)$/.test(event.code)) return true;
  if (event.ctrlKey && !event.altKey && !event.metaKey &&
      (event.code === 'KeyZ' || (event.code === 'KeyY' && !event.shiftKey))) return true;
  if (['Tab', 'Backspace', 'Home'].includes(event.code)) return true;
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  if (event.ctrlKey || event.metaKey || (event.altKey && !altGraph)) return false;
  return event.code !== 'F11' && event.code !== 'F12';
}

export function startKeyboard() {
  document.addEventListener('keydown', (event) => {
    gesture();
    // An input method composing text: what it commits comes as input to the text entry.
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    if (clipboardKey(event)) return;  // the paste or copy event follows
    if (editorTakes(event)) event.preventDefault();
    editor.push(keyEvent('keyDown', event));
  });
  document.addEventListener('keyup', (event) => editor.push(keyEvent('keyUp', event)));
  // Paste types the clipboard's text at the cursor, as one undo step; copy puts the message's
  // text, as read back from its dots, on the clipboard.
  document.addEventListener('paste', (event) => {
    event.preventDefault();
    editor.paste(event.clipboardData ? event.clipboardData.getData('text') : '');
  });
  document.addEventListener('copy', (event) => {
    event.preventDefault();
    const text = editor.text();
    event.clipboardData.setData('text/plain', text);
    noteCopied(text);
  });
}
