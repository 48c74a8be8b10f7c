// A utility process's script: the parent port and the net module.
const { parentPort, net } = require('vornelle');

parentPort.on('message', ({ data, ports }) => {
  if (data === 'done')
    process.exit(0);
  parentPort.postMessage(data.reduce((/** @type {number} */ a, /** @type {number} */ b) => a + b, 0));
  for (const port of ports)
    port.postMessage('hello');
});
net.fetch('https://example.com/data.json').then((response) => response.status,
                                                (error) => error.codeName);
