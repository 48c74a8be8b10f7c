'use strict';

// The main side of the application's messages with its pages: `messages`
// of require('vornelle') in the main process, `contents.post` and
// `frame.post`.
//
// The wire, as both sides of the runtime's library use it over the native
// page messages (the web contents' "ipc-*" events and the renderer's
// vornelle_renderer_ipc module; internal flag false for everything the
// application sends):
//
// - Page to main, `post(channel, ...args)`, `request(channel, ...args)` and
//   `requestSync(channel, ...args)`: the page sends its `args` as ONE array
//   value (the rest array itself, each item a structured clone). The main
//   side spreads it: listener(event, ...args), answerer(event, ...args).
//   A value that is not an array, or an array of more than
//   kMaxArguments (8192) items (spread into a call, a longer one would
//   overflow the main process's stack), is refused: a post is dropped, a
//   request is answered with the error below.
// - Page to main, `postWithPorts(channel, message, ports)`: the value is the
//   message itself (not wrapped in an array); listener(event, message), with
//   the ports as `event.transferred` (PortEnds, in the page's order).
// - Main to page, `contents.post(channel, ...args)` and
//   `frame.post(channel, ...args)`: the `args` array is sent as ONE value
//   (frame.send(false, channel, args)); the page side spreads it into its
//   listeners: listener(event, ...args).
// - The answer of a request or a synchronous request is ONE record:
//     { value: V }        the answerer's value (a promise's value), V a
//                         structured clone (undefined when it returned
//                         nothing);
//     { error: "text" }   the request failed; the page rejects (request) or
//                         throws (requestSync) an Error whose message is the
//                         text. The text is the message of what the answerer
//                         threw or rejected with (String(reason) for a
//                         reason that is not an Error), or one of the
//                         runtime's own texts:
//                           No answerer for the channel "NAME"
//                           The answer on the channel "NAME" could not be
//                             cloned: The value could not be cloned.
//                           The request on the channel "NAME" did not carry
//                             its arguments as an array of at most 8192
//                         and the native layer's ("Reply was never sent",
//                         "The sender has no wrapper", "The message could not
//                         be read"), which have the same { error: "text" }
//                         shape.
//   So the page reads an answer as: an object with an own string `error` is
//   a failure, else its `value` is the result. A request whose page goes
//   before the answer comes gets nothing: the late answer is dropped here.
//
// Only messages without the internal flag are the application's: the
// runtime's own (internal) messages stay on the web contents' "ipc-*" events
// for the runtime's listeners and never reach `messages` or the contents'
// "message" event.
//
// Run by the web contents module's createMessagesModule(require) as a
// function of (require); gives install({ WebContents, WebFrame }), which
// routes every web contents' page messages here, adds contents.post and
// frame.post, and returns the `messages` object.

const kMessageEvent = 'ipc-message';
const kPortsEvent = 'ipc-message-ports';
const kInvokeEvent = 'ipc-invoke';
const kSyncEvent = 'ipc-message-sync';
// What every web contents emits for the application's posts of its pages.
const kContentsMessageEvent = 'message';

// The most arguments a page's post or request may carry (see above).
const kMaxArguments = 8192;

const ordinals = ['first', 'second', 'third'];

function isArgumentList(value) {
  return Array.isArray(value) && value.length <= kMaxArguments;
}

function checkChannel(channel, position = 0) {
  if (typeof channel !== 'string') {
    throw new TypeError(
        `The ${ordinals[position]} argument (channel) must be a string`);
  }
}

function checkFunction(value, name, position) {
  if (typeof value !== 'function') {
    throw new TypeError(
        `The ${ordinals[position]} argument (${name}) must be a function`);
  }
}

// The text of what an answerer threw or rejected with. Reading a hostile
// value's message may throw itself: that gives a plain text.
function reasonText(reason) {
  try {
    if (typeof reason === 'object' && reason !== null &&
        typeof reason.message === 'string') {
      return reason.message;
    }
    return String(reason);
  } catch {
    return 'The answerer failed with a value that has no text';
  }
}

const kNoPorts = Object.freeze([]);

// The event object of one application message: the sender as the native
// event describes it, its frame made only when read.
class PageMessageEvent {
  #native;

  constructor(contents, native, transferred) {
    this.#native = native;
    this.contents = contents;
    this.processId = native.processId;
    this.frameRoutingId = native.frameRoutingId;
    this.transferred = transferred;
  }

  // The sending WebFrame; null when that frame is gone.
  get frame() {
    const frame = this.#native.frame;
    return frame === undefined ? null : frame;
  }
}

// channel -> [{ listener, once }], in the order they were added.
const listeners = new Map();
// channel -> the answerer of its requests.
const answerers = new Map();

function addListener(channel, listener, once) {
  checkChannel(channel);
  checkFunction(listener, 'listener', 1);
  let list = listeners.get(channel);
  if (!list) {
    list = [];
    listeners.set(channel, list);
  }
  list.push({ listener, once });
}

function removeEntry(channel, entry) {
  const list = listeners.get(channel);
  if (!list)
    return;
  const index = list.indexOf(entry);
  if (index !== -1)
    list.splice(index, 1);
  if (list.length === 0)
    listeners.delete(channel);
}

