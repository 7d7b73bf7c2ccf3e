// Pictures for the editor: the browser decodes them, picture_load.cpp makes them columns with
// the editor's own conversion.
import {editor} from './editor.js';
import {setNote} from './note.js';

const kPictureMaxWidth = 288, kPictureMaxHeight = 7;

export function isPictureFile(file) {
  return file.type.startsWith('image/') || /\.png$/i.test(file.name);
}

// The picture's size, and its RGBA pixels as drawn (none when it is too big for the sign: the
// editor names its size).
async function decodePicture(blob) {
  const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none',
                                                premultiplyAlpha: 'none'});
  const width = bitmap.width, height = bitmap.height;
  let rgba = null;
  if (width <= kPictureMaxWidth && height <= kPictureMaxHeight) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    rgba = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
  }
  bitmap.close();
  return {width, height, rgba};
}

// Puts a picture file into the editor (at the cursor when `atCursor`); the note says how it went.
// Resolves true when it went in.
export async function openPicture(file, atCursor) {
  const name = file.name || 'the picture';
  try {
    let picture;
    try {
      picture = await decodePicture(file);
    } catch (error) {
      throw new Error('not a picture the browser can read');
    }
    await editor.loadPicture(picture, atCursor);
    setNote(atCursor ? `Put ${name} in at the cursor.` : `Opened ${name}.`);
    return true;
  } catch (error) {
    setNote(`${name}: ${error.message}`);
    return false;
  }
}
