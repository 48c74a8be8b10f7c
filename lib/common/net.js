// The script half of the net module of the main process and of utility
// processes, run as a function of
// (binding, require) by the native module: request() gives a Node-style
// client request, fetch() a web-style promise of a Response, both over the
// native URL loader (binding.createLoader); the helpers pass straight through.
'use strict';

const { EventEmitter } = require('events');
const { Readable, isDisturbed } = require('stream');

const kMethodPattern = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

function typeError(message) {
  return new TypeError(message);
}

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

function checkHeader(name, value, where) {
  if (typeof name !== 'string' || !binding.isValidHeaderName(name))
    throw typeError(`${where}: invalid header name ${JSON.stringify(String(name))}`);
  if (typeof value !== 'string')
    throw typeError(`${where}: the value of header "${name}" must be a string, not ${describe(value)}`);
  if (!binding.isValidHeaderValue(value))
    throw typeError(`${where}: invalid value of header "${name}"`);
}

// The bytes of a body given as a string, an ArrayBuffer or a view; null for
// none; a TypeError for anything else.
function bodyBytes(body, where) {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') return Buffer.from(body, 'utf8');
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body))
    return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  if (body instanceof URLSearchParams) return Buffer.from(body.toString(), 'utf8');
  throw typeError(`${where} must be a string, an ArrayBuffer, an ArrayBuffer view or a ReadableStream, not ${describe(body)}`);
}

// The names each enumerated option takes.
const kEnumeratedOptions = {
  redirect: ['error', 'follow', 'manual'],
  credentials: ['include', 'omit', 'same-origin'],
  cache: ['default', 'force-cache', 'no-cache', 'no-store', 'only-if-cached', 'reload'],
};

// Copies the keys the native loader reads (unknown keys stay behind) and
// refuses enumerated options outside their names: the native loader would
// ignore them, and a misspelt mode would then go unnoticed.
function loaderOptions(source) {
  const options = {};
  for (const key of ['method', 'url', 'referrer', 'referrerPolicy', 'destination',
    'redirect', 'credentials', 'cache', 'useSessionCookies',
    'bypassCustomProtocolHandlers', 'partition']) {
    if (source[key] !== undefined) options[key] = source[key];
  }
  for (const [key, names] of Object.entries(kEnumeratedOptions)) {
    if (options[key] !== undefined && !names.includes(options[key])) {
      throw typeError(`options.${key} must be one of ${names.map((n) => JSON.stringify(n)).join(', ')}, ` +
        `not ${JSON.stringify(String(options[key]))}`);
    }
  }
  return options;
}

// The response of a request(): a readable stream of the body with the
// response's status and headers. Reading takes one chunk off the network at a
// time.
class IncomingMessage extends Readable {
  constructor(url, head, request) {
    super();
    this.url = url;
    this.statusCode = head.statusCode;
    this.statusMessage = head.statusMessage;
    this.httpVersion = head.httpVersion;
    this.rawHeaders = [];
    this.headers = {};
    for (const { key, value } of head.rawHeaders) {
      this.rawHeaders.push(key, value);
      const name = key.toLowerCase();
      if (name === 'set-cookie') {
        (this.headers[name] = this.headers[name] || []).push(value);
      } else if (this.headers[name] !== undefined) {
        this.headers[name] += `, ${value}`;
      } else {
        this.headers[name] = value;
      }
    }
    this._resume = null;
    this._request = request;
  }

  _read() {
    const resume = this._resume;
    this._resume = null;
    if (resume) resume();
  }

  _destroy(error, callback) {
    if (!this.readableEnded && this._request) this._request.abort();
    callback(error);
  }
}

// A request in the style of Node's http.ClientRequest. The body is what
// write() and end() were given, sent as one block when end() is called.
class ClientRequest extends EventEmitter {
  constructor(options) {
    super();
    if (typeof options === 'string' || options instanceof URL) options = { url: String(options) };
    if (options === null || typeof options !== 'object')
      throw typeError(`The first argument (options) must be a string or an object, not ${describe(options)}`);
    if (typeof options.url !== 'string' && !(options.url instanceof URL))
      throw typeError('options.url must be a string');
    this._options = loaderOptions({ ...options, url: String(options.url) });
    if (options.method !== undefined) {
      if (typeof options.method !== 'string' || !kMethodPattern.test(options.method))
        throw typeError(`options.method must be an HTTP token, not ${JSON.stringify(String(options.method))}`);
      this._options.method = options.method.toUpperCase();
    }
    // Checked now, so that a bad URL throws here and not at end().
    try {
      new URL(this._options.url);
    } catch {
      throw typeError('Invalid URL');
    }
    this._headers = new Map();
    this._state = 'open';  // open, started, ended (aborted, failed or done)
    if (options.headers !== undefined) {
      if (options.headers === null || typeof options.headers !== 'object')
        throw typeError(`options.headers must be an object, not ${describe(options.headers)}`);
      for (const [name, value] of Object.entries(options.headers))
        this.setHeader(name, value);
    }
    this._chunks = [];
    this._loader = null;
    this._streaming = false;
    // Set before the first write to stream the body chunk by chunk.
    this.chunkedEncoding = options.chunkedEncoding === true;
    this.response = null;
  }

