// The utility process's side of main.js: its exports' names.
'use strict';
const vornelle = require('vornelle');
vornelle.parentPort.postMessage(Object.keys(vornelle));
