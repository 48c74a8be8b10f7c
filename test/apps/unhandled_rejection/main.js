// A rejection nobody handles is reported; the application keeps running and
// reaches the main loop.
'use strict';

const fs = require('fs');
Promise.reject(new Error('nobody handles this'));
setTimeout(() => fs.writeSync(1, 'main loop running\n'), 0);
