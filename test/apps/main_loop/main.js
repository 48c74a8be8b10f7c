// Does nothing of its own: the main loop must run it until something ends
// the loop. The timer fires only once Node's loop runs inside the engine's
// message loop, after the application's code has loaded.
'use strict';

const fs = require('fs');
setTimeout(() => fs.writeSync(1, 'main loop running\n'), 0);
