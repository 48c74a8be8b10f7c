// A main script as the reference pages write them: a window on a page with a
// preload, an answerer for the page's requests, posts both ways, the quit
// road, and the lifecycle and window events with their arguments' types.
import { app, BrowsingWindow, messages, Window, WebContents, WebFrame } from 'vornelle';
import vornelle from 'vornelle';
import { pathToFileURL } from 'url';

messages.answer('notes:save', async (event, text: string) => {
  const sender: WebContents = event.contents;
  const frame: WebFrame | null = event.frame;
  console.log(sender.id, frame?.url, event.processId, event.frameRoutingId);
  const saved: Promise<void> = sender.savePage(`/tmp/${text}.html`, 'htmlComplete');
  await saved;
  return text.length;
});
messages.on('notes:opened', (event, name) => {
  for (const port of event.transferred) {
    port.on('message', ({ data, ports }) => console.log(data, ports.length));
    port.start();
  }
  event.contents.post('notes:changed', String(name));
});

app.on('quit-requested', (event) => {
  event.preventDefault();
});
app.on('exiting', (_event, code) => console.log(code.toFixed(0)));
app.on('other-instance-launched', (_event, argv, workingDirectory) => {
  console.log(argv.join(' '), workingDirectory.length);
});
app.on('all-windows-closed', () => vornelle.app.requestQuit());

app.launchedPromise.then(() => console.log('launched'));
app.launchedPromise().then(() => {
  const win = new BrowsingWindow({
    width: 800,
    height: 600,
    show: false,
    page: { preload: `${__dirname}/preload.js`, sandbox: true, partition: 'persist:notes' },
  });
  const contents = win.contents;
  if (!contents)
    return;
  contents.once('first-visible-content', () => win.show());
  contents.on('cursor-changed', (event, type, image, scale, size, hotspot) => {
    console.log(type, image?.isEmpty(), scale, size?.width, hotspot?.x);
  });
  contents.on('protocol-handler-requested', (event, details, reply) => {
    reply(details.requestKind === 'register' && details.scheme === 'web+notes');
  });
  contents.on('persistent-storage-requested', (event) => event.preventDefault());
  contents.on('preferred-size-changed', (event, size) => console.log(size.width, size.height));
  contents.on('will-navigate', (event, url) => {
    if (!url.startsWith('file:'))
      event.preventDefault();
    console.log(event.isMainFrame, event.url);
  });
  contents.on('did-fail-load', (_event, code, description, url) => {
    console.error(code < 0, description.toLowerCase(), url);
  });
  contents.on('ipc-invoke', (event, internal, channel, value) => {
    if (!internal && channel === 'add')
      event.replyChannel.sendReply(value.a + value.b);
  });
  contents.on('new-window-requested', (_event, child, _disposition, _gesture, _x, _y, width, height) => {
    new BrowsingWindow({ contents: child, width: width || 800, height: height || 600 }).show();
  });
  win.on('page-title-updated', (event, title) => {
    if (title === '')
      event.preventDefault();
  });
  win.on('will-resize', (_event, bounds, { edge }) => console.log(bounds.width, edge));
  contents.loadUrl(pathToFileURL(`${__dirname}/index.html`).href, {});
  contents.mainFrame?.post('notes:changed', 'ready');
  contents.on('message', (event, channel, ...args) => console.log(event.contents === contents, channel, args));
  console.log(messages.stopAnswering('notes:old') === false);
  console.log(Window.getAllWindows().length, WebContents.fromId(contents.id) === contents);
});
