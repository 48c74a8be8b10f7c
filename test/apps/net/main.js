// The net module from script: this script runs under VORNELLE_RUN_AS_NODE=1,
// starts the loopback server program on a route table of its own, and runs
// the fixture app of app/ in the main process once per scenario group; the
// app reports what it observed and the tables here say what it must be.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { runApp, describe } = require('../support/run_app.js');

const executable = process.execPath;
const fixture = path.join(__dirname, 'app');
const kLargeSize = 1024 * 1024;

const routes = {
  '/hello': { headers: { 'Content-Type': 'text/plain', 'X-Extra': 'yes' }, body: 'hello world' },
  '/missing': { status: 404, reason: 'Not Found', body: 'not here' },
  '/chunked': { chunked: true, chunk_size: 3, body: 'chunked body text' },
  '/empty': { status: 204 },
  '/json': { headers: { 'Content-Type': 'application/json' }, body: '{"a":[1,"two"]}' },
  '/redirect': { location: '/hello', status: 302 },
  '/to-file': { location: 'file:///etc/hostname' },
  '/to-custom': { location: 'vornelle-test://elsewhere/' },
  '/large': { body: 'x'.repeat(kLargeSize) },
  '/slow': { body: 's'.repeat(4000), slow_piece_bytes: 100, slow_pause_ms: 100 },
  '/two-pieces': { body: 'p'.repeat(2000), slow_piece_bytes: 1000, slow_pause_ms: 30 },
  '/cookie-kept': { headers: { 'Set-Cookie': 'kept=1; Path=/; Max-Age=3600' }, body: 'kept' },
  '/cookie-session': { headers: { 'Set-Cookie': 'session=2; Path=/' }, body: 'session' },
  '/cookie-hop': { location: '/hello', headers: { 'Set-Cookie': 'hop=3; Path=/; Max-Age=3600' } },
  '/cookie-omitted': { headers: { 'Set-Cookie': 'omitted=4; Path=/' }, body: 'omitted' },
};

// Starts the server and resolves with its base URL once it listens.
function startServer(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-net-'));
  const table = path.join(folder, 'routes.json');
  fs.writeFileSync(table, JSON.stringify({ routes }));
  const server = spawn(process.env.VORNELLE_LOOPBACK_SERVER, [table],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => {
    server.stdin.end();
    fs.rmSync(folder, { recursive: true, force: true });
  });
  return new Promise((resolve, reject) => {
    let text = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`loopback server exited with ${code}`)));
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /^port (\d+)$/m.exec(text);
      if (match) resolve(`http://127.0.0.1:${match[1]}`);
    });
  });
}

// Runs one scenario group; its result record. `env` adds to the app's
// environment.
function runScenario(name, base, t, env = {}) {
  const result = runApp(executable, [fixture, name], t, { NET_TEST_BASE: base, ...env });
  assert.strictEqual(result.status, 0, describe(result));
  const line = result.stdout.split('\n').find((text) => text.startsWith('result '));
  assert.ok(line, describe(result));
  return { record: JSON.parse(line.slice('result '.length)), result };
}

const netError = (code, codeName) => ({ name: 'Error', message: `net::${codeName}`, code, codeName });

