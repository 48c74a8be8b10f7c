// Menus seen from a main script: Menu and MenuItem built from templates and
// item by item, their argument errors, context menus popped up and closed,
// the window's menu with its accelerators and its menu bar, driven through
// the menus' test controls as the desktop's user would (keys on the focus
// window, choosing in the open menu, pressing bar buttons, moving the
// pointer). The tests run under node:test inside the main process; the
// application exits non-zero when one fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { once, EventEmitter } = require('node:events');
const { app, Window, Menu, MenuItem } = require('vornelle');

const user = process._linkedBinding('vornelle_menu_test_controls');

// A full garbage collection, to show what keeps menus alive.
require('node:v8').setFlagsFromString('--expose-gc');
const collectGarbage = require('node:vm').runInNewContext('gc');

// Windows virtual keys and event flags.
const VK = { control: 0x11, alt: 0x12, escape: 0x1B, F: 0x46, E: 0x45, S: 0x53, W: 0x57 };
const kCtrlFlag = 4;
const kShiftFlag = 2;

const kDeadline = { timeout: 20000 };

function press(...keys) {
  for (const key of keys)
    assert.ok(user.keyDown(key), `key down ${key}`);
  for (const key of [...keys].reverse())
    assert.ok(user.keyUp(key), `key up ${key}`);
}

function ctrl(key) {
  press(VK.control, key);
}

// A window shown and focused, so that keys reach it.
function focusedWindow(options = {}) {
  const win = new Window({ width: 400, height: 300, ...options });
  win.focus();
  assert.ok(win.isFocused());
  return win;
}

function labels(menu) {
  return menu.describeItems().map((item) => item.label);
}

