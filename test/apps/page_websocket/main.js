// A page's WebSocket seen from a main script: a page in a window talks to a
// loopback echo endpoint; its handshake carries the page's origin and the
// cookie its session got with the page, and the page's close reaches the
// server. The tests run under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const kDeadline = { timeout: 30000 };

// One unmasked frame as a server sends it.
function frame(opcode, payload) {
  const head = payload.length < 126
    ? Buffer.from([0x80 | opcode, payload.length])
    : Buffer.from([0x80 | opcode, 126, payload.length >> 8, payload.length & 0xff]);
  return Buffer.concat([head, payload]);
}

// Echoes each message of a socket; logs what came in ("text ping",
// "binary 3", "close 1000 bye").
function serveSocket(socket, log) {
  let pending = Buffer.alloc(0);
  socket.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length < 2)
        return;
      const opcode = pending[0] & 0x0f;
      let length = pending[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (pending.length < 4)
          return;
        length = pending.readUInt16BE(2);
        at = 4;
      }
      if (pending.length < at + 4 + length)
        return;
      const mask = pending.subarray(at, at + 4);
      const payload = Buffer.from(pending.subarray(at + 4, at + 4 + length));
      for (let i = 0; i < payload.length; ++i)
        payload[i] ^= mask[i % 4];
      pending = pending.subarray(at + 4 + length);
      if (opcode === 1) {
        log.push('text ' + payload.toString());
      } else if (opcode === 2) {
        log.push('binary ' + payload.length);
      } else if (opcode === 8) {
        log.push(`close ${payload.readUInt16BE(0)} ${payload.subarray(2)}`);
        socket.end(frame(8, payload));
        return;
      }
      socket.write(frame(opcode, payload));
    }
  });
}

async function startServer() {
  const handshakes = [];
  const log = [];
  const server = http.createServer((request, response) => {
    response.writeHead(200, {
      'Content-Type': 'text/html',
      'Set-Cookie': 'visit=page-set',
    });
    response.end(`<title>start</title><script>
      const ws = new WebSocket('ws://' + location.host + '/socket', 'echo');
      ws.binaryType = 'arraybuffer';
      const got = [];
      ws.onopen = () => { ws.send('ping'); ws.send(new Uint8Array([1, 2, 3])); };
      ws.onmessage = (e) => {
        got.push(typeof e.data === 'string' ? e.data : e.data.byteLength);
        if (got.length === 2) ws.close(1000, 'bye');
      };
      ws.onclose = (e) => {
        console.log(['done', ws.protocol, got.join(','), e.wasClean, e.code, e.reason].join(' '));
      };
    </script>`);
  });
  server.on('upgrade', (request, socket) => {
    handshakes.push(request.headers);
    const accept = crypto.createHash('sha1')
      .update(request.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11')
      .digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n' +
                 'Connection: Upgrade\r\nSec-WebSocket-Protocol: echo\r\n' +
                 `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    serveSocket(socket, log);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    handshakes,
    log,
    close: async () => {
      server.close();
      server.closeAllConnections?.();
      await once(server, 'close');
    },
  };
}

async function socketTests(server) {
  await test("a page's socket echoes through the main process with the page's origin and cookies", kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const done = new Promise((resolve) => {
      contents.on('console-message', (event, details) => {
        if (details.message.startsWith('done'))
          resolve(details.message);
      });
    });
    contents.loadUrl(server.base + '/page', {});
    assert.strictEqual(await done, 'done echo ping,3 true 1000 bye');
    assert.deepStrictEqual(server.log, ['text ping', 'binary 3', 'close 1000 bye']);
    assert.strictEqual(server.handshakes.length, 1);
    assert.strictEqual(server.handshakes[0].origin, server.base);
    assert.strictEqual(server.handshakes[0].cookie, 'visit=page-set');
    const gone = once(contents, 'destroyed');
    win.destroy();
    await gone;
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await socketTests(server);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