  setHeader(name, value) {
    if (this._state !== 'open')
      throw new Error('Headers cannot be changed once the request has started');
    if (typeof value === 'number') value = String(value);
    checkHeader(name, value, 'setHeader');
    this._headers.set(name.toLowerCase(), { name, value });
  }

  getHeader(name) {
    if (typeof name !== 'string') throw typeError('The first argument (name) must be a string');
    const header = this._headers.get(name.toLowerCase());
    return header ? header.value : undefined;
  }

  removeHeader(name) {
    if (typeof name !== 'string') throw typeError('The first argument (name) must be a string');
    if (this._state !== 'open')
      throw new Error('Headers cannot be changed once the request has started');
    this._headers.delete(name.toLowerCase());
  }

  write(chunk, encoding, callback) {
    if (typeof encoding === 'function') [callback, encoding] = [encoding, undefined];
    if (this._state !== 'open' && !(this._streaming && this._state === 'started' && !this._ending))
      throw new Error('The request has already been sent');
    if (typeof chunk === 'string') chunk = Buffer.from(chunk, encoding || 'utf8');
    const bytes = bodyBytes(chunk, 'The first argument (chunk)');
    if (bytes === null) throw typeError('The first argument (chunk) must be a string or bytes');
    if (this.chunkedEncoding === true) {
      // Streamed: the request starts with the first write, and each chunk
      // goes out when the network takes it.
      if (this._state === 'open') this._start(true);
      this._queue.push({ bytes: Buffer.from(bytes), callback });
      this._pump();
      return true;
    }
    this._chunks.push(Buffer.from(bytes));
    if (typeof callback === 'function') process.nextTick(callback);
    return true;
  }

  end(chunk, encoding, callback) {
    if (typeof chunk === 'function') [callback, chunk] = [chunk, undefined];
    if (typeof encoding === 'function') [callback, encoding] = [encoding, undefined];
    if (this._state === 'open' && this.chunkedEncoding === true) this._start(true);
    if (this._streaming) {
      if (this._state !== 'started' || this._ending) return this;
      if (chunk !== undefined && chunk !== null) this.write(chunk, encoding);
      this._ending = true;
      this._endCallback = callback;
      this._pump();
      return this;
    }
    if (this._state !== 'open') return this;
    if (chunk !== undefined && chunk !== null) this.write(chunk, encoding);
    this._start(false);
    if (typeof callback === 'function') process.nextTick(callback);
    process.nextTick(() => { if (this._state === 'started') this.emit('finish'); });
    return this;
  }

  _start(streaming) {
    const options = { ...this._options, headers: {} };
    for (const { name, value } of this._headers.values()) options.headers[name] = value;
    if (streaming) {
      this._streaming = true;
      this._queue = [];
      this._pipe = null;
      this._pumping = false;
      this._ending = false;
      options.body = (pipe) => {
        this._pipe = pipe;
        this._pump();
      };
    } else if (this._chunks.length > 0) {
      options.body = Buffer.concat(this._chunks);
    }
    this._chunks = [];
    this._state = 'started';
    this._loader = binding.createLoader(options);
    this._listen(this._loader);
  }

  // Hands the next queued chunk to the body pipe once the last one went out,
  // and ends the body after the last.
  _pump() {
    if (!this._pipe || this._pumping || this._state !== 'started') return;
    const next = this._queue.shift();
    if (next) {
      this._pumping = true;
      this._pipe.write(next.bytes).then(() => {
        this._pumping = false;
        if (typeof next.callback === 'function') next.callback();
        this._pump();
      }, () => {
        // The request ends with its own error event.
        this._pumping = false;
      });
      return;
    }
    if (this._ending && !this._bodyDone) {
      this._bodyDone = true;
      this._pipe.done();
      if (typeof this._endCallback === 'function') this._endCallback();
      this.emit('finish');
    }
  }

