'use strict';
// The page's own script: each case calls window.road and keeps what came of
// it, a value, a throw or a rejection; the outcomes go to the main process
// in one post. Then every message of the main process on "road:down" is
// posted back as "road:heard".
const cases = [
  ['request and answer',
   () => road.request('road:echo', new Map([['k', [1]]]), new Date(5), new Uint8Array([1, 2]), 'text')],
  ['request: the answerer throws', () => road.request('road:throws', 'why')],
  ['request: the answerer rejects', () => road.request('road:rejects')],
  ['request: a channel with no answerer', () => road.request('road:nobody')],
  ['request: a value that cannot be cloned', () => road.request('road:echo', () => 1)],
  ['request: a channel that is not a string', () => road.request(7)],
  ['post', () => road.post('road:posted', 'one', new Set([2]))],
  ['post: a value that cannot be cloned', () => road.post('road:posted', { f() {} })],
  ['post: a channel that is not a string', () => road.post(null, 'x')],
];

const described = (error) => ({ name: error.name, message: error.message });

async function outcome(call) {
  let result;
  try {
    result = call();
  } catch (error) {
    return { thrown: described(error) };
  }
  try {
    return { value: await result };
  } catch (error) {
    return { rejected: described(error) };
  }
}

road.on('road:down', (...args) => road.post('road:heard', ...args));

(async () => {
  const outcomes = {};
  for (const [name, call] of cases)
    outcomes[name] = await outcome(call);
  road.post('road:report', outcomes);
})();
