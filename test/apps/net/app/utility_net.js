// A utility process's side of the "utility" scenario: the net module from
// require('vornelle') in the child, against the loopback server (base URL in
// argv[2]) and the parent's echo server (argv[3]). Posts one record of what
// it observed to the parent, then exits.
'use strict';
const { parentPort, net } = require('vornelle');

const [base, echo] = process.argv.slice(2);
const binding = process._linkedBinding('vornelle_net');

function errorRecord(error) {
  return { name: error.name, message: error.message, code: error.code, codeName: error.codeName };
}

async function failureOf(url, init) {
  try {
    const response = await net.fetch(url, init);
    return { status: response.status };
  } catch (error) {
    return errorRecord(error);
  }
}

function thrown(call) {
  try {
    call();
    return null;
  } catch (error) {
    return errorRecord(error);
  }
}

// The body of `url` read through net.request(): data events with
// back-pressure in the loader, counted.
function requestBody(url) {
  return new Promise((resolve, reject) => {
    const request = net.request(url);
    request.on('response', (response) => {
      let length = 0;
      let chunks = 0;
      let text = '';
      response.on('data', (chunk) => {
        length += chunk.length;
        chunks += 1;
        if (text.length < 64) text += chunk.toString('latin1').slice(0, 64);
      });
      response.on('end', () => resolve({ status: response.statusCode, length, chunks, start: text.slice(0, 8) }));
    });
    request.on('error', reject);
    request.end();
  });
}

async function run() {
  const result = {};
  const hello = await net.fetch(base + '/hello');
  result.hello = { status: hello.status, extra: hello.headers.get('x-extra'), body: await hello.text() };
  const missing = await net.fetch(base + '/missing');
  result.missing = { status: missing.status, body: await missing.text() };
  const redirected = await net.fetch(base + '/redirect');
  result.redirect = { status: redirected.status, redirected: redirected.redirected,
    url: redirected.url, body: await redirected.text() };
  result.large = await requestBody(base + '/large');
  result.chunked = await requestBody(base + '/chunked');
  const data = await net.fetch('data:text/plain,hello%20data');
  result.data = { status: data.status, body: await data.text() };

  // A body streamed from this process, and bytes.
  const streamed = await net.fetch(echo, { method: 'POST', body: new ReadableStream({
    start(controller) {
      controller.enqueue(Buffer.from('ab'));
      controller.enqueue('cd');
      controller.close();
    },
  }) });
  const seen = await streamed.json();
  result.stream = { method: seen.method, body: seen.body, encoding: seen.headers['transfer-encoding'] };
  const sent = await net.fetch(echo, { method: 'PUT', body: 'bytes body', headers: { 'X-Child': 'yes' } });
  const seenBytes = await sent.json();
  result.bytes = { method: seenBytes.method, body: seenBytes.body, header: seenBytes.headers['x-child'] };
  // The upload's progress comes back across the process boundary.
  result.uploadProgress = await new Promise((resolve) => {
    const progress = [];
    const loader = binding.createLoader({ url: echo, method: 'POST', body: Buffer.alloc(100000, 7) });
    loader.on('upload-progress', (current, total) => progress.push([current, total]));
    loader.on('data', (chunk, resume) => resume());
    loader.on('complete', () => resolve(progress[progress.length - 1]));
    loader.on('error', (error) => resolve(error.message));
  });
  // More than the pipes hold, streamed from this process: the writes wait
  // for room while the main process reads.
  const big = Buffer.alloc(3 * 1024 * 1024);
  for (let i = 0; i < big.length; ++i) big[i] = i % 251;
  result.bigStream = await new Promise((resolve) => {
    const loader = binding.createLoader({ url: echo, method: 'POST', body: async (pipe) => {
      for (let offset = 0; offset < big.length; offset += 100000)
        await pipe.write(big.subarray(offset, offset + 100000));
      pipe.done();
    } });
    const chunks = [];
    loader.on('data', (chunk, resume) => { chunks.push(Buffer.from(chunk)); resume(); });
    loader.on('complete', () => resolve(JSON.parse(Buffer.concat(chunks).toString()).body === big.toString('latin1')));
    loader.on('error', (error) => resolve(error.message));
  });
  // A utility has no sessions: the partition option changes nothing.
  const partitioned = await net.fetch(echo, { partition: 'persist:elsewhere' });
  result.partitionIgnored = partitioned.status;

  // Failures: what the main process refuses, and the network's own errors.
  result.file = await failureOf('file:///etc/hostname');
  result.toFile = await failureOf(base + '/to-file');
  result.custom = await failureOf('vornelle-test://elsewhere/');
  result.refused = await failureOf('http://127.0.0.1:1/');
  result.badMethod = await new Promise((resolve) => {
    const loader = binding.createLoader({ url: base + '/hello', method: 'NO GOOD' });
    loader.on('error', (error) => resolve(errorRecord(error)));
    loader.on('complete', () => resolve('complete'));
  });
  result.badHeader = thrown(() => binding.createLoader({ url: base + '/hello', headers: { 'a b': 'x' } }));
  result.badHeaderValue = thrown(() => binding.createLoader({ url: base + '/hello', headers: { a: 'x\r\ny: z' } }));
  result.badUrl = thrown(() => binding.createLoader({ url: 'not a url' }));
  // Cancelled from the first data event: nothing after it, while a later
  // request runs to its end.
  result.cancelled = await new Promise((resolve) => {
    const events = [];
    const loader = binding.createLoader({ url: base + '/slow' });
    loader.on('data', () => {
      events.push('data');
      loader.cancel();
      requestBody(base + '/slow').then(() => resolve(events));
    });
    loader.on('complete', () => events.push('complete'));
    loader.on('error', () => events.push('error'));
  });

  // The helpers.
  result.online = net.isOnline();
  result.headerChecks = [net.isValidHeaderName('X-Good'), net.isValidHeaderName('a b'),
    net.isValidHeaderValue('fine'), net.isValidHeaderValue('bad\nvalue')];
  result.path = net.fileUrlToPath('file:///tmp/some%20file');
  result.resolved = (await net.resolveHost('127.0.0.1')).endpoints;
  return result;
}

run().then((result) => parentPort.postMessage({ result }),
           (error) => parentPort.postMessage({ failed: String(error && error.stack) }))
  .finally(() => setImmediate(() => process.exit(0)));