const messages = Object.freeze({
  on(channel, listener) {
    addListener(channel, listener, false);
    return messages;
  },
  once(channel, listener) {
    addListener(channel, listener, true);
    return messages;
  },
  // Removes the listener added last with this channel and function.
  off(channel, listener) {
    checkChannel(channel);
    checkFunction(listener, 'listener', 1);
    const list = listeners.get(channel);
    if (list) {
      for (let i = list.length - 1; i >= 0; --i) {
        if (list[i].listener === listener) {
          removeEntry(channel, list[i]);
          break;
        }
      }
    }
    return messages;
  },
  answer(channel, answerer) {
    checkChannel(channel);
    checkFunction(answerer, 'answerer', 1);
    if (answerers.has(channel))
      throw new Error(`The channel "${channel}" already has an answerer`);
    answerers.set(channel, answerer);
  },
  stopAnswering(channel) {
    checkChannel(channel);
    return answerers.delete(channel);
  },
});

// Runs the listeners of `channel` as they were when the message came; a
// once() listener is removed before it runs.
function dispatch(channel, event, args) {
  const list = listeners.get(channel);
  if (!list)
    return;
  for (const entry of list.slice()) {
    if (entry.once)
      removeEntry(channel, entry);
    Reflect.apply(entry.listener, undefined, [event, ...args]);
  }
}

function deliverPost(contents, native, channel, args, transferred) {
  const event = new PageMessageEvent(contents, native, transferred);
  contents.emit(kContentsMessageEvent, event, channel, ...args);
  dispatch(channel, event, args);
}

// Sends `record` as the answer. An answer that does not clone is answered
// with the error instead, so that the page is never left waiting for it.
// An answer for a page that went meanwhile goes nowhere.
function sendAnswer(reply, channel, record) {
  try {
    reply.sendReply(record);
  } catch (error) {
    reply.sendReply({
      error: `The answer on the channel "${channel}" could not be cloned: ${
        reasonText(error)}`,
    });
  }
}

function answerRequest(contents, eventName, native, channel, args) {
  const reply = native.replyChannel;
  if (typeof reply !== 'object' || reply === null)
    return;
  const answerer = answerers.get(channel);
  if (answerer === undefined) {
    // A listener of the contents' own event answers the request itself.
    if (contents.listenerCount(eventName) === 0)
      sendAnswer(reply, channel, { error: `No answerer for the channel "${channel}"` });
    return;
  }
  if (!isArgumentList(args)) {
    sendAnswer(reply, channel, {
      error: `The request on the channel "${channel}" did not carry its arguments as an array of at most ${kMaxArguments}`,
    });
    return;
  }
  const event = new PageMessageEvent(contents, native, kNoPorts);
  let result;
  try {
    result = Reflect.apply(answerer, undefined, [event, ...args]);
  } catch (error) {
    sendAnswer(reply, channel, { error: reasonText(error) });
    return;
  }
  Promise.resolve(result).then(
      (value) => sendAnswer(reply, channel, { value }),
      (error) => sendAnswer(reply, channel, { error: reasonText(error) }));
}

// The application's side of each native page message event, by name; each
// runs after the contents' own listeners of that event.
const routes = {
  __proto__: null,
  [kMessageEvent](contents, native, internal, channel, args) {
    if (internal !== false || typeof channel !== 'string' || !isArgumentList(args))
      return;
    deliverPost(contents, native, channel, args, kNoPorts);
  },
  [kPortsEvent](contents, native, internal, channel, message, ports) {
    if (internal !== false || typeof channel !== 'string')
      return;
    deliverPost(contents, native, channel, [message],
                Array.isArray(ports) ? ports : []);
  },
  [kInvokeEvent](contents, native, internal, channel, args) {
    if (internal !== false || typeof channel !== 'string')
      return;
    answerRequest(contents, kInvokeEvent, native, channel, args);
  },
  [kSyncEvent](contents, native, internal, channel, args) {
    if (internal !== false || typeof channel !== 'string')
      return;
    answerRequest(contents, kSyncEvent, native, channel, args);
  },
};

function definePrototypeMethod(prototype, name, method) {
  Object.defineProperty(prototype, name, {
    value: method, writable: true, configurable: true,
  });
}

function install({ WebContents, WebFrame }) {
  const contentsPrototype = WebContents.prototype;
  // Every web contents' events pass here, whoever made its object (a
  // script, a view, a window, a page that opened a window): one place sees
  // every page message.
  const baseEmit = contentsPrototype.emit;
  definePrototypeMethod(contentsPrototype, 'emit', function emit(name) {
    const handled = Reflect.apply(baseEmit, this, arguments);
    const route = typeof name === 'string' ? routes[name] : undefined;
    if (route !== undefined) {
      const native = arguments[1];
      if (typeof native === 'object' && native !== null)
        route(this, native, arguments[2], arguments[3], arguments[4], arguments[5]);
    }
    return handled;
  });

  definePrototypeMethod(contentsPrototype, 'post', function post(channel, ...args) {
    if (!(this instanceof WebContents))
      throw new TypeError('Illegal invocation: the receiver is not an instance of the class WebContents');
    checkChannel(channel);
    const frame = this.mainFrame;
    if (!frame)
      throw new Error('The page has no main frame to post to');
    frame.send(false, channel, args);
  });

  definePrototypeMethod(WebFrame.prototype, 'post', function post(channel, ...args) {
    if (!(this instanceof WebFrame))
      throw new TypeError('Illegal invocation: the receiver is not an instance of the class WebFrame');
    checkChannel(channel);
    this.send(false, channel, args);
  });

  return messages;
}

return install;
