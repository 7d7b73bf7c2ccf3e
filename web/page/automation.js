// window.quelm: the page for automation (the web tests).
import {audio} from './audio.js';
import {editor, ready} from './editor.js';
import {receiver} from './panels/receive.js';
import {lensState} from './lens.js';
import {tapTimings} from './touch.js';

export function startAutomation() {
  window.quelm = {
    ready,
    // The page on display: 640x350 EGA colour indexes, row by row.
    screen: () => editor.screen(),
    // Every sample the card has played, 8-bit unsigned at 11025 Hz.
    played: () => editor.played(),
    // Whether the editor has taken every key and waits for the next.
    idle: () => editor.idle(),
    // The message file's text of the message in the editor.
    message: () => editor.message(),
    // The message's text as read back from its dots (what copying copies).
    text: () => editor.text(),
    // Puts a message file's text into the editor; rejects with "LINE:COLUMN: what was expected".
    load: (text) => editor.load(text),
    // The cursor's column.
    cursor: () => editor.cursor(),
    // The blocks the Receive panel has decoded, as the receiver's JSON "blocks".
    received: () => receiver.blocks.slice(),
    // The Receive panel's last reception as the receiver's JSON (null before one), and the
    // settings its microphone track was opened with (null while it is open or before).
    reception: () => receiver.report,
    microphone: () => receiver.settings || null,
    tapTimings,
    // The lens: whether it is shown, its first column and how many it shows.
    lens: lensState,
    // Figures the tests report: time to ready, the last keystrokes' redraws, gaps between blocks.
    figures: () => ({readyMs: editor.readyMs, keyTimings: editor.keyTimings.slice(),
                     longestGapS: audio.longestGapS,
                     audioState: audio.context ? audio.context.state : 'none',
                     audioRateHz: audio.context ? audio.context.sampleRate : 0}),
  };
}
