// The page: the editor's module started, the ways to type into it (keyboard, touch), the layout,
// and the panels, each a module of its own under panels/ that exports start(): to add a panel,
// put its markup in index.html and its module in the list below.
import {startAutomation} from './automation.js';
import {editor, ready, startEditor} from './editor.js';
import {startGestures} from './gesture.js';
import {startKeyboard} from './keyboard.js';
import {startLayout} from './layout.js';
import {setNote} from './note.js';
import {keepOffline} from './offline.js';
import * as files from './panels/files.js';
import * as receive from './panels/receive.js';
import * as sign from './panels/sign.js';
import {startPhone} from './phone.js';
import {startTouch} from './touch.js';

const kPanels = [files, receive, sign];

startAutomation();
startGestures();
startKeyboard();
startTouch();
startPhone();
for (const panel of kPanels) panel.start(editor);
startLayout();
startEditor().catch((error) => setNote(`The editor cannot start: ${error.message || error}`));
// Registered once the editor runs, so that it does not slow the start.
ready.then(() => keepOffline());
