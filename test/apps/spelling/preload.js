// The preload of the spelling tests (sandboxed, isolated): it installs the
// providers the main script asks for on "command" and tells it what the
// providers were asked and answered.
'use strict';

const { messages, frame } = require('vornelle');

const kKnown = new Set(['hello', 'world', 'the', 'cat', 'sat', 'a', 'b', 'ok']);
const misspelledOf = (words) => words.filter((word) => !kKnown.has(word.toLowerCase()));

let mode = 'answer';
// Requests held unanswered, in the order they came.
const held = [];

const provider = {
  checkWords(words, callback) {
    messages.post('asked', words);
    if (mode === 'throw')
      throw new Error('the provider broke');
    if (mode === 'hold') {
      held.push({ words, callback });
      return;
    }
    // A word that is not in the text is ignored.
    callback([...misspelledOf(words), 'notintext']);
    messages.post('answered', words);
  },
};

// A provider of another kind: a class's instance, whose check method is
// inherited; it calls every word beginning with "z" misspelled.
class ZedProvider {
  checkWords(words, callback) {
    messages.post('asked', words);
    callback(words.filter((word) => word.startsWith('z')));
    messages.post('answered', words);
  }
}

function outcome(run) {
  try {
    return { value: run() };
  } catch (error) {
    return { error: { name: error.name, message: error.message } };
  }
}

messages.on('command', (event, command, argument) => {
  if (command === 'install') {
    frame.installSpellingProvider('en-US', provider);
  } else if (command === 'install-zed') {
    frame.installSpellingProvider('en', new ZedProvider());
  } else if (command === 'mode') {
    mode = argument;
  } else if (command === 'release') {
    // Answers held request `argument` calling every word of every held
    // request misspelled.
    const everything = held.flatMap((request) => request.words);
    messages.post('released', outcome(() => held[argument].callback(everything)));
  } else if (command === 'release-right') {
    const { words, callback } = held[argument];
    callback(misspelledOf(words));
    messages.post('released', { value: undefined });
  } else if (command === 'query') {
    messages.post('query', {
      errors: argument.map((word) => frame.isSpellingError(word)),
      suggestions: argument.map((word) => frame.spellingSuggestions(word)),
    });
  } else if (command === 'sub-frame-install') {
    frame.firstChildFrame.installSpellingProvider('en', new ZedProvider());
  } else if (command === 'sub-frame') {
    messages.post('sub-frame', outcome(() => frame.firstChildFrame.isSpellingError(argument)));
  } else if (command === 'misuse') {
    messages.post('misuse', {
      noCheckWords: outcome(() => frame.installSpellingProvider('en', { check() {} })),
      languageNotString: outcome(() => frame.installSpellingProvider(1, provider)),
      providerNotObject: outcome(() => frame.installSpellingProvider('en', 'provider')),
      wordNotString: outcome(() => frame.isSpellingError(7)),
      suggestionsOfNothing: outcome(() => frame.spellingSuggestions()),
      checkWordsNotAFunction: outcome(() => {
        frame.installSpellingProvider('en', { checkWords: 5 });
        return frame.isSpellingError('qwzx');
      }),
      badAnswer: outcome(() => {
        let thrown = null;
        frame.installSpellingProvider('en', {
          checkWords(words, callback) {
            try {
              callback([1, 2]);
            } catch (error) {
              thrown = { name: error.name, message: error.message };
            }
          },
        });
        frame.isSpellingError('anything');
        return thrown;
      }),
    });
  }
  messages.post('done', command);
});

messages.post('ready');