  // Ends the request wherever it is; nothing is emitted after 'abort' and
  // 'close'.
  abort() {
    if (this._state === 'ended') return;
    this._state = 'ended';
    if (this._loader) this._loader.cancel();
    const response = this.response;
    this.emit('abort');
    if (response && !response.readableEnded && !response.destroyed) {
      response.emit('aborted');
      response._request = null;
      response.destroy();
    }
    this.emit('close');
  }

  // Continues after a 'redirect' of a request made with redirect: 'manual'.
  followRedirect() {
    if (this._state !== 'started' || !this._loader || !this._loader.followRedirect())
      throw new Error('The request is not waiting at a redirect');
  }

  _listen(loader) {
    const live = () => this._state === 'started';
    loader.on('redirect', (redirect, headers) => {
      if (!live()) return;
      this.emit('redirect', redirect.statusCode, redirect.newMethod, redirect.newUrl, headers);
    });
    loader.on('upload-progress', (current, total) => {
      if (live()) this.emit('upload-progress', { current, total });
    });
    loader.on('response-started', (url, head) => {
      if (!live()) return;
      this.response = new IncomingMessage(url, head, this);
      this.emit('response', this.response);
    });
    loader.on('data', (chunk, resume) => {
      if (!live() || !this.response) return;
      if (this.response.push(Buffer.from(chunk))) resume();
      else this.response._resume = resume;
    });
    loader.on('complete', () => {
      if (!live()) return;
      this._state = 'ended';
      if (this.response) {
        this.response._request = null;
        this.response.push(null);
      }
      this.emit('close');
    });
    loader.on('error', (error) => {
      if (!live()) return;
      this._state = 'ended';
      const response = this.response;
      if (response) {
        response._request = null;
        response.emit('aborted');
        response.destroy();
      }
      this.emit('error', error);
      this.emit('close');
    });
  }
}

function request(options) {
  return new ClientRequest(options);
}

function abortError(signal) {
  const reason = signal && signal.reason;
  if (reason !== undefined) return reason;
  const error = new Error('The request was aborted');
  error.name = 'AbortError';
  return error;
}

// A body function that sends a ReadableStream of bytes as it is read.
function streamBody(stream) {
  const reader = stream.getReader();
  return async (pipe) => {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const bytes = typeof value === 'string' ? Buffer.from(value, 'utf8') : bodyBytes(value, 'A chunk of options.body');
      if (bytes !== null) await pipe.write(bytes);
    }
    pipe.done();
  };
}

const kNullBodyStatuses = new Set([101, 204, 205, 304]);

function makeHeaders(head) {
  const headers = new Headers();
  for (const { key, value } of head.rawHeaders) headers.append(key, value);
  return headers;
}

// The bytes of |chunks| as one Uint8Array.
function joinChunks(chunks) {
  if (chunks.length === 1) return chunks[0];
  let length = 0;
  for (const chunk of chunks) length += chunk.byteLength;
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

// Reads a web stream of byte chunks to its end.
async function readStreamWhole(stream) {
  const reader = stream.getReader();
  const chunks = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return joinChunks(chunks);
    chunks.push(value);
  }
}

// A fetch() response's body as the loader delivers it. Reading it whole
// (arrayBuffer, text, json, blob) gathers the loader's chunks directly; the
// web stream is made only when script asks for `body`, since making and
// draining one costs more than a small request itself. Until someone reads,
// one chunk is held and the loader waits for room, as with a stream.
class LoaderBody {
  constructor(cancelLoader) {
    this.cancelLoader = cancelLoader;
    this.chunks = [];
    this.heldResume = null;
    this.ended = false;
    this.error = null;
    this.whole = null;  // the resolve and reject of a whole read
    this.controller = null;
    this.stream = null;
    this.used = false;
  }

  static fromStream(stream) {
    const body = new LoaderBody(() => {});
    body.stream = stream;
    return body;
  }

  // The loader's reports.
  push(chunk, resume) {
    if (this.controller) {
      this.controller.enqueue(chunk);
      if (this.controller.desiredSize > 0) resume();
      else this.heldResume = resume;
      return;
    }
    this.chunks.push(chunk);
    if (this.whole) resume();
    else this.heldResume = resume;
  }

  end() {
    this.ended = true;
    if (this.controller) this.controller.close();
    else this.settleWhole();
  }

  fail(error) {
    this.error = error;
    if (this.controller) this.controller.error(error);
    else this.settleWhole();
  }

