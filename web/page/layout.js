// The picture's size and the page's layout: the 640x350 picture at 4:3 as large as the room
// allows; beside it rather than under it the page's other parts on a wide, low screen (a phone
// held sideways, class "beside"); the box keys where the picture's boxes are narrower than a
// finger (class "small-boxes"). phone.css lays the page out by these classes.
import {kScreenWidth} from './editor.js';
import {fitLens} from './lens.js';

const kAspectHeight = 480;
const kBesideMaxHeight = 560;
const kLabelCellWidth = 64, kSmallestTarget = 44;  // px of the picture; CSS px

const byId = (id) => document.getElementById(id);

// A whole-number scale where scale 1 fits, a fractional one below it (a phone), in whole device
// pixels so that pixels stay sharp.
function fitPicture() {
  const screen = byId('screen'), strip = byId('strip'), picture = byId('picture');
  const main = picture.parentElement;
  const beside = window.innerWidth > window.innerHeight && window.innerHeight < kBesideMaxHeight;
  main.classList.toggle('beside', beside);
  const room = picture.clientWidth;
  // The height left by everything else in the column (the whole height when it is beside).
  const style = getComputedStyle(main);
  const others = beside ? parseFloat(style.paddingTop) + parseFloat(style.paddingBottom)
                        : main.offsetHeight - picture.offsetHeight;
  const tall = window.innerHeight - others;
  const fit = Math.min(room / kScreenWidth, tall / (kAspectHeight + strip.height));
  const scale = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.1);
  const ratio = window.devicePixelRatio || 1;
  const size = (pixels) => `${Math.floor(pixels * scale * ratio) / ratio}px`;
  screen.style.width = strip.style.width = size(kScreenWidth);
  screen.style.height = size(kAspectHeight);
  strip.style.height = size(strip.height);
}

// The picture fitted, and the box keys shown where the picture's boxes are narrower than a
// finger (a phone held upright); showing them leaves less room, so the picture is fitted again.
export function fitLayout() {
  fitLens();
  fitPicture();
  const main = byId('picture').parentElement;
  const cellWidth = byId('screen').getBoundingClientRect().width * kLabelCellWidth / kScreenWidth;
  const small = !main.classList.contains('beside') && cellWidth < kSmallestTarget;
  if (small !== main.classList.contains('small-boxes')) {
    main.classList.toggle('small-boxes', small);
    fitPicture();
  }
}

// While the phone's keyboard is up, the text entry and the lens above it stay in the part of the
// page the keyboard leaves visible (the visual viewport, where the browser only shrinks that).
export function keepTypingInView() {
  const entry = byId('entry');
  const visible = window.visualViewport;
  if (document.activeElement !== entry) {
    document.body.style.paddingBottom = '';
    return;
  }
  // Room under the page as high as the keyboard over it, so that the page can scroll above it.
  const covered = visible ? Math.max(0, window.innerHeight - visible.height) : 0;
  document.body.style.paddingBottom = covered ? `${covered}px` : '';
  const top = visible ? visible.offsetTop : 0;
  const bottom = visible ? visible.offsetTop + visible.height : window.innerHeight;
  const lens = byId('lens').getBoundingClientRect(), box = entry.getBoundingClientRect();
  if (box.bottom > bottom) window.scrollBy(0, box.bottom - bottom);
  else if (lens.top < top) window.scrollBy(0, lens.top - top);
}

export function startLayout() {
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', keepTypingInView);
    visualViewport.addEventListener('scroll', keepTypingInView);
  }
  // The keyboard's own geometry, where the browser tells it (the VirtualKeyboard API).
  if (navigator.virtualKeyboard) {
    navigator.virtualKeyboard.addEventListener('geometrychange', keepTypingInView);
  }
  if (window.matchMedia) matchMedia('(any-pointer: coarse)').addEventListener('change', fitLayout);
  window.addEventListener('resize', () => {
    fitLayout();
    keepTypingInView();
  });
  fitLayout();
  byId('picture').parentElement.classList.remove('unfitted');
}
