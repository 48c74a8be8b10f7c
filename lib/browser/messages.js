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
//   A value that is not an array is refused: a post is dropped, a request is
//   answered with the error below.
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
//                             its arguments as an array
//                         and the native layer's ("Reply was never sent",
//                         "The sender has no wrapper", "The message could not
//                         be read"), which have the same { error: "text" }
//                         shape.
//   So the page reads an answer as: an object with an own string `error` is
//   a failure, else its `value` is the result. A request whose page goes
//   before the answer comes gets nothing: the late answer is dropped here.