  settleWhole() {
    const whole = this.whole;
    if (!whole || (!this.ended && !this.error)) return;
    this.whole = null;
    if (this.error) {
      whole.reject(this.error);
    } else {
      whole.resolve(joinChunks(this.chunks));
      this.chunks = [];
    }
  }

  releaseHeld() {
    const resume = this.heldResume;
    this.heldResume = null;
    if (resume) resume();
  }

  isUsed() {
    return this.used || (this.stream !== null && isDisturbed(this.stream));
  }

  // The whole body as a Uint8Array, once.
  readWhole() {
    if (this.isUsed() || (this.stream && this.stream.locked))
      return Promise.reject(typeError('The response body has already been read'));
    this.used = true;
    if (this.stream) return readStreamWhole(this.stream);
    return new Promise((resolve, reject) => {
      this.whole = { resolve, reject };
      this.settleWhole();
      this.releaseHeld();
    });
  }

  getStream() {
    if (this.stream) return this.stream;
    if (this.used) {
      // Read whole already: a stream that is locked, as a read body's is.
      this.stream = new ReadableStream();
      this.stream.getReader();
      return this.stream;
    }
    this.stream = new ReadableStream({
      start: (controller) => {
        this.controller = controller;
        for (const chunk of this.chunks) controller.enqueue(chunk);
        this.chunks = [];
        if (this.error) controller.error(this.error);
        else if (this.ended) controller.close();
      },
      pull: () => this.releaseHeld(),
      cancel: () => this.cancelLoader(),
    });
    return this.stream;
  }

  // Splits the body in two: this one reads one branch, the result the other.
  tee() {
    const [mine, theirs] = this.getStream().tee();
    this.stream = mine;
    return LoaderBody.fromStream(theirs);
  }
}

// fetch()'s Response, whose body is a LoaderBody (null for none).
class NetResponse extends Response {
  #body;

  constructor(body, init, extra) {
    super(null, init);
    this.#body = body;
    Object.defineProperty(this, 'url', { value: extra.url, enumerable: true });
    Object.defineProperty(this, 'redirected', { value: extra.redirected, enumerable: true });
    if (extra.status !== init.status)
      Object.defineProperty(this, 'status', { value: extra.status, enumerable: true });
  }

  get body() {
    return this.#body ? this.#body.getStream() : null;
  }

  get bodyUsed() {
    return this.#body ? this.#body.isUsed() : false;
  }

