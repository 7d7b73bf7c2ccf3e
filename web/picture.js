// Pictures into the editor (picture_load.cpp makes them columns with the editor's own
// conversion): a PNG opened (with Shift held on Open: at the cursor), a file dropped on the page
// (with Shift held: at the cursor), an image pasted (at the cursor). The browser decodes them.
// Appended after page.js, in its scope.

const kPictureMaxWidth = 288, kPictureMaxHeight = 7;

function isPictureFile(file) {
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
  return {width: width, height: height, rgba: rgba};
}

// Puts a picture into the editor at its next wait for a key; resolves once it is in.
page.loadPicture = function(picture, atCursor) {
  return new Promise((resolve, reject) => {
    this.push(Object.assign({type: kEventPicture, atCursor: atCursor, resolve: resolve, reject: reject},
                            picture));
  });
};

async function openPicture(file, atCursor) {
  const name = file.name || 'the picture';
  try {
    let picture;
    try {
      picture = await decodePicture(file);
    } catch (error) {
      throw new Error('not a picture the browser can read');
    }
    await page.loadPicture(picture, atCursor);
    if (!atCursor) page.fileName = null;  // Save names the message by the time
    page.setNote(atCursor ? `Put ${name} in at the cursor.` : `Opened ${name}.`);
  } catch (error) {
    page.setNote(`${name}: ${error.message}`);
  }
}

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
// An image on the clipboard goes in at the cursor; pasted text is left to the page's own paste.
// Taken in the capture phase, before the page's paste listener would type the text.
document.addEventListener('paste', (event) => {
  const items = event.clipboardData ? [...event.clipboardData.items] : [];
  const image = items.find((item) => item.kind === 'file' && item.type.startsWith('image/'));
  if (!image) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  openPicture(image.getAsFile(), true);
}, true);