test('the net module', async (t) => {
  const base = await startServer(t);

  await t.test('responses: status, headers and body; HTTP errors are responses', (t) => {
    const { record } = runScenario('responses', base, t);
    const cases = [
      // [route, status, content type, X-Extra, body]
      ['/hello', 200, 'text/plain', 'yes', 'hello world'],
      ['/missing', 404, null, null, 'not here'],
      ['/chunked', 200, null, null, 'chunked body text'],
      ['/empty', 204, null, null, ''],
    ];
    for (const [route, status, type, extra, body] of cases) {
      assert.deepStrictEqual(record[route],
        { status, type, extra, body, url: base + route }, route);
    }
    assert.deepStrictEqual(record.events404,
      [['response-started', 404], ['data', 8], 'complete']);
    assert.deepStrictEqual(record.request,
      { status: 200, extra: 'yes', raw: true, body: 'hello world' });
  });

  await t.test('response bodies: read whole once, streamed, cloned, failing', (t) => {
    const { record } = runScenario('responseBodies', base, t);
    assert.deepStrictEqual(record, {
      before: false,
      json: { a: [1, 'two'] },
      blob: { type: 'text/plain', text: 'hello world' },
      text: 'hello world',
      after: true,
      again: 'TypeError',
      cloneUsed: { name: 'TypeError', message: 'A response whose body has been read cannot be cloned' },
      lockedBody: true,
      clone: [kLargeSize, kLargeSize, true],
      streamed: { first: true, used: true, whole: 'TypeError' },
      aborted: 'AbortError',
      noBody: { body: null, bytes: 0 },
    });
  });

  await t.test('redirects in each mode, and to schemes a redirect may not reach', (t) => {
    const { record } = runScenario('redirects', base, t);
    assert.deepStrictEqual(record.follow,
      { status: 200, redirected: true, url: `${base}/hello`, body: 'hello world' });
    assert.deepStrictEqual(record.manual, { status: 302, location: '/hello' });
    assert.deepStrictEqual(record.error, netError(-2, 'ERR_FAILED'));
    assert.deepStrictEqual(record.toFile, netError(-311, 'ERR_UNSAFE_REDIRECT'));
    assert.deepStrictEqual(record.toCustom, netError(-311, 'ERR_UNSAFE_REDIRECT'));
    assert.deepStrictEqual(record.events,
      [['redirect', 302], ['response-started', 200], ['data', 11], 'complete']);
    assert.deepStrictEqual(record.requestManual,
      [['redirect', 302, 'GET', '/hello'], ['response', 200]]);
    assert.deepStrictEqual(record.followWhenNotWaiting,
      { name: 'Error', message: 'The request is not waiting at a redirect' });
  });

  await t.test('request bodies of each kind arrive whole', (t) => {
    const { record } = runScenario('bodies', base, t);
    const cases = [
      // [kind, body as latin1 text]
      ['string', 'text body'],
      ['buffer', 'buffer body'],
      ['uint8', '\x00\x01\x02\xff'],
      ['arrayBuffer', 'hi'],
      ['dataView', 'yz'],
      ['params', 'a=1&b=two+words'],
      ['empty', ''],
    ];
    for (const [kind, body] of cases) {
      assert.deepStrictEqual(record[kind],
        { method: 'POST', body, length: String(Buffer.byteLength(body, 'latin1')) }, kind);
    }
    assert.deepStrictEqual(record.request, { method: 'PUT', body: 'first second third',
      one: '1', type: 'text/plain' });
    assert.deepStrictEqual(record.lastProgress, [100000, 100000]);
  });

  await t.test('streamed request bodies go out chunked, one write at a time', (t) => {
    const { record } = runScenario('bodies', base, t);
    assert.deepStrictEqual(record.fetchStream, { body: 'abcd', encoding: 'chunked' });
    assert.strictEqual(record.requestStream, 'one two three');
    assert.strictEqual(record.bigStream, true);
    assert.deepStrictEqual(record.pipeRules, {
      string: 'The first argument (chunk) must be an ArrayBuffer view',
      overlap: 'A write is under way: wait for its promise first',
      first: 'ok',
      empty: 'ok',
      second: 'ok',
      afterDone: 'The body is not being read now',
      body: '134',
      encoding: 'chunked',
    });
  });

  await t.test('cancelling at each stage emits nothing after it', (t) => {
    const { record } = runScenario('abort', base, t);
    const cases = [
      // [stage cancelled at, events seen]
      ['created', []],
      ['redirect', ['redirect']],
      ['response-started', ['response-started']],
      ['data', ['response-started', 'data']],
      ['complete', ['response-started', 'data', 'complete']],
    ];
    for (const [stage, events] of cases)
      assert.deepStrictEqual(record[stage], events, stage);
    assert.deepStrictEqual(record.request, ['response', 'data', 'abort', 'aborted', 'close']);
    assert.strictEqual(record.fetchAbort.name, 'AbortError');
    assert.strictEqual(record.fetchAbortBody.name, 'AbortError');
  });

  await t.test('the body waits for resume, one chunk per resume', (t) => {
    const { record } = runScenario('backpressure', base, t);
    assert.strictEqual(record.heldAt, 1);
    assert.strictEqual(record.total, kLargeSize);
    assert.ok(record.chunks > 2, JSON.stringify(record));
    // The second piece comes 30 ms after the first. On a machine slow
    // enough for the head to reach script only after both, the body is one
    // chunk and the case does not arise.
    if (record.pacedHeldAt[0] !== 2000)
      assert.deepStrictEqual(record.pacedHeldAt, [1000], JSON.stringify(record));
    assert.strictEqual(record.paced.at(-1), 'complete', JSON.stringify(record));
    const pacedBytes = record.paced.slice(0, -1).reduce((sum, size) => sum + size, 0);
    assert.strictEqual(pacedBytes, 2000, JSON.stringify(record));
  });

  await t.test('bad input throws TypeErrors naming it; known mode names load', (t) => {
    const { record } = runScenario('validation', base, t);
    const typeErrors = [
      // [case, words the message holds]
      ['noOptions', 'options'], ['optionsNotObject', 'options'],
      ['urlNumber', 'Invalid URL'], ['urlInvalid', 'Invalid URL'],
      ['headerName', 'a b'], ['headerValue', 'header "a"'], ['headerNumber', 'must be a string'],
      ['requestNoUrl', 'options.url'], ['requestBadUrl', 'Invalid URL'],
      ['requestMethod', 'options.method'], ['requestHeaderName', 'bad:name'],
      ['requestHeaderValue', 'header "x"'], ['requestCredentials', 'options.credentials'],
      ['requestCache', 'options.cache'], ['requestRedirect', 'options.redirect'],
      ['requestWriteNumber', 'chunk'], ['fileUrlToPathNumber', 'url'],
      ['headerNameNumber', 'name'],
    ];
    for (const [name, words] of typeErrors) {
      const error = record.errors[name];
      assert.ok(error, `${name} threw nothing`);
      assert.strictEqual(error.name, 'TypeError', `${name}: ${error.message}`);
      assert.ok(error.message.includes(words), `${name}: ${error.message}`);
    }
    assert.strictEqual(record.errors.fileUrlToPathHttp.name, 'Error');
    assert.match(record.errors.fileUrlToPathHttp.message, /no file URL/);
    const rejections = [
      ['input', 'input'], ['credentials', 'options.credentials'], ['cache', 'options.cache'],
      ['redirect', 'options.redirect'], ['getBody', 'GET'], ['bodyKind', 'options.body'],
      ['headerValue', 'header "a"'],
    ];
    for (const [name, words] of rejections) {
      const error = record.rejections[name];
      assert.strictEqual(error && error.name, 'TypeError', name);
      assert.ok(error.message.includes(words), `${name}: ${error.message}`);
    }
    for (const [mode, status] of Object.entries(record.modes))
      assert.strictEqual(status, 200, mode);
    assert.deepStrictEqual(record.headerChecks, {
      '"X-Good"': [true, true],
      '"a b"': [false, true],
      '""': [false, true],
      '"tab\\there"': [false, true],
      '"ok!#$%&*+-.^_`|~"': [true, true],
    });
    assert.strictEqual(record.online, true);
  });

  await t.test('file: and data: URLs, unknown schemes, refused connections, host lookups', (t) => {
    const { record } = runScenario('local', base, t);
    assert.deepStrictEqual(record.data, { status: 200, body: 'hello data' });
    assert.deepStrictEqual(record.dataBase64, { status: 200, body: 'hi' });
    assert.deepStrictEqual(record.file, { status: 200, body: 'file contents' });
    assert.deepStrictEqual(record.missing, netError(-6, 'ERR_FILE_NOT_FOUND'));
    assert.deepStrictEqual(record.custom, netError(-302, 'ERR_UNKNOWN_URL_SCHEME'));
    assert.deepStrictEqual(record.refused, netError(-102, 'ERR_CONNECTION_REFUSED'));
    assert.strictEqual(record.localhost, true);
    assert.deepStrictEqual(record.numeric, [{ address: '127.0.0.1', family: 4 }]);
    assert.deepStrictEqual(record.numericV4, [{ address: '127.0.0.1', family: 4 }]);
    assert.strictEqual(record.resolveNumber.name, 'TypeError');
    assert.match(record.resolveNumber.message, /host/);
    assert.strictEqual(record.path, true);
    assert.strictEqual(record.pathOfMissing, true);
  });

  await t.test('cookies: kept and sent per partition; persistent ones survive a restart', (t) => {
    const dataRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-cookies-'));
    t.after(() => fs.rmSync(dataRoot, { recursive: true, force: true }));
    const env = { XDG_CONFIG_HOME: dataRoot };
    const first = runScenario('cookiesFirstRun', base, t, env).record;
    const everything = 'kept=1; session=2; hop=3';
    assert.deepStrictEqual(first, {
      sent: { 'persist:jar': everything, jar: everything },
      omitted: { 'persist:jar': null, jar: null },
      withoutCredentials: { 'persist:jar': null, jar: null },
      sessionCookies: { 'persist:jar': everything, jar: everything },
    });
    // Only the persistent partition's cookies with an expiry come back.
    const second = runScenario('cookiesSecondRun', base, t, env).record;
    assert.deepStrictEqual(second.sent, { 'persist:jar': 'kept=1; hop=3', jar: null });
  });

  await t.test('a utility process loads through the factory the main process bound for it', (t) => {
    const { record } = runScenario('utility', base, t);
    assert.strictEqual(record.failed, undefined, record.failed);
    assert.strictEqual(record.code, 0);
    const r = record.result;
    assert.deepStrictEqual(r.hello, { status: 200, extra: 'yes', body: 'hello world' });
    assert.deepStrictEqual(r.missing, { status: 404, body: 'not here' });
    assert.deepStrictEqual(r.redirect,
      { status: 200, redirected: true, url: base + '/hello', body: 'hello world' });
    assert.strictEqual(r.large.length, kLargeSize);
    assert.strictEqual(r.large.start, 'xxxxxxxx');
    assert.deepStrictEqual(r.chunked, { status: 200, length: 17, chunks: r.chunked.chunks, start: 'chunked ' });
    assert.deepStrictEqual(r.data, { status: 200, body: 'hello data' });
    assert.deepStrictEqual(r.stream, { method: 'POST', body: 'abcd', encoding: 'chunked' });
    assert.deepStrictEqual(r.bytes, { method: 'PUT', body: 'bytes body', header: 'yes' });
    assert.strictEqual(r.bigStream, true);
    assert.deepStrictEqual(r.uploadProgress, [100000, 100000]);
    assert.strictEqual(r.partitionIgnored, 200);
    const failures = [
      // [case, code, name]: file: and unknown schemes are refused by the main
      // process; a redirect to file: is unsafe; the rest is the network's.
      ['file', -301, 'ERR_DISALLOWED_URL_SCHEME'],
      ['custom', -301, 'ERR_DISALLOWED_URL_SCHEME'],
      ['toFile', -311, 'ERR_UNSAFE_REDIRECT'],
      ['refused', -102, 'ERR_CONNECTION_REFUSED'],
      ['badMethod', -4, 'ERR_INVALID_ARGUMENT'],
    ];
    for (const [name, code, codeName] of failures)
      assert.deepStrictEqual(r[name], netError(code, codeName), name);
    for (const name of ['badHeader', 'badHeaderValue', 'badUrl'])
      assert.strictEqual(r[name] && r[name].name, 'TypeError', name);
    assert.deepStrictEqual(r.cancelled, ['data']);
    assert.strictEqual(r.online, true);
    assert.deepStrictEqual(r.headerChecks, [true, false, true, false]);
    assert.strictEqual(r.path, '/tmp/some file');
    assert.deepStrictEqual(r.resolved, [{ address: '127.0.0.1', family: 4 }]);
  });

  await t.test('quitting while a request runs ends it quietly', (t) => {
    const { record, result } = runScenario('quitWhileLoading', base, t);
    assert.deepStrictEqual(record, { started: true });
    assert.doesNotMatch(result.stdout, /unexpected/, describe(result));
  });
});
