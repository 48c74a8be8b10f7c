// The preload of the road_page tests, the same in every page mode. It runs
// its table of cases against require('vornelle'), then reports the outcomes
// on "report" (after its listeners are in place), and echoes what the main
// process sends it.
'use strict';

const runtime = require('vornelle');
const { messages, bridge, frame, pageUtils } = runtime;

function outcome(run) {
  try {
    return { value: run() };
  } catch (error) {
    return { error: { name: error.name, message: error.message } };
  }
}

async function asyncOutcome(run) {
  try {
    return { value: await run() };
  } catch (error) {
    return { error: { name: error.name, message: error.message } };
  }
}

const scriptFile = new File(['text'], 'made-by-script.txt');

const cases = {
  'the same module for every require': () => require('vornelle') === runtime,
  'the same frame object on every read': () => runtime.frame === runtime.frame,
  'the module is frozen': () => Object.isFrozen(runtime) && Object.isFrozen(messages),
  'post': () => messages.post('posted', 1, 'two', new Map([['k', new Date(5)]])),
  'post with no arguments': () => messages.post('posted-empty'),
  'post: a channel that is not a string': () => messages.post(7, 'x'),
  'post: a value that cannot be cloned': () => messages.post('never-sent', () => 1),
  'post: more arguments than the main process takes': () => messages.post('never-sent', ...new Array(8193).fill(0)),
  'request: more arguments than the main process takes': () => messages.request('never-sent', ...new Array(8193).fill(0)),
  'post: as many arguments as the main process takes': () => messages.post('posted-many', ...new Array(8192).fill(0)),
  'postToHost': () => messages.postToHost('to-host', 'a', 2),
  'postToHost: a channel that is not a string': () => messages.postToHost(null),
  'requestSync': () => messages.requestSync('echo', 'a', [2]),
  'requestSync: the main side fails': () => messages.requestSync('fail', 1),
  'requestSync: a value that cannot be cloned': () => messages.requestSync('never-sent', Symbol('s')),
  'request: a channel that is not a string': () => messages.request(undefined),
  'request: a value that cannot be cloned': () => messages.request('never-sent', () => 1),
  'postWithPorts: a channel that is not a string': () => messages.postWithPorts({}, 'm', []),
  'postWithPorts: a list that is not of ports': () => messages.postWithPorts('never-sent', 'm', [1]),
  'on: a channel that is not a string': () => messages.on(1, () => {}),
  'on: a listener that is not a function': () => messages.on('x', 'listener'),
  'once: a listener that is not a function': () => messages.once('x', null),
  'off: a channel that is not a string': () => messages.off([], () => {}),
  'on returns messages': () => messages.on('unused', () => {}) === messages,
  'bridge.publish: a key that is not a string': () => bridge.publish(3, {}),
  'bridge.publish': () => bridge.publish('notes', {
    limit: 100,
    nested: { list: [1, 2] },
    count: (text) => text.length,
    later: (text) => Promise.resolve(`${text}!`),
    report: (value) => messages.post('page-report', value),
  }),
  'frame.frameRoutingId': () => frame.frameRoutingId,
  'frame.parentFrame': () => frame.parentFrame,
  'frame.runScript: a source that is not a string': () => frame.runScript(1),
  'pageUtils.pathForFile: a file made by script': () => pageUtils.pathForFile(scriptFile),
  'pageUtils.pathForFile: not a file': () => pageUtils.pathForFile(42),
  // The runtime's own maker of this module, given what it does not take.
  'createPageRuntime: not an object': () => process._linkedBinding('vornelle_page_runtime').createPageRuntime(1),
  'createPageRuntime: an object without its members': () => process._linkedBinding('vornelle_page_runtime').createPageRuntime({}),
};

const asyncCases = {
  'request': () => messages.request('echo', new Date(0), new Uint8Array([1, 2]), new Set(['s'])),
  'request: the main side fails': () => messages.request('fail', 'x'),
  'request: the main side gives no record': () => messages.request('no-record'),
  'frame.runScript': () => frame.runScript('typeof notes + " " + typeof document'),
};

// What the main process sends: every listener logs what it heard; "finish"
// sends the log back.
const heard = [];
const logIt = (name) => (event, ...args) => heard.push([name, event.channel, event.ports.length, ...args]);
const removed = logIt('removed');
messages.on('greet', logIt('on'));
messages.once('greet', logIt('once'));
messages.on('greet', removed);
messages.off('greet', removed);
messages.on('finish', () => messages.post('heard', heard));
messages.on('throws', () => { throw new Error('a listener that throws'); });
messages.on('throws', logIt('after the throwing one'));
// A port from the main process: answer on it.
messages.on('port-down', (event, message) => event.ports[0].postMessage(['pong', message]));

// A port to the main process: what comes back on it is reported.
const channel = new MessageChannel();
channel.port1.onmessage = (event) => messages.post('port-reply', event.data);

(async () => {
  const results = {};
  for (const [name, run] of Object.entries(cases))
    results[name] = outcome(run);
  for (const [name, run] of Object.entries(asyncCases))
    results[name] = await asyncOutcome(run);
  messages.postWithPorts('port-up', 'with a port', [channel.port2]);
  messages.post('report', results);
})();
