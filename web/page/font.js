// BDF fonts for the editor (imported when a font is first opened): the page reads the font file
// and asks for the text; the fonts' module (font/font_draw.cpp) draws the text with the hosts'
// own reader and drawing, and the columns go in at the cursor as one character, as a picture's.
import {editor} from './editor.js';
import {setNote} from './note.js';

const kMaxFontFileBytes = 16 << 20;
let fontModule = null;

// Writes `text` as UTF-8 where the module keeps input `which` (0 the font, 1 the text, 2 the
// font's name).
function putInput(m, which, text) {
  const size = m.lengthBytesUTF8(text);
  m.stringToUTF8(text, m._quelm_font_input(which, size), size + 1);
}

// The columns of `text` drawn in the BDF font `fontText` (named `name`), and what the user
// should know of it; throws with the fault when the font or the text is refused.
async function drawText(fontText, name, text) {
  fontModule ??= import('../quelm-font.js').then((imported) => imported.default());
  const m = await fontModule;
  putInput(m, 0, fontText);
  putInput(m, 1, text);
  putInput(m, 2, name);
  const count = m._quelm_font_draw();
  if (!count) throw new Error(m.UTF8ToString(m._quelm_font_fault()));
  return {columns: m.HEAPU8.slice(m._quelm_font_columns(), m._quelm_font_columns() + count),
          warnings: m.UTF8ToString(m._quelm_font_warnings())};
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
    const drawn = await drawText(await file.text(), name, text);
    try {
      await editor.loadPicture({width: drawn.columns.length, height: 7, rgba: null,
                                columns: drawn.columns}, true);
    } catch (error) {
      throw new Error(`the text in ${name}, ${drawn.columns.length} columns, ${error.message}`);
    }
    setNote(`Put the text in ${name} in at the cursor.` +
            (drawn.warnings ? ` ${drawn.warnings}.` : ''));
    return true;
  } catch (error) {
    setNote(error.message);
    return false;
  }
}
