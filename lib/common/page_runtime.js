// The page side of require('vornelle'): `messages`, `bridge`, `frame` and
// `pageUtils`, made once per script context by the renderer's bundles (a
// sandboxed preload's, and the Node environment of a page or preload), as a
// function of (page):
//   page.linkedBinding(name)  the runtime's native module `name`
//   page.contextIsolated      whether the page has context isolation (the
//                             caller then runs in the runtime's isolated world)
// Returns the frozen module object.
'use strict';

const { linkedBinding, contextIsolated } = page;

// The key of the delivery object of the main process's messages on this
// context's global (installed by the calling bundle before any message).
const kDeliveryKey = 'messageDelivery';

const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

function describe(value) {
  if (value === null || value === undefined)
    return String(value);
  if (Array.isArray(value))
    return 'an array';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

function requireChannel(member, channel) {
  if (typeof channel !== 'string') {
    throw new TypeError(`messages.${member}: the first argument (channel) ` +
                        `must be a string, not ${describe(channel)}`);
  }
}

function requireListener(member, listener) {
  if (typeof listener !== 'function') {
    throw new TypeError(`messages.${member}: the second argument (listener) ` +
                        `must be a function, not ${describe(listener)}`);
  }
}

// The most arguments the main process takes in one post or request (it
// spreads them into a call); it drops a longer list, so the page refuses it.
const kMaxArguments = 8192;

function requireArgumentCount(member, args) {
  if (args.length > kMaxArguments) {
    throw new RangeError(`messages.${member}: at most ${kMaxArguments} ` +
                         `arguments travel in one message, not ${args.length}`);
  }
}

// This frame's channel to the main process, made on the first message sent.
let frameIpc;
function channelToMain() {
  if (!frameIpc)
    frameIpc = linkedBinding('vornelle_renderer_ipc').createForFrame();
  return frameIpc;
}

// The answer of a request is one record: an own string `error` is a
// failure with that text, else `value` is the result.
function readAnswer(channel, answer) {
  if (answer === null || typeof answer !== 'object')
    throw new Error(`The main process gave no answer on the channel "${channel}"`);
  if (hasOwn(answer, 'error') && typeof answer.error === 'string')
    throw new Error(answer.error);
  return answer.value;
}

// The application's listeners of messages from the main process, by
// channel, in the order they were added.
const listeners = new Map();

function addListener(member, channel, listener, once) {
  requireChannel(member, channel);
  requireListener(member, listener);
  if (!listeners.has(channel))
    listeners.set(channel, []);
  listeners.get(channel).push({ listener, once });
  return messages;
}

function removeListener(channel, listener) {
  requireChannel('off', channel);
  requireListener('off', listener);
  const list = listeners.get(channel);
  if (!list)
    return messages;
  // The latest registration goes first, as with Node's emitters.
  for (let at = list.length - 1; at >= 0; --at) {
    if (list[at].listener === listener) {
      list.splice(at, 1);
      break;
    }
  }
  if (list.length === 0)
    listeners.delete(channel);
  return messages;
}

// One message of the main process for the application. A message the main
// process sent with `post` carries its arguments as one array; one sent
// with ports carries its one value wrapped in an array.
function deliver(channel, ports, args) {
  const list = listeners.get(channel);
  if (!list)
    return;
  const registered = list.slice();
  const remaining = list.filter((entry) => !entry.once);
  if (remaining.length)
    listeners.set(channel, remaining);
  else
    listeners.delete(channel);
  const values = Array.isArray(args) ? args : [args];
  for (const { listener } of registered) {
    const event = { channel, ports: Array.isArray(ports) ? ports : [] };
    try {
      listener(event, ...values);
    } catch (error) {
      // One listener's fault stops neither the others nor the delivery.
      console.error(error);
    }
  }
}

const v8Util = linkedBinding('vornelle_v8_util');
const delivery = v8Util.getHiddenValue(globalThis, kDeliveryKey);
if (delivery && delivery.listeners && typeof delivery.listeners.add === 'function') {
  // The runtime's own messages (the internal flag) never reach the
  // application's listeners.
  delivery.listeners.add((internal, channel, ports, args) => {
    if (!internal && typeof channel === 'string')
      deliver(channel, ports, args);
  });
}

const messages = Object.freeze({
  post(channel, ...args) {
    requireChannel('post', channel);
    requireArgumentCount('post', args);
    channelToMain().post(false, channel, args);
  },
  request(channel, ...args) {
    requireChannel('request', channel);
    requireArgumentCount('request', args);
    return channelToMain().request(false, channel, args)
        .then((answer) => readAnswer(channel, answer));
  },
  requestSync(channel, ...args) {
    requireChannel('requestSync', channel);
    requireArgumentCount('requestSync', args);
    return readAnswer(channel, channelToMain().requestSync(false, channel, args));
  },
  postToHost(channel, ...args) {
    requireChannel('postToHost', channel);
    channelToMain().postToEmbedder(channel, args);
  },
  postWithPorts(channel, message, ports) {
    requireChannel('postWithPorts', channel);
    channelToMain().postWithPorts(channel, message, ports);
  },
  on(channel, listener) {
    return addListener('on', channel, listener, false);
  },
  once(channel, listener) {
    return addListener('once', channel, listener, true);
  },
  off(channel, listener) {
    return removeListener(channel, listener);
  },
});

// The page's main world is world 0.
const kMainWorldId = 0;

const bridge = Object.freeze({
  publish(key, value) {
    if (typeof key !== 'string') {
      throw new TypeError('bridge.publish: the first argument (key) must be ' +
                          `a string, not ${describe(key)}`);
    }
    if (!contextIsolated) {
      throw new Error(
          `bridge.publish("${key}"): the page has no context isolation, so ` +
          'the preload already shares its window; set the value on window instead');
    }
    linkedBinding('world_bridge').publishToWorld(kMainWorldId, key, value);
  },
});

const pageUtils = Object.freeze({
  pathForFile(file) {
    return linkedBinding('vornelle_web_utilities').pathForFile(file);
  },
});

// This frame's object, made on the first read.
let currentFrame;

return Object.freeze({
  messages,
  bridge,
  get frame() {
    if (currentFrame === undefined)
      currentFrame = linkedBinding('vornelle_page_frame').currentFrame;
    return currentFrame;
  },
  pageUtils,
});
