// The picture's size and the page's layout: the 640x350 picture at 4:3 as large as the room
// allows; beside it rather than under it the page's other parts on a wide, low screen (a phone
// held sideways, class "beside"); the box keys where the picture's boxes are narrower than a
// finger (class "small-boxes"). phone.css lays the page out by these classes.
import {kScreenWidth} from './editor.js';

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
  fitPicture();
  const main = byId('picture').parentElement;
  const cellWidth = byId('screen').getBoundingClientRect().width * kLabelCellWidth / kScreenWidth;
  const small = !main.classList.contains('beside') && cellWidth < kSmallestTarget;
  if (small !== main.classList.contains('small-boxes')) {
    main.classList.toggle('small-boxes', small);
    fitPicture();
  }
}

export function startLayout() {
  if (window.matchMedia) matchMedia('(any-pointer: coarse)').addEventListener('change', fitLayout);
  window.addEventListener('resize', fitLayout);
  fitLayout();
  byId('picture').parentElement.classList.remove('unfitted');
}
