// A preload as the page-side reference writes one: the bridge publishes an
// API into the page, whose calls become requests and posts to the main
// script, and listens to the main script's posts.
import { bridge, frame, messages, pageUtils } from 'vornelle';

bridge.publish('notes', {
  save: (text: string): Promise<number> => messages.request('notes:save', text),
  onChange: (listener: (text: string) => void) =>
      messages.on('notes:changed', (_event, text: string) => listener(text)),
  openWithPort: () => {
    const channel = new MessageChannel();
    messages.postWithPorts('notes:opened', { name: 'draft' }, [channel.port2]);
    return channel.port1;
  },
});
messages.once('notes:closed', (event) => {
  for (const port of event.ports)
    port.close();
});
const settings: unknown = messages.requestSync('notes:settings');
messages.post('notes:loaded', settings, document.title);
messages.postToHost('notes:loaded');
process.once('document-end', () => {
  console.log(`preload of ${location.href}: main frame ${process.isMainFrame === true}`);
});

// This frame's object and the page utilities.
frame.runScriptInWorld(0, [{ scriptText: 'document.title' }], false, 'asynchronous')
    .then((title: string) => messages.post('notes:title', title, frame.frameRoutingId));
frame.runScript('1 + 1', (result) => console.log(result));
document.querySelector('input')?.addEventListener('change', (event) => {
  const input = event.target as HTMLInputElement;
  for (const file of Array.from(input.files ?? []))
    messages.post('notes:file', pageUtils.pathForFile(file));
});

// The page's own spell checker: a word list the preload was given.
const dictionary = new Set(['hello', 'world']);
frame.installSpellingProvider('en-US', {
  checkWords(words, callback) {
    callback(words.filter((word) => !dictionary.has(word.toLowerCase())));
  },
});
if (frame.isSpellingError('helo'))
  console.log(frame.spellingSuggestions('helo').join(', '));
