// The net module seen from an application: runs the scenario group named by
// its first argument against the loopback server whose base URL is in
// NET_TEST_BASE, prints what each scenario observed as one JSON line
// ("result {...}") and quits; a scenario that throws unexpectedly makes the
// exit code 1. The checks are in ../main.js.
'use strict';

const { app, net, createUtilityProcess } = require('vornelle');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const base = process.env.NET_TEST_BASE;
const binding = process._linkedBinding('vornelle_net');

// What an error looks like in a result.
function errorRecord(error) {
  return { name: error.name, message: error.message, code: error.code, codeName: error.codeName };
}

// The error a synchronous call throws, or null.
function thrown(call) {
  try {
    call();
    return null;
  } catch (error) {
    return errorRecord(error);
  }
}

// The events a native loader emits, in order, until complete or error.
function loaderEvents(options, { onEvent } = {}) {
  return new Promise((resolve) => {
    const loader = binding.createLoader(options);
    const events = [];
    const record = (name, detail) => {
      events.push(detail === undefined ? name : [name, detail]);
      if (onEvent) onEvent(name, loader, events);
    };
    loader.on('redirect', (redirect) => record('redirect', redirect.statusCode));
    loader.on('response-started', (url, head) => record('response-started', head.statusCode));
    loader.on('upload-progress', (current, total) => record('upload-progress', [current, total]));
    loader.on('data', (chunk, resume) => {
      record('data', chunk.byteLength);
      resume();
    });
    loader.on('download-progress', () => {});
    loader.on('complete', () => {
      record('complete');
      resolve(events);
    });
    loader.on('error', (error) => {
      record('error', error.codeName);
      resolve(events);
    });
  });
}

async function textOf(url, init) {
  const response = await net.fetch(url, init);
  return { status: response.status, body: await response.text() };
}

// A loopback echo server of this process: answers each request with its
// method, headers and body as JSON.
function startEchoServer() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const chunks = [];
      request.on('data', (chunk) => chunks.push(chunk));
      request.on('end', () => {
        response.setHeader('Content-Type', 'application/json');
        response.end(JSON.stringify({
          method: request.method,
          headers: request.headers,
          body: Buffer.concat(chunks).toString('latin1'),
        }));
      });
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// The Cookie line the partitions send to the echo server, per partition.
async function cookiesSent(partitions, options = {}) {
  const server = await startEchoServer();
  try {
    const sent = {};
    for (const partition of partitions) {
      const { body } = await textOf(`http://127.0.0.1:${server.address().port}/`,
        { credentials: 'include', partition, ...options });
      sent[partition] = JSON.parse(body).headers.cookie || null;
    }
    return sent;
  } finally {
    server.close();
  }
}

const kCookiePartitions = ['persist:jar', 'jar'];