async function menuTests() {
  await test('Menu and MenuItem are classes; items go in from a template or one by one', kDeadline, () => {
    assert.throws(() => Menu(), TypeError);
    const menu = new Menu();
    assert.ok(menu instanceof Menu && menu instanceof EventEmitter);
    assert.strictEqual(menu.constructor, Menu);
    // The native model's members are not the application's.
    assert.strictEqual(menu.insertItem, undefined);

    const save = new MenuItem({ label: 'Save', sublabel: 'to disk', toolTip: 'Saves',
                                accelerator: 'CommandOrControl+S', id: 'save' });
    menu.append(save);
    menu.append(new MenuItem({ type: 'separator' }));
    menu.insert(0, new MenuItem({ label: 'New', type: 'checkbox', checked: true }));
    const sub = Menu.buildFromTemplate([
      { label: 'One', type: 'radio', id: 'one' },
      { label: 'Two', type: 'radio', checked: true },
      { role: 'close' },
    ]);
    menu.append(new MenuItem({ label: 'More', submenu: sub }));
    assert.deepStrictEqual(menu.items.map((item) => item.type),
                           ['checkbox', 'normal', 'separator', 'submenu']);
    assert.strictEqual(save.menu, menu);
    assert.ok(Number.isInteger(save.commandId) && save.commandId > 0);
    assert.strictEqual(menu.getMenuItemById('one'), sub.items[0]);
    assert.strictEqual(menu.getMenuItemById('missing'), null);

    // What the native model holds, as a menu shows it.
    const described = menu.describeItems();
    assert.deepStrictEqual(labels(menu), ['New', 'Save', '', 'More']);
    assert.deepStrictEqual(
        [described[0].checked, described[1].sublabel, described[1].toolTip,
         described[1].acceleratorText, described[2].enabled],
        [true, 'to disk', 'Saves', 'Ctrl+S', false]);
    // A role gives its label and its accelerator when the item sets none.
    assert.deepStrictEqual(sub.describeItems().map((i) => [i.label, i.checked, i.acceleratorText]),
                           [['One', false, ''], ['Two', true, ''], ['Close', false, 'Ctrl+W']]);
  });

  await test('bad arguments throw and change nothing', kDeadline, () => {
    const menu = new Menu();
    const item = new MenuItem({ label: 'x' });
    menu.append(item);
    const other = new Menu();
    // [what, call, error class, message start]
    const cases = [
      ['options', () => new MenuItem(), TypeError, 'The first argument (options) must be an object'],
      ['options', () => new MenuItem('x'), TypeError, 'The first argument (options) must be an object'],
      ['type', () => new MenuItem({ type: 'button' }), TypeError, 'The first argument (options): type must be one of'],
      ['role', () => new MenuItem({ role: 'explode' }), TypeError, 'The first argument (options): role must be one of'],
      ['submenu', () => new MenuItem({ submenu: 3 }), TypeError, 'The first argument (options): submenu must be a Menu'],
      ['submenu type', () => new MenuItem({ type: 'submenu' }), TypeError, 'The first argument (options): an item of type "submenu" needs'],
      ['template', () => Menu.buildFromTemplate({}), TypeError, 'The first argument (template) must be an array'],
      ['entry', () => Menu.buildFromTemplate([{ label: 'a' }, 7]), TypeError, 'The first argument (template): entry 1'],
      ['position', () => other.insert('0', new MenuItem({})), TypeError, 'The first argument (position) must be an integer'],
      ['range', () => other.insert(1, new MenuItem({})), RangeError, 'The first argument (position) 1 is out of range'],
      ['negative', () => other.insert(-1, new MenuItem({})), RangeError, 'The first argument (position) -1 is out of range'],
      ['item', () => other.append({ label: 'plain' }), TypeError, 'The second argument (item) must be a MenuItem'],
      ['twice', () => other.append(item), Error, 'The item is already in a menu'],
      ['cycle', () => other.append(new MenuItem({ submenu: other })), Error, 'A menu cannot contain itself'],
      ['popup', () => other.popup(5), TypeError, 'The first argument (options) must be an object'],
      ['popup window', () => other.popup({ window: {} }), TypeError, 'The first argument (options): window must be a live Window'],
      ['close window', () => other.closePopup({}), TypeError, 'The first argument (window) must be a live Window'],
    ];
    for (const [what, call, type, message] of cases) {
      assert.throws(call, (error) => error instanceof type && error.message.startsWith(message),
                    what);
    }
    assert.deepStrictEqual(other.items, []);
    assert.deepStrictEqual(labels(other), []);
    // An icon that cannot be made throws and leaves the menu as it was.
    other.append(new MenuItem({ label: 'kept', type: 'radio' }));
    assert.throws(() => other.insert(0, new MenuItem({ label: 'icon', icon: '/no/such/icon.png' })),
                  TypeError);
    assert.deepStrictEqual([other.items.length, labels(other)], [1, ['kept']]);
    other.insert(0, new MenuItem({ label: 'plain icon', icon: null }));
    assert.deepStrictEqual(labels(other), ['plain icon', 'kept']);
    // A nested cycle is refused too.
    const inner = new Menu();
    other.append(new MenuItem({ label: 'inner', submenu: inner }));
    assert.throws(() => inner.append(new MenuItem({ submenu: other })), /cannot contain itself/);
    // A key of the wrong type counts as absent.
    const loose = new MenuItem({ label: 5, enabled: 'no', accelerator: 7 });
    assert.deepStrictEqual([loose.label, loose.enabled, loose.accelerator], ['', true, null]);

    const win = new Window({ show: false });
    for (const value of [undefined, {}, 'menu', win]) {
      assert.throws(() => win.setMenu(value),
                    /^TypeError: The first argument \(menu\) must be a Menu or null$/, String(value));
    }
    assert.throws(() => win.setMenuBarAutoHidden('yes'), /The first argument \(flag\) must be a boolean/);
    assert.throws(() => win.showMenuBar(), /The first argument \(flag\) must be a boolean/);
    win.destroy();
    assert.throws(() => win.setMenu(menu), /destroyed/i);
  });

  await test('a context menu pops up, runs the chosen item and closes', kDeadline, () => {
    const win = focusedWindow();
    const seen = [];
    const menu = Menu.buildFromTemplate([
      { label: 'Copy', click: (item, window, event) => seen.push(['click', item.label, window === win, event]) },
      { label: 'Hidden', visible: false },
      { label: 'Off', enabled: false },
      { label: 'Check', type: 'checkbox' },
    ]);
    menu.on('menu-will-show', (event) => seen.push(['show', typeof event.preventDefault]));
    menu.on('menu-will-close', () => seen.push(['close']));
    menu.popup({ window: win, x: 10, y: 20, callback: () => seen.push(['callback']) });
    const open = user.activeMenu();
    assert.deepStrictEqual(open.items.map((item) => item.label), ['Copy', 'Off', 'Check']);
    const bounds = win.getContentBounds();
    assert.deepStrictEqual([open.x, open.y, open.sourceType], [bounds.x + 10, bounds.y + 20, 1]);
    // Disabled and hidden items cannot be chosen; the menu stays open.
    assert.strictEqual(user.chooseMenuItem(menu.items[2].commandId, 0), false);
    assert.strictEqual(user.chooseMenuItem(menu.items[1].commandId, 0), false);
    assert.ok(user.chooseMenuItem(menu.items[0].commandId, kShiftFlag));
    assert.strictEqual(user.activeMenu(), null);
    assert.deepStrictEqual(seen, [
      ['show', 'function'],
      ['click', 'Copy', true, { shiftKey: true, ctrlKey: false, altKey: false, metaKey: false }],
      ['close'], ['callback'],
    ]);

    // A checkbox toggles when chosen; a cancelled menu runs nothing.
    seen.length = 0;
    menu.popup({ window: win });
    assert.ok(user.chooseMenuItem(menu.items[3].commandId, 0));
    assert.strictEqual(menu.items[3].checked, true);
    menu.popup({ window: win, x: 5, callback: () => seen.push(['cancelled']) });
    // Only one coordinate: at the pointer.
    assert.notDeepStrictEqual([user.activeMenu().x, user.activeMenu().y], [bounds.x + 5, bounds.y]);
    user.cancelMenus();
    assert.deepStrictEqual(seen, [['show', 'function'], ['close'], ['show', 'function'], ['close'], ['cancelled']]);
    win.destroy();
  });

  await test('popups close by window, all at once, or when replaced', kDeadline, () => {
    const first = focusedWindow();
    const second = new Window({ width: 200, height: 200 });
    const closed = [];
    const menu = Menu.buildFromTemplate([{ label: 'A' }]);
    menu.popup({ window: first, callback: () => closed.push('first') });
    // A second popup in the same window replaces the first, which closes first.
    menu.popup({ window: first, callback: () => closed.push('first again') });
    assert.deepStrictEqual(closed, ['first']);
    menu.popup({ window: second, callback: () => closed.push('second') });
    menu.closePopup(second);
    assert.deepStrictEqual(closed, ['first', 'second']);
    menu.popup({ window: second, callback: () => closed.push('second again') });
    menu.closePopup();
    assert.deepStrictEqual(closed.sort(), ['first', 'first again', 'second', 'second again']);
    assert.strictEqual(user.activeMenu(), null);
    // Closing where nothing is open does nothing.
    menu.closePopup(first);
    // A window that has gone shows nothing and never calls back.
    second.destroy();
    first.destroy();
    assert.throws(() => menu.popup({ window: first }), /live Window/);
    assert.throws(() => new Menu().popup(), /no focused window/);
  });

  await test('radio items of one run check one another', kDeadline, () => {
    const win = focusedWindow();
    const menu = Menu.buildFromTemplate([
      { label: 'A', type: 'radio', checked: true },
      { label: 'B', type: 'radio' },
      { type: 'separator' },
      { label: 'C', type: 'radio', checked: true },
    ]);
    menu.popup({ window: win });
    assert.ok(user.chooseMenuItem(menu.items[1].commandId, 0));
    assert.deepStrictEqual(menu.items.map((item) => item.checked), [false, true, false, true]);
    assert.deepStrictEqual(menu.describeItems().map((item) => item.checked), [false, true, false, true]);
    win.destroy();
  });

  await test("the window's menu answers its accelerators", kDeadline, () => {
    const win = focusedWindow();
    const runs = [];
    const record = (name) => (item, window, event) => runs.push([name, window === win, event.ctrlKey]);
    const menu = Menu.buildFromTemplate([
      { label: '&File', submenu: [
        { label: 'Save', accelerator: 'Ctrl+S', click: record('save') },
        { label: 'Shown only', accelerator: 'Ctrl+E', registerAccelerator: false, click: record('shown') },
        { label: 'Off', accelerator: 'Ctrl+F', enabled: false, click: record('off') },
      ]},
      { label: '&Edit', submenu: [
        // The same accelerator later in the menu wins.
        { label: 'Save too', accelerator: 'Ctrl+S', click: record('save too') },
      ]},
    ]);
    win.setMenu(menu);
    ctrl(VK.S);
    ctrl(VK.E);
    ctrl(VK.F);
    assert.deepStrictEqual(runs, [['save too', true, true]]);
    // The accelerators go with the menu.
    win.removeMenu();
    ctrl(VK.S);
    assert.strictEqual(runs.length, 1);
    // A role's own accelerator works: Close closes the window.
    win.setMenu(Menu.buildFromTemplate([{ label: 'Window', submenu: [{ role: 'close' }] }]));
    const closed = once(win, 'closed');
    ctrl(VK.W);
    return closed;
  });

  await test('a framed window shows its menu in a menu bar; a frameless one does not', kDeadline, () => {
    const win = focusedWindow();
    assert.strictEqual(user.menuBar(win.id), null);
    assert.strictEqual(win.isMenuBarShown(), false);
    const menu = Menu.buildFromTemplate([
      { label: '&File', submenu: [{ label: 'Open' }] },
      { label: 'e&dit', submenu: [{ label: 'Undo' }] },
      { label: 'Plain' },
    ]);
    win.setMenu(menu);
    const bar = user.menuBar(win.id);
    assert.strictEqual(bar.shown, true);
    assert.ok(bar.height > 0);
    assert.deepStrictEqual(bar.buttons.map((b) => [b.label, b.mnemonic]),
                           [['File', 'F'], ['edit', 'D'], ['Plain', '']]);
    assert.strictEqual(win.isMenuBarShown(), true);
    win.showMenuBar(false);
    assert.strictEqual(win.isMenuBarShown(), false);
    win.showMenuBar(true);
    // Setting the menu again rebuilds the buttons; null removes the bar.
    win.setMenu(Menu.buildFromTemplate([{ label: 'Only', submenu: [] }]));
    assert.deepStrictEqual(user.menuBar(win.id).buttons.map((b) => b.label), ['Only']);
    win.setMenu(null);
    assert.strictEqual(user.menuBar(win.id), null);
    win.destroy();

    const frameless = focusedWindow({ frame: false });
    const runs = [];
    frameless.setMenu(Menu.buildFromTemplate([
      { label: 'File', submenu: [{ label: 'Save', accelerator: 'Ctrl+S', click: () => runs.push('save') }] },
    ]));
    assert.strictEqual(user.menuBar(frameless.id), null);
    ctrl(VK.S);
    assert.deepStrictEqual(runs, ['save']);
    frameless.destroy();
  });

  await test('the menu bar opens by Alt and mnemonic, by pressing, and its items reach script', kDeadline, () => {
    const win = focusedWindow();
    const runs = [];
    const menu = Menu.buildFromTemplate([
      { label: '&File', submenu: [{ label: 'Open', click: () => runs.push('open') }] },
      { label: '&Edit', submenu: [{ label: 'Undo', click: () => runs.push('undo') }] },
      { label: '&Help', click: (item, window) => runs.push(['help', window === win]) },
    ]);
    win.setMenu(menu);

    // Alt+F: the File menu drops down, opened by the keyboard.
    user.keyDown(VK.alt);
    assert.ok(user.menuBar(win.id).buttons.every((b) => b.underlined));
    user.keyDown(VK.F);
    let open = user.activeMenu();
    assert.deepStrictEqual([open.fromMenuBar, open.sourceType, open.items.map((i) => i.label)],
                           [true, 2, ['Open']]);
    assert.strictEqual(user.menuBar(win.id).buttons[0].pressed, true);
    user.keyUp(VK.F);
    user.keyUp(VK.alt);
    assert.ok(user.chooseMenuItem(menu.items[0].submenu.items[0].commandId, 0));
    assert.deepStrictEqual(runs, ['open']);
    assert.strictEqual(user.activeMenu(), null);
    // Alt+Shift+E is not a mnemonic.
    press(VK.alt, 0x10, VK.E);
    assert.strictEqual(user.activeMenu(), null);

    // A lone Alt gives the bar keyboard focus with its underlines; Alt
    // again, like Escape, leaves it.
    press(VK.alt);
    let bar = user.menuBar(win.id);
    assert.deepStrictEqual([bar.paneFocus, bar.buttons[0].focused, bar.buttons[0].underlined],
                           [true, true, true]);
    press(VK.alt);
    bar = user.menuBar(win.id);
    assert.deepStrictEqual([bar.paneFocus, bar.buttons.some((b) => b.focused || b.underlined)],
                           [false, false]);
    press(VK.alt);
    press(VK.escape);
    assert.strictEqual(user.menuBar(win.id).paneFocus, false);

    // A click on a button opens its menu with the mouse; a top-level item
    // without a submenu runs at once.
    assert.ok(user.pressMenuBarButton(win.id, 1, 0));
    open = user.activeMenu();
    assert.deepStrictEqual([open.sourceType, open.items.map((i) => i.label)], [1, ['Undo']]);
    user.cancelMenus();
    assert.ok(user.pressMenuBarButton(win.id, 2, 0));
    assert.strictEqual(user.activeMenu(), null);
    assert.deepStrictEqual(runs, ['open', ['help', true]]);
    win.destroy();
  });

  await test('an auto-hidden menu bar shows on Alt and hides when focus goes back', kDeadline, () => {
    const win = focusedWindow();
    win.setMenuBarAutoHidden(true);
    assert.strictEqual(win.isMenuBarAutoHidden(), true);
    const runs = [];
    const menu = Menu.buildFromTemplate([
      { label: '&File', submenu: [{ label: 'Open', click: () => runs.push('open') }] },
    ]);
    win.setMenu(menu);
    assert.strictEqual(win.isMenuBarShown(), false);
    // Alt, another key, Alt up: nothing.
    user.keyDown(VK.alt);
    user.keyDown(VK.S);
    user.keyUp(VK.S);
    user.keyUp(VK.alt);
    assert.strictEqual(win.isMenuBarShown(), false);
    // A lone Alt shows and focuses it; the next hides it again.
    press(VK.alt);
    assert.deepStrictEqual([win.isMenuBarShown(), user.menuBar(win.id).paneFocus], [true, true]);
    press(VK.alt);
    assert.strictEqual(win.isMenuBarShown(), false);
    // Alt+F shows it with File's menu; running an item hides it again.
    press(VK.alt, VK.F);
    assert.strictEqual(win.isMenuBarShown(), true);
    assert.ok(user.chooseMenuItem(menu.items[0].submenu.items[0].commandId, 0));
    assert.deepStrictEqual(runs, ['open']);
    assert.strictEqual(win.isMenuBarShown(), false);
    win.setMenuBarAutoHidden(false);
    win.destroy();
  });

  await test('moving the pointer to another button switches menus', kDeadline, async () => {
    const win = focusedWindow();
    const edit = new Menu();
    edit.append(new MenuItem({ label: 'Undo' }));
    const menu = Menu.buildFromTemplate([
      { label: '&File', submenu: [{ label: 'Open' }] },
      { label: '&Edit', submenu: edit },
      { label: 'Plain' },
    ]);
    win.setMenu(menu);
    const buttons = user.menuBar(win.id).buttons;
    // Opened by the keyboard, the first move is ignored: closing the menu
    // then opens no other (a recorded sibling would open on the close).
    press(VK.alt, VK.F);
    assert.ok(user.movePointerOutsideMenu(buttons[1].x, buttons[1].y));
    assert.ok(user.chooseMenuItem(menu.items[0].submenu.items[0].commandId, 0));
    assert.strictEqual(user.activeMenu(), null);
    // The next move switches; its own button or a plain item do not.
    press(VK.alt, VK.F);
    user.movePointerOutsideMenu(buttons[1].x, buttons[1].y);
    user.movePointerOutsideMenu(buttons[0].x, buttons[0].y);
    user.movePointerOutsideMenu(buttons[2].x, buttons[2].y);
    const shown = once(edit, 'menu-will-show');
    user.movePointerOutsideMenu(buttons[1].x, buttons[1].y);
    await shown;
    assert.deepStrictEqual(user.activeMenu().items.map((i) => i.label), ['Undo']);
    assert.strictEqual(user.menuBar(win.id).buttons[1].pressed, true);
    user.cancelMenus();

    // The switch runs from a later task; a menu bar that went before it
    // leaves nothing to switch, and nothing breaks. The drop-down that was
    // open still closes, with its event.
    assert.ok(user.pressMenuBarButton(win.id, 0, 0));
    user.movePointerOutsideMenu(buttons[1].x, buttons[1].y);
    const closed = once(menu.items[0].submenu, 'menu-will-close');
    win.removeMenu();
    await closed;
    assert.strictEqual(user.activeMenu(), null);
    win.destroy();
  });

  await test('windows and open popups keep their menus alive', kDeadline, () => {
    const win = focusedWindow();
    const runs = [];
    // Nothing but the window holds the menu, nothing but the popup the other.
    win.setMenu(Menu.buildFromTemplate([
      { label: '&File', submenu: [{ label: 'Save', accelerator: 'Ctrl+S', click: () => runs.push('save') }] },
    ]));
    Menu.buildFromTemplate([{ label: 'Popped', click: () => runs.push('popped') }])
        .popup({ window: win, callback: () => runs.push('closed') });
    const popped = user.activeMenu().items[0].commandId;
    collectGarbage();
    collectGarbage();
    ctrl(VK.S);
    assert.ok(user.chooseMenuItem(popped, 0));
    press(VK.alt, VK.F);
    assert.deepStrictEqual(user.activeMenu().items.map((item) => item.label), ['Save']);
    user.cancelMenus();
    assert.deepStrictEqual(runs, ['save', 'popped', 'closed']);
    win.destroy();
  });

  await test('a click that removes the menu, or destroys the window, is safe', kDeadline, () => {
    const win = focusedWindow();
    const menu = Menu.buildFromTemplate([
      { label: '&File', submenu: [
        { label: 'Remove', click: () => win.setMenu(null) },
        { label: 'Destroy', click: () => win.destroy() },
      ]},
    ]);
    win.setMenu(menu);
    press(VK.alt, VK.F);
    assert.ok(user.chooseMenuItem(menu.items[0].submenu.items[0].commandId, 0));
    assert.strictEqual(user.menuBar(win.id), null);
    win.setMenu(menu);
    press(VK.alt, VK.F);
    assert.ok(user.chooseMenuItem(menu.items[0].submenu.items[1].commandId, 0));
    assert.ok(win.isDestroyed());

    // The same through accelerators.
    const other = focusedWindow();
    other.setMenu(Menu.buildFromTemplate([
      { label: 'Keys', submenu: [
        { label: 'Remove', accelerator: 'Ctrl+E', click: () => other.removeMenu() },
        { label: 'Destroy', accelerator: 'Ctrl+W', click: () => other.destroy() },
      ]},
    ]));
    ctrl(VK.E);
    assert.strictEqual(user.menuBar(other.id), null);
    ctrl(VK.W);
    assert.ok(!other.isDestroyed());
    other.setMenu(Menu.buildFromTemplate([
      { label: 'Keys', submenu: [{ label: 'Destroy', accelerator: 'Ctrl+W', click: () => other.destroy() }] },
    ]));
    user.keyDown(VK.control);
    user.keyDown(VK.W);
    assert.ok(other.isDestroyed());
    user.keyUp(VK.W);
    user.keyUp(VK.control);
  });
}

app.launchedPromise().then(async () => {
  await menuTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
