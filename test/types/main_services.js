// CommonJS as the examples are written, checked through the declarations
// (checkJs): the services of the main process and a utility process.
const {
  app, Menu, MenuItem, View, ImageView, WebContentsView, Window, clipboard, nativeImage, shell,
  createScreen, nativeTheme, crashReporter, tracing, updater, net, createPortPair, PortEnd,
  createUtilityProcess, UtilityProcess,
} = require('vornelle');

crashReporter.start({ submitUrl: 'https://crashes.example.com/submit', globalExtra: { channel: 'beta' } });
updater.on('update-ready', (_event, _notes, name, date, _url, restartToInstall) => {
  console.log(name, date.toDateString());
  restartToInstall();
});
updater.on('updater-error', (error) => console.error(error.message, error.code));
nativeTheme.on('updated', () => console.log(nativeTheme.usesDarkColors));

app.launchedPromise().then(async () => {
  const win = new Window({ width: 640, height: 480, title: 'Notes' });
  win.setMenu(Menu.buildFromTemplate([
    { label: '&File', submenu: [
      { label: 'Save', accelerator: 'CommandOrControl+S', click: (item, window) => console.log(item.label, window?.id) },
      { type: 'separator' },
      { role: 'close' },
    ] },
  ]));
  const menu = new Menu();
  menu.append(new MenuItem({ label: 'Word wrap', type: 'checkbox', checked: true }));
  win.on('system-context-menu', (event, point) => {
    event.preventDefault();
    menu.popup({ window: win, x: point.x, y: point.y, callback: () => console.log('closed') });
  });

  const toolbar = new View();
  toolbar.setLayout({ orientation: 'horizontal', interiorMargin: { top: 4, left: 8, bottom: 4, right: 8 } });
  const logo = new ImageView();
  logo.setImage(nativeImage.createFromPath(`${__dirname}/logo.png`));
  toolbar.addChildView(logo);
  const page = new WebContentsView({ page: { visible: true } });
  win.contentView.setLayout({
    calculateProposedLayout: ({ width, height }) => ({
      size: { width, height },
      childLayouts: [
        { view: toolbar, bounds: { x: 0, y: 0, width, height: 40 } },
        { view: page, bounds: { x: 0, y: 40, width, height: height - 40 } },
      ],
    }),
  });
  win.contentView.addChildView(toolbar);
  win.contentView.addChildView(page);
  page.contents?.loadUrl('https://example.com/', {});

  const screen = createScreen();
  const { workArea } = screen.primaryDisplay();
  screen.on('display-metrics-changed', (_event, display, changed) => {
    if (changed.includes('scaleFactor'))
      console.log(display.id, display.scaleFactor, workArea.width);
  });

  clipboard.write({ text: 'https://example.com/', bookmark: 'Example' });
  console.log(clipboard.readBookmark().title, clipboard.readText('selection'));
  const thumb = nativeImage.createFromPath(`${__dirname}/icon.png`).resize({ width: 32, quality: 'good' });
  require('fs').writeFileSync('thumb.png', thumb.toPng());
  const error = await shell.openPath('/tmp/report.pdf');
  if (error)
    console.error(error);

  await tracing.beginRecording({ categoryFilter: '*', traceOptions: 'record-until-full' });
  console.log(await tracing.endRecording());

  const response = await net.fetch('https://example.com/data.json', { cache: 'no-store' });
  console.log(response.ok, await response.json());
  const request = net.request({ url: 'https://example.com/upload', method: 'POST' });
  request.on('response', (res) => res.on('data', (chunk) => console.log(String(chunk), res.statusCode)));
  request.on('error', (failure) => console.error(failure.code, failure.codeName));
  request.end('hello');

  const { port1, port2 } = createPortPair();
  port2.on('message', ({ data }) => console.log(data.get('greeting'), port2 instanceof PortEnd));
  port2.start();
  port1.postMessage(new Map([['greeting', 'hello']]));

  const worker = createUtilityProcess({
    scriptPath: `${__dirname}/worker.js`,
    args: ['--level', '3'],
    settings: { standardStreams: ['ignore', 'pipe', 'inherit'] },
  });
  worker.stdout?.on('data', (chunk) => process.stdout.write(chunk));
  worker.on('exit', (code, status) => {
    console.log(code, status === 'crashed', worker instanceof UtilityProcess);
    app.requestQuit();
  });
  worker.postMessage([1, 2, 3], [port1]);
  for (const metric of app.processMetrics())
    console.log(metric.type, metric.memoryFootprint.residentKb);
});