const scenarios = {
  // First run: each partition keeps the cookies of its answers (a redirect's
  // included), sends them back, and "omit" neither sends nor keeps.
  async cookiesFirstRun() {
    for (const partition of kCookiePartitions) {
      for (const route of ['/cookie-kept', '/cookie-session', '/cookie-hop']) {
        await textOf(base + route, { credentials: 'include', partition });
      }
      await textOf(base + '/cookie-omitted', { credentials: 'omit', partition });
    }
    return {
      sent: await cookiesSent(kCookiePartitions),
      omitted: await cookiesSent(kCookiePartitions, { credentials: 'omit' }),
      withoutCredentials: await cookiesSent(kCookiePartitions, { credentials: undefined }),
      sessionCookies: await cookiesSent(kCookiePartitions,
        { credentials: undefined, useSessionCookies: true }),
    };
  },

  // Second run with the same data directory.
  async cookiesSecondRun() {
    return { sent: await cookiesSent(kCookiePartitions) };
  },

  async responses() {
    const results = {};
    for (const route of ['/hello', '/missing', '/chunked', '/empty']) {
      const response = await net.fetch(base + route);
      results[route] = {
        status: response.status,
        type: response.headers.get('content-type'),
        extra: response.headers.get('x-extra'),
        body: await response.text(),
        url: response.url,
      };
    }
    // The native events of a 404: a response, not a failure.
    results.events404 = await loaderEvents({ url: base + '/missing' });
    results.request = await new Promise((resolve, reject) => {
      const request = net.request(base + '/hello');
      request.on('response', (response) => {
        let body = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { body += chunk; });
        response.on('end', () => resolve({ status: response.statusCode,
          extra: response.headers['x-extra'], raw: response.rawHeaders.length > 0, body }));
      });
      request.on('error', reject);
      request.end();
    });
    return results;
  },

  // A fetch() body read whole, as a stream, through clones, and twice.
  async responseBodies() {
    const results = {};
    const rejection = (promise) => promise.then(() => null, (error) => error.name);
    const hello = await net.fetch(base + '/hello');
    results.before = hello.bodyUsed;
    results.json = await (await net.fetch(base + '/json')).json();
    const blob = await (await net.fetch(base + '/hello')).blob();
    results.blob = { type: blob.type, text: await blob.text() };
    results.text = await hello.text();
    results.after = hello.bodyUsed;
    results.again = await rejection(hello.arrayBuffer());
    results.cloneUsed = thrown(() => hello.clone());
    results.lockedBody = hello.body.locked;
    // Both branches of a clone read the whole body, the original after it.
    const large = await net.fetch(base + '/large');
    const copy = large.clone();
    const [copyBytes, largeBytes] = await Promise.all([copy.arrayBuffer(), large.arrayBuffer()]);
    results.clone = [copyBytes.byteLength, largeBytes.byteLength,
      Buffer.from(largeBytes).equals(Buffer.from(copyBytes))];
    // A stream read part-way cannot be read whole any more.
    const streamed = await net.fetch(base + '/large');
    const reader = streamed.body.getReader();
    const first = await reader.read();
    results.streamed = { first: first.value.byteLength > 0, used: streamed.bodyUsed,
      whole: await rejection(streamed.text()) };
    await reader.cancel();
    // A body failing while read whole rejects the read.
    const controller = new AbortController();
    const slow = await net.fetch(base + '/slow', { signal: controller.signal });
    const pending = rejection(slow.text());
    controller.abort();
    results.aborted = await pending;
    results.noBody = { body: (await net.fetch(base + '/empty')).body,
      bytes: (await (await net.fetch(base + '/empty')).arrayBuffer()).byteLength };
    return results;
  },

  async redirects() {
    const results = {};
    const follow = await net.fetch(base + '/redirect');
    results.follow = { status: follow.status, redirected: follow.redirected,
      url: follow.url, body: await follow.text() };
    const manual = await net.fetch(base + '/redirect', { redirect: 'manual' });
    results.manual = { status: manual.status, location: manual.headers.get('location') };
    results.error = await net.fetch(base + '/redirect', { redirect: 'error' })
      .then(() => null, errorRecord);
    results.toFile = await net.fetch(base + '/to-file').then(() => null, errorRecord);
    results.toCustom = await net.fetch(base + '/to-custom').then(() => null, errorRecord);
    results.events = await loaderEvents({ url: base + '/redirect' });
    // request() in manual mode stops at the redirect until followRedirect().
    results.requestManual = await new Promise((resolve) => {
      const seen = [];
      const request = net.request({ url: base + '/redirect', redirect: 'manual' });
      request.on('redirect', (status, method, url) => {
        seen.push(['redirect', status, method, url.replace(base, '')]);
        request.followRedirect();
      });
      request.on('response', (response) => {
        seen.push(['response', response.statusCode]);
        response.resume();
        response.on('end', () => resolve(seen));
      });
      request.end();
    });
    results.followWhenNotWaiting = thrown(() => {
      const request = net.request(base + '/hello');
      request.end();
      request.followRedirect();
    });
    return results;
  },

  async bodies() {
    const server = await startEchoServer();
    const echo = `http://127.0.0.1:${server.address().port}/echo`;
    const results = {};
    const kinds = {
      string: 'text body',
      buffer: Buffer.from('buffer body'),
      uint8: new Uint8Array([0, 1, 2, 255]),
      arrayBuffer: new Uint8Array([104, 105]).buffer,
      dataView: new DataView(new Uint8Array([120, 121, 122]).buffer, 1, 2),
      params: new URLSearchParams({ a: '1', b: 'two words' }),
      empty: new Uint8Array(0),
    };
    for (const [kind, body] of Object.entries(kinds)) {
      const response = await net.fetch(echo, { method: 'POST', body });
      const seen = await response.json();
      results[kind] = { method: seen.method, body: seen.body, length: seen.headers['content-length'] };
    }
    // request(): several writes go out as one body, with the caller's headers.
    results.request = await new Promise((resolve, reject) => {
      const request = net.request({ url: echo, method: 'PUT', headers: { 'X-One': '1' } });
      request.setHeader('Content-Type', 'text/plain');
      request.write('first ');
      request.write(Buffer.from('second '));
      request.end('third');
      request.on('response', (response) => {
        let text = '';
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => {
          const seen = JSON.parse(text);
          resolve({ method: seen.method, body: seen.body, one: seen.headers['x-one'],
            type: seen.headers['content-type'] });
        });
      });
      request.on('error', reject);
    });
    // The native loader reports the upload's progress up to the whole body.
    const events = await loaderEvents({ url: echo, method: 'POST', body: Buffer.alloc(100000, 7) });
    const progress = events.filter((event) => event[0] === 'upload-progress').map((event) => event[1]);
    results.lastProgress = progress[progress.length - 1];
    // Streamed bodies: a ReadableStream given to fetch(), request() with
    // chunkedEncoding, and the pipe's own rules through the native loader.
    const streamed = await net.fetch(echo, { method: 'POST', body: new ReadableStream({
      start(controller) {
        controller.enqueue(Buffer.from('ab'));
        controller.enqueue('cd');
        controller.close();
      },
    }) });
    const seenStream = await streamed.json();
    results.fetchStream = { body: seenStream.body, encoding: seenStream.headers['transfer-encoding'] };
    results.requestStream = await new Promise((resolve, reject) => {
      const request = net.request({ url: echo, method: 'POST', chunkedEncoding: true });
      request.on('response', (response) => {
        let text = '';
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => resolve(JSON.parse(text).body));
      });
      request.on('error', reject);
      request.write('one ');
      request.write(Buffer.from('two '));
      request.end('three');
    });
    // More than the pipes hold, so writes wait for room.
    const big = Buffer.alloc(3 * 1024 * 1024);
    for (let i = 0; i < big.length; ++i) big[i] = i % 251;
    const bigSeen = await new Promise((resolve) => {
      const loader = binding.createLoader({ url: echo, method: 'POST', body: async (pipe) => {
        for (let offset = 0; offset < big.length; offset += 100000)
          await pipe.write(big.subarray(offset, offset + 100000));
        pipe.done();
      } });
      const chunks = [];
      loader.on('data', (chunk, resume) => { chunks.push(Buffer.from(chunk)); resume(); });
      loader.on('complete', () => resolve(JSON.parse(Buffer.concat(chunks).toString()).body));
      loader.on('error', (error) => resolve(error.message));
    });
    results.bigStream = bigSeen === big.toString('latin1');
    results.pipeRules = await new Promise((resolve) => {
      const seen = {};
      const settle = (promise) => promise.then(() => 'ok', (error) => error.message);
      const loader = binding.createLoader({ url: echo, method: 'POST', body: async (pipe) => {
        seen.string = await settle(pipe.write('x'));
        const first = pipe.write(Buffer.from('1'));
        seen.overlap = await settle(pipe.write(Buffer.from('2')));
        seen.first = await settle(first);
        seen.empty = await settle(pipe.write(new Uint8Array(0)));
        seen.second = await settle(pipe.write(new Uint16Array([0x3433])));
        pipe.done();
        pipe.done();
        seen.afterDone = await settle(pipe.write(Buffer.from('3')));
      } });
      const chunks = [];
      loader.on('data', (chunk, resume) => { chunks.push(Buffer.from(chunk)); resume(); });
      loader.on('complete', () => {
        const echoed = JSON.parse(Buffer.concat(chunks).toString());
        resolve({ ...seen, body: echoed.body, encoding: echoed.headers['transfer-encoding'] });
      });
      loader.on('error', (error) => resolve({ ...seen, error: error.codeName }));
    });
    server.close();
    return results;
  },

  async abort() {
    const results = {};
    // Cancelling at each stage: nothing is emitted after it.
    const stages = ['created', 'redirect', 'response-started', 'data', 'complete'];
    for (const stage of stages) {
      const events = [];
      const loader = binding.createLoader({ url: base + (stage === 'redirect' ? '/redirect' : '/large') });
      let done;
      const finished = new Promise((resolve) => { done = resolve; });
      const note = (name) => () => {
        events.push(name);
        if (name === stage) loader.cancel();
        if (name === 'complete' || name === 'error') done();
      };
      for (const name of ['redirect', 'response-started', 'complete', 'error'])
        loader.on(name, note(name));
      loader.on('data', (chunk, resume) => {
        events.push('data');
        if (stage === 'data') loader.cancel();
        resume();
      });
      if (stage === 'created') loader.cancel();
      // A second request to the same server afterwards: by its end, whatever
      // the cancelled one still had queued would have arrived.
      if (stage !== 'complete') await loaderEvents({ url: base + '/large' });
      else await finished;
      loader.cancel();
      await loaderEvents({ url: base + '/hello' });
      results[stage] = events.filter((name, index) => index === 0 || name !== events[index - 1]);
    }
    // request().abort() at each point it can be reached.
    results.request = await new Promise((resolve) => {
      const seen = [];
      const request = net.request(base + '/large');
      request.on('response', (response) => {
        seen.push('response');
        response.on('aborted', () => seen.push('aborted'));
        response.once('data', () => {
          seen.push('data');
          request.abort();
        });
      });
      request.on('abort', () => seen.push('abort'));
      request.on('close', () => seen.push('close'));
      request.on('error', () => seen.push('error'));
      request.end();
      request.on('close', () => loaderEvents({ url: base + '/large' }).then(() => resolve(seen)));
    });
    const controller = new AbortController();
    const pending = net.fetch(base + '/large', { signal: controller.signal });
    controller.abort();
    results.fetchAbort = await pending.then(() => null, errorRecord);
    const streaming = new AbortController();
    const response = await net.fetch(base + '/large', { signal: streaming.signal });
    const reader = response.body.getReader();
    await reader.read();
    streaming.abort();
    results.fetchAbortBody = await reader.read().then(() => null, errorRecord);
    return results;
  },

  async backpressure() {
    // Without resume() the response waits after the first chunk; a second
    // call of the same resume releases nothing more.
    const loader = binding.createLoader({ url: base + '/large' });
    const chunks = [];
    let firstResume;
    const ended = new Promise((resolve) => loader.on('complete', resolve));
    loader.on('data', (chunk, resume) => {
      chunks.push(chunk.byteLength);
      if (!firstResume) firstResume = resume;
      else resume();
    });
    await new Promise((resolve) => loader.on('response-started', resolve));
    const barrier = async () => { await loaderEvents({ url: base + '/hello' }); };
    await barrier();
    while (chunks.length === 0) await barrier();
    await barrier();
    const heldAt = chunks.length;
    firstResume();
    firstResume();
    await ended;
    const total = chunks.reduce((sum, size) => sum + size, 0);

    // A body whose last piece and end come while script holds the chunk
    // before: that piece still waits for the resume, and the end for it.
    const paced = binding.createLoader({ url: base + '/two-pieces' });
    const events = [];
    let heldResume;
    const pacedEnded = new Promise((resolve) => {
      paced.on('complete', () => { events.push('complete'); resolve(); });
      paced.on('error', (error) => { events.push(error.codeName); resolve(); });
    });
    paced.on('data', (chunk, resume) => {
      events.push(chunk.byteLength);
      if (!heldResume) heldResume = resume;
      else resume();
    });
    while (!heldResume) await barrier();
    // Long enough for the second piece and the end to arrive meanwhile.
    const heldSince = Date.now();
    while (Date.now() - heldSince < 120) await barrier();
    const pacedHeldAt = events.slice();
    heldResume();
    await pacedEnded;
    return { heldAt, total, chunks: chunks.length, pacedHeldAt, paced: events };
  },

  async validation() {
    const errors = {};
    const cases = {
      noOptions: () => binding.createLoader(),
      optionsNotObject: () => binding.createLoader('http://x/'),
      urlNumber: () => binding.createLoader({ url: 5 }),
      urlInvalid: () => binding.createLoader({ url: 'not a url' }),
      headerName: () => binding.createLoader({ url: base, headers: { 'a b': 'c' } }),
      headerValue: () => binding.createLoader({ url: base, headers: { a: 'b\nc' } }),
      headerNumber: () => binding.createLoader({ url: base, headers: { a: 5 } }),
      requestNoUrl: () => net.request({}),
      requestBadUrl: () => net.request('http//'),
      requestMethod: () => net.request({ url: base, method: 'G T' }),
      requestHeaderName: () => net.request({ url: base, headers: { 'bad:name': 'x' } }),
      requestHeaderValue: () => net.request(base).setHeader('x', 'a\r\nb'),
      requestCredentials: () => net.request({ url: base, credentials: 'bogus' }),
      requestCache: () => net.request({ url: base, cache: 'no-cahce' }),
      requestRedirect: () => net.request({ url: base, redirect: 'sometimes' }),
      requestWriteNumber: () => net.request(base).write(5),
      fileUrlToPathHttp: () => net.fileUrlToPath('http://example.test/a'),
      fileUrlToPathNumber: () => net.fileUrlToPath(5),
      headerNameNumber: () => net.isValidHeaderName(1),
    };
    for (const [name, call] of Object.entries(cases)) errors[name] = thrown(call);
    const rejections = {};
    const fetchCases = {
      input: () => net.fetch(5),
      credentials: () => net.fetch(base, { credentials: 'everyone' }),
      cache: () => net.fetch(base, { cache: 'sometimes' }),
      redirect: () => net.fetch(base, { redirect: 'never' }),
      getBody: () => net.fetch(base, { body: 'x' }),
      bodyKind: () => net.fetch(base, { method: 'POST', body: 5 }),
      headerValue: () => net.fetch(base, { headers: { a: 'b\0' } }),
    };
    for (const [name, call] of Object.entries(fetchCases))
      rejections[name] = await call().then(() => null, errorRecord);
    // Every mode name the table knows is taken.
    const modes = {};
    for (const cache of ['default', 'force-cache', 'no-cache', 'no-store', 'only-if-cached', 'reload'])
      modes[`cache ${cache}`] = (await net.fetch(base + '/hello', { cache })).status;
    for (const credentials of ['include', 'omit', 'same-origin'])
      modes[`credentials ${credentials}`] = (await net.fetch(base + '/hello', { credentials })).status;
    const headerChecks = {};
    for (const text of ['X-Good', 'a b', '', 'tab\there', 'ok!#$%&*+-.^_`|~'])
      headerChecks[JSON.stringify(text)] = [net.isValidHeaderName(text), net.isValidHeaderValue(text)];
    return { errors, rejections, modes, headerChecks, online: net.isOnline() && net.online };
  },

  async local() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'net-fixture-'));
    const file = path.join(folder, 'note.txt');
    fs.writeFileSync(file, 'file contents');
    const results = {
      data: await textOf('data:text/plain,hello%20data'),
      dataBase64: await textOf('data:;base64,aGk='),
      file: await textOf(pathToFileURL(file).href),
      missing: await net.fetch(pathToFileURL(path.join(folder, 'none')).href)
        .then(() => null, errorRecord),
      custom: await net.fetch('vornelle-test://anything/').then(() => null, errorRecord),
      refused: await net.fetch('http://127.0.0.1:1/').then(() => null, errorRecord),
      localhost: (await net.resolveHost('localhost')).endpoints
        .some(({ address }) => address === '127.0.0.1' || address === '::1'),
      numeric: (await net.resolveHost('127.0.0.1', 'not options')).endpoints,
      numericV4: (await net.resolveHost('127.0.0.1', { queryType: 'A' })).endpoints,
      resolveNumber: thrown(() => net.resolveHost(5)),
      path: net.fileUrlToPath(pathToFileURL(file).href) === file,
      pathOfMissing: net.fileUrlToPath('file:///no/such/file') === '/no/such/file',
    };
    fs.rmSync(folder, { recursive: true, force: true });
    return results;
  },

  // The net module in a utility process (utility_net.js): its record, and
  // the child's exit code.
  async utility() {
    await app.launchedPromise();
    const server = await startEchoServer();
    try {
      const echo = `http://127.0.0.1:${server.address().port}/echo`;
      const child = createUtilityProcess({ scriptPath: path.join(__dirname, 'utility_net.js'),
                                           args: [base, echo] });
      const [event] = await new Promise((resolve) => child.once('message', (...args) => resolve(args)));
      const [code] = await new Promise((resolve) => child.once('exit', (...args) => resolve(args)));
      return { ...event.data, code };
    } finally {
      server.close();
    }
  },

  async quitWhileLoading() {
    // A request still running at quit is cancelled without events; the
    // process ends normally.
    const loader = binding.createLoader({ url: base + '/slow' });
    loader.on('data', () => {});
    loader.on('error', () => fs.writeSync(1, 'unexpected error event\n'));
    await new Promise((resolve) => loader.on('response-started', resolve));
    return { started: true };
  },
};

async function main() {
  const name = process.argv[process.argv.length - 1];
  const scenario = scenarios[name];
  let code = 0;
  try {
    if (!scenario) throw new Error(`no scenario ${name}`);
    const result = await scenario();
    fs.writeSync(1, `result ${JSON.stringify(result)}\n`);
  } catch (error) {
    fs.writeSync(2, `scenario ${name} failed: ${error && error.stack}\n`);
    code = 1;
  }
  process.exitCode = code;
  app.requestQuit();
}

main();
