// BDF fonts for the editor: the page reads the font file and asks for the text, and
// font_text_load.cpp draws the text in the font with the hosts' own reader and puts it in at the
// cursor as one character, as a picture goes in.
import {editor} from './editor.js';
import {setNote} from './note.js';

const kMaxFontFileBytes = 16 << 20;

export function isFontFile(file) {
  return /\.bdf$/i.test(file.name);
}

// Asks for the text to draw in the BDF font `file` and puts it in at the cursor; the note says
// how it went, and names every character the font lacks. Resolves true when it went in.
export async function openFont(file) {
  const name = file.name || 'the font';
  if (file.size > kMaxFontFileBytes) {
    setNote(`${name} is over 16 MiB, too long for a BDF font.`);
    return false;
  }
  const text = window.prompt(`Text to draw in ${name} at the cursor:`, '');
  if (text === null || text === '') {
    setNote(`Nothing drawn in ${name}: no text given.`);
    return false;
  }
  try {
    const warnings = await editor.loadFontText(await file.text(), name, text);
    setNote(`Put the text in ${name} in at the cursor.` + (warnings ? ` ${warnings}.` : ''));
    return true;
  } catch (error) {
    setNote(`${error.message}`);
    return false;
  }
}
