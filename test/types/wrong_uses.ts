// Uses the declarations refuse, each the kind of mistake an application
// makes: every line below an @ts-expect-error must fail to compile (the
// compiler reports a directive with nothing to refuse), so the declarations
// cannot decay into `any`.
import {
  app, BrowsingWindow, Window, WebContents, View, ImageView, messages, bridge, nativeImage,
  createPortPair, createUtilityProcess, Menu, MenuItem, clipboard, nativeTheme, net, tracing,
  frame, pageUtils,
} from 'vornelle';
import * as vornelle from 'vornelle';

// @ts-expect-error: a window size is a number
new Window({ width: '800' });
// @ts-expect-error: page options are an object of typed keys
new BrowsingWindow({ page: { sandbox: 'yes' } });
// @ts-expect-error: setSize takes two numbers
new Window().setSize(800);
// @ts-expect-error: loadUrl's options are an object
new WebContents().loadUrl('https://example.com/', 'reload');
// @ts-expect-error: a path name outside the table
app.lookUpPath('cache');
// @ts-expect-error: launchedPromise resolves with nothing
app.launchedPromise.then((info: { ready: boolean }) => info.ready);
// @ts-expect-error: the exit code is a number
app.on('exiting', (_event, code) => code.toUpperCase());
// @ts-expect-error: a page's URL is a string
new WebContents().on('did-navigate', (_event, url) => url.toFixed());
// @ts-expect-error: a channel is a string
messages.post(1, 'value');
// @ts-expect-error: answer takes an answerer function
messages.answer('channel', 'value');
// @ts-expect-error: the bridge publishes under a string key
bridge.publish(Symbol('key'), {});
// @ts-expect-error: a view's child is a View
new View().addChildView(nativeImage.createEmpty());
// @ts-expect-error: an image view shows an image, a path or nothing
new ImageView().setImage(42);
// @ts-expect-error: a transfer list holds PortEnds
createPortPair().port1.postMessage('hello', ['not a port']);
// @ts-expect-error: scriptPath is required
createUtilityProcess({ args: [] });
// @ts-expect-error: an unknown menu item role
new MenuItem({ role: 'paste' });
// @ts-expect-error: a menu is built from an array
Menu.buildFromTemplate({ label: 'File' });
// @ts-expect-error: clipboard text is a string
clipboard.writeText(42);
// @ts-expect-error: themeSource is one of three strings
nativeTheme.themeSource = 'blue';
// @ts-expect-error: usesDarkColors is read-only
nativeTheme.usesDarkColors = true;
// @ts-expect-error: an unknown redirect mode
net.fetch('https://example.com/', { redirect: 'never' });
// @ts-expect-error: a trace configuration is an object
tracing.beginRecording('*');
// @ts-expect-error: a frame is never made with new
new vornelle.WebFrame();
// @ts-expect-error: a NativeImage is made by nativeImage, not exported as a class
new vornelle.NativeImage();
// @ts-expect-error: a preload's context id is a string
const contextId: number | undefined = process.contextId;
// @ts-expect-error: the main side's transferred ports are PortEnds, not page MessagePorts
messages.on('opened', (event) => { const port: MessagePort = event.transferred[0]; });
// @ts-expect-error: an answerer gets the event first, not the value
messages.answer('sum', (values: number[]) => values.length);
// @ts-expect-error: a page frame's script is a string
frame.runScript(() => document.title);
// @ts-expect-error: a world script needs its text
frame.runScriptInWorld(1, [{ scriptUrl: 'about:blank' }]);
// @ts-expect-error: a spelling provider needs its checkWords method
frame.installSpellingProvider('en', { check: () => {} });
// @ts-expect-error: pathForFile takes a File, not its name
pageUtils.pathForFile('notes.txt');