  #bytes() {
    return this.#body ? this.#body.readWhole() : Promise.resolve(new Uint8Array(0));
  }

  arrayBuffer() {
    return this.#bytes().then((bytes) =>
      (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
        ? bytes.buffer
        : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)));
  }

  text() {
    return this.#bytes().then((bytes) => new TextDecoder().decode(bytes));
  }

  json() {
    return this.text().then((text) => JSON.parse(text));
  }

  blob() {
    return this.#bytes().then((bytes) => new Blob([bytes], { type: this.headers.get('content-type') || '' }));
  }

  formData() {
    return this.#bytes().then((bytes) => new Response(bytes, { headers: this.headers }).formData());
  }

  clone() {
    if (this.bodyUsed || (this.#body && this.#body.stream && this.#body.stream.locked))
      throw typeError('A response whose body has been read cannot be cloned');
    const init = { status: super.status, statusText: this.statusText, headers: new Headers(this.headers) };
    return new NetResponse(this.#body ? this.#body.tee() : null, init,
      { url: this.url, redirected: this.redirected, status: this.status });
  }
}

function makeResponse(body, url, head, redirected) {
  const status = head.statusCode;
  return new NetResponse(kNullBodyStatuses.has(status) ? null : body, {
    // The Response class refuses statuses outside 200-599.
    status: status >= 200 && status <= 599 ? status : 200,
    statusText: head.statusMessage,
    headers: makeHeaders(head),
  }, { url, redirected, status });
}

function fetchHeaders(value) {
  const headers = {};
  if (value === undefined || value === null) return headers;
  let entries;
  if (typeof Headers === 'function' && value instanceof Headers) entries = [...value.entries()];
  else if (Array.isArray(value)) entries = value;
  else if (typeof value === 'object') entries = Object.entries(value);
  else throw typeError(`options.headers must be an object, not ${describe(value)}`);
  for (const entry of entries) {
    if (!Array.isArray(entry) || entry.length !== 2)
      throw typeError('options.headers entries must be [name, value] pairs');
    const [name, headerValue] = entry;
    checkHeader(name, headerValue, 'options.headers');
    headers[name] = headerValue;
  }
  return headers;
}

// A web-style fetch over the runtime's loader: a promise of a Response whose
// body is read off the network only as fast as it is consumed.
function fetch(input, init) {
  return new Promise((resolve, reject) => {
    if (init !== undefined && (init === null || typeof init !== 'object'))
      throw typeError(`The second argument (options) must be an object, not ${describe(init)}`);
    init = init || {};
    let url;
    if (typeof input === 'string') url = input;
    else if (input instanceof URL) url = input.href;
    else if (input && typeof input === 'object' && typeof input.url === 'string') url = input.url;
    else throw typeError(`The first argument (input) must be a string or a URL, not ${describe(input)}`);
    const options = loaderOptions({ ...init, url });
    if (init.method !== undefined) {
      if (typeof init.method !== 'string' || !kMethodPattern.test(init.method))
        throw typeError(`options.method must be an HTTP token, not ${JSON.stringify(String(init.method))}`);
      options.method = init.method.toUpperCase();
    }
    options.headers = fetchHeaders(init.headers);
    const streamed = typeof ReadableStream === 'function' && init.body instanceof ReadableStream;
    const body = streamed ? streamBody(init.body) : bodyBytes(init.body, 'options.body');
    if (body !== null) {
      if (options.method === undefined || options.method === 'GET' || options.method === 'HEAD')
        throw typeError('options.body cannot be sent with a GET or HEAD request');
      options.body = body;
    }
    const signal = init.signal;
    if (signal !== undefined && signal !== null && typeof signal.aborted !== 'boolean')
      throw typeError('options.signal must be an AbortSignal');
    if (signal && signal.aborted) throw abortError(signal);

    const loader = binding.createLoader(options);
    let ended = false;
    let responseBody = null;
    let redirected = false;
    let settled = false;
    const end = () => {
      ended = true;
      if (signal) signal.removeEventListener('abort', onAbort);
    };
    const onAbort = () => {
      if (ended) return;
      end();
      loader.cancel();
      const error = abortError(signal);
      if (!settled) {
        settled = true;
        reject(error);
      } else if (responseBody) {
        responseBody.fail(error);
      }
    };
    if (signal) signal.addEventListener('abort', onAbort);

    loader.on('redirect', (redirect, headers) => {
      if (ended) return;
      if (options.redirect !== 'manual') {
        redirected = true;
        return;
      }
      // The redirect response is the result; the loader goes no further.
      end();
      loader.cancel();
      settled = true;
      const rawHeaders = [];
      for (const [key, values] of Object.entries(headers))
        for (const value of values) rawHeaders.push({ key, value });
      resolve(makeResponse(null, url,
        { statusCode: redirect.statusCode, statusMessage: '', rawHeaders }, false));
    });
    loader.on('response-started', (finalUrl, head) => {
      if (ended) return;
      responseBody = new LoaderBody(() => {
        if (ended) return;
        end();
        loader.cancel();
      });
      settled = true;
      resolve(makeResponse(responseBody, finalUrl, head, redirected));
    });
    loader.on('data', (chunk, resume) => {
      if (ended || !responseBody) return;
      responseBody.push(new Uint8Array(chunk), resume);
    });
    loader.on('complete', () => {
      if (ended) return;
      end();
      if (responseBody) responseBody.end();
    });
    loader.on('error', (error) => {
      if (ended) return;
      end();
      if (!settled) {
        settled = true;
        reject(error);
      } else if (responseBody) {
        responseBody.fail(error);
      }
    });
  });
}

const netModule = {
  isOnline: () => binding.isOnline(),
  isValidHeaderName: (name) => {
    if (typeof name !== 'string') throw typeError(`The first argument (name) must be a string, not ${describe(name)}`);
    return binding.isValidHeaderName(name);
  },
  isValidHeaderValue: (value) => {
    if (typeof value !== 'string') throw typeError(`The first argument (value) must be a string, not ${describe(value)}`);
    return binding.isValidHeaderValue(value);
  },
  fileUrlToPath: (url) => {
    if (typeof url !== 'string' && !(url instanceof URL))
      throw typeError(`The first argument (url) must be a string or a URL, not ${describe(url)}`);
    return binding.fileUrlToPath(String(url));
  },
  resolveHost: (host, options) => {
    if (typeof host !== 'string') throw typeError(`The first argument (host) must be a string, not ${describe(host)}`);
    return binding.resolveHost(host, options);
  },
  request,
  fetch,
  ClientRequest,
  IncomingMessage,
};
Object.defineProperty(netModule, 'online', { get: () => binding.isOnline(), enumerable: true });
return Object.freeze(netModule);
