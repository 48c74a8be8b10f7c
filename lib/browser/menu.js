// The script half of the main process's menus, run as a function of
// (binding, require, windowBinding) by the native menu module: the Menu class
// on the native menu objects (binding.Menu's prototype, whose instances own
// the native menu model) and MenuItem. The native side asks the wrapper's
// underscore methods about each command and runs commands through them.
'use strict';

const { EventEmitter } = require('events');

const kTypes = ['normal', 'separator', 'submenu', 'checkbox', 'radio'];

// Roles: what an item does when it has no click of its own, with its label
// and accelerator when it sets none.
const kRoles = {
  close: {
    label: 'Close', accelerator: 'CommandOrControl+W',
    run: (window) => window && window.close(),
  },
  minimize: {
    label: 'Minimize', accelerator: 'CommandOrControl+M',
    run: (window) => window && window.minimize(),
  },
  togglefullscreen: {
    label: 'Toggle Full Screen', accelerator: 'F11',
    run: (window) => window && window.setFullScreen(!window.isFullScreen()),
  },
  quit: {
    label: 'Quit', accelerator: 'CommandOrControl+Q',
    run: () => require('vornelle').app.requestQuit(),
  },
};

// The native menu members, called with a menu as receiver.
const native = {};

// Command ids are unique in the process; 0 and the negative ids are the
// engine's own.
let nextCommandId = 1;

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

function focusedWindow() {
  return windowBinding.getAllWindows().find((window) => window.isFocused());
}

function isWindow(value) {
  return value instanceof windowBinding.Window && !value.isDestroyed();
}

// A key of an options object, or `fallback` when absent or of another type.
function option(options, key, type, fallback) {
  const value = options[key];
  return typeof value === type ? value : fallback;
}

class MenuItem {
  constructor(options) {
    if (options === null || typeof options !== 'object' || Array.isArray(options))
      throw new TypeError(`The first argument (options) must be an object, not ${describe(options)}`);
    const role = option(options, 'role', 'string', null);
    if (role !== null && !Object.hasOwn(kRoles, role))
      throw new TypeError(`The first argument (options): role must be one of ${Object.keys(kRoles).join(', ')}, not "${role}"`);
    let submenu = options.submenu ?? null;
    if (Array.isArray(submenu))
      submenu = Menu.buildFromTemplate(submenu);
    if (submenu !== null && !(submenu instanceof Menu))
      throw new TypeError(`The first argument (options): submenu must be a Menu or an array of item options, not ${describe(submenu)}`);
    let type = option(options, 'type', 'string', submenu ? 'submenu' : 'normal');
    if (!kTypes.includes(type))
      throw new TypeError(`The first argument (options): type must be one of ${kTypes.join(', ')}, not "${type}"`);
    if (type === 'submenu' && !submenu)
      throw new TypeError('The first argument (options): an item of type "submenu" needs a submenu');
    if (type !== 'submenu' && submenu)
      throw new TypeError(`The first argument (options): an item of type "${type}" cannot have a submenu`);

    this.role = role;
    this.type = type;
    this.submenu = submenu;
    this.id = option(options, 'id', 'string', null);
    this.label = option(options, 'label', 'string', role ? kRoles[role].label : '');
    this.sublabel = option(options, 'sublabel', 'string', '');
    this.toolTip = option(options, 'toolTip', 'string', '');
    this.accelerator = option(options, 'accelerator', 'string', null);
    this.icon = options.icon ?? null;
    this.enabled = option(options, 'enabled', 'boolean', true);
    this.visible = option(options, 'visible', 'boolean', true);
    this.checked = option(options, 'checked', 'boolean', false);
    this.registerAccelerator = option(options, 'registerAccelerator', 'boolean', true);
    this.acceleratorWorksWhenHidden =
        option(options, 'acceleratorWorksWhenHidden', 'boolean', true);
    this.click = option(options, 'click', 'function', null);
    this.menu = null;
    Object.defineProperty(this, 'commandId', {
      value: nextCommandId++, enumerable: true,
    });
  }

  // The user chose the item: check state first, then its click or role.
  _run(event, window) {
    if (this.type === 'checkbox') {
      this.checked = !this.checked;
    } else if (this.type === 'radio' && this.menu) {
      for (const other of this.menu._radioGroupOf(this))
        other.checked = other === this;
    }
    if (this.click)
      this.click(this, window, event);
    else if (this.role)
      kRoles[this.role].run(window);
  }
}

// The methods of native menu objects. `this` is a menu wrapper throughout.
const menuMethods = {
  // Called by the native constructor on every new menu.
  _init() {
    // The native members come on each instance: they move off it, so that
    // applications reach the model only through the methods here.
    for (const name of kNativeMembers) {
      native[name] ??= this[name];
      delete this[name];
    }
    EventEmitter.call(this);
    Object.defineProperty(this, 'items', { value: [], enumerable: true });
    Object.defineProperty(this, '_commands', { value: new Map() });
  },

  // What the native model holds, item by item, as the menu shows it (for
  // diagnostics and tests).
  describeItems() {
    const count = native.getItemCount.call(this);
    const result = [];
    for (let i = 0; i < count; ++i) {
      result.push({
        commandId: native.getCommandIdAt.call(this, i),
        label: native.getLabelAt.call(this, i),
        sublabel: native.getSublabelAt.call(this, i),
        toolTip: native.getToolTipAt.call(this, i),
        checked: native.isItemCheckedAt.call(this, i),
        enabled: native.isEnabledAt.call(this, i),
        visible: native.isVisibleAt.call(this, i),
        acceleratorWorksWhenHidden: native.worksWhenHiddenAt.call(this, i),
        acceleratorText: native.getAcceleratorTextAt.call(this, i),
      });
    }
    return result;
  },

  append(item) {
    this.insert(this.items.length, item);
  },

  insert(position, item) {
    if (!Number.isInteger(position))
      throw new TypeError(`The first argument (position) must be an integer, not ${describe(position)}`);
    if (position < 0 || position > this.items.length)
      throw new RangeError(`The first argument (position) ${position} is out of range: the menu has ${this.items.length} items`);
    if (!(item instanceof MenuItem))
      throw new TypeError(`The second argument (item) must be a MenuItem, not ${describe(item)}`);
    if (item.menu)
      throw new Error('The item is already in a menu');
    if (item.submenu && (item.submenu === this || item.submenu._contains(this)))
      throw new Error('A menu cannot contain itself');
    try {
      this._insertNative(position, item);
    } catch (error) {
      // An icon that cannot be made: the model goes back to the items.
      native.clear.call(this);
      this.items.forEach((other, index) => this._insertNative(index, other));
      throw error;
    }
    this.items.splice(position, 0, item);
    this._commands.set(item.commandId, item);
    item.menu = this;
  },

  _insertNative(position, item) {
    const { commandId, label } = item;
    switch (item.type) {
      case 'separator':
        native.insertSeparator.call(this, position);
        break;
      case 'submenu':
        native.insertSubmenu.call(this, position, commandId, label, item.submenu);
        break;
      case 'checkbox':
        native.insertCheckItem.call(this, position, commandId, label);
        break;
      case 'radio': {
        // A run of adjacent radio items is one group, named by its first.
        const before = this.items[position - 1];
        const group = before && before.type === 'radio' ? before._group : commandId;
        Object.defineProperty(item, '_group', { value: group, configurable: true });
        native.insertRadioItem.call(this, position, commandId, label, group);
        break;
      }
      default:
        native.insertItem.call(this, position, commandId, label);
    }
    if (item.sublabel)
      native.setSublabel.call(this, position, item.sublabel);
    if (item.toolTip)
      native.setToolTip.call(this, position, item.toolTip);
    if (item.role)
      native.setRole.call(this, position, item.role);
    if (item.icon !== null)
      native.setIcon.call(this, position, item.icon);
  },

  getMenuItemById(id) {
    for (const item of this.items) {
      if (item.id === id)
        return item;
      const found = item.submenu && item.submenu.getMenuItemById(id);
      if (found)
        return found;
    }
    return null;
  },

  // popup({ window, x, y, positioningItem, sourceType, callback }): opens the
  // menu in the window (the focused one by default) at (x, y) of its content
  // area, or at the pointer.
  popup(options = {}) {
    if (options === null || typeof options !== 'object')
      throw new TypeError(`The first argument (options) must be an object, not ${describe(options)}`);
    let window = options.window;
    if (window === undefined) {
      window = focusedWindow();
      if (!window)
        throw new Error('There is no focused window to show the menu in; pass options.window');
    } else if (!isWindow(window)) {
      throw new TypeError('The first argument (options): window must be a live Window');
    }
    const hasPoint = Number.isInteger(options.x) && Number.isInteger(options.y);
    const callback = option(options, 'callback', 'function', () => {});
    native.popup.call(this, window,
                           hasPoint ? options.x : -1, hasPoint ? options.y : -1,
                           option(options, 'positioningItem', 'number', -1),
                           option(options, 'sourceType', 'string', 'mouse'),
                           callback);
  },

  // Closes the menu's popup in `window`, or all of them.
  closePopup(window) {
    if (window !== undefined && !isWindow(window))
      throw new TypeError('The first argument (window) must be a live Window');
    native.closePopup.call(this, window === undefined ? -1 : window.id);
  },

  _contains(menu) {
    return this.items.some((item) => item.submenu &&
        (item.submenu === menu || item.submenu._contains(menu)));
  },

  _radioGroupOf(item) {
    return this.items.filter((other) => other.type === 'radio' && other._group === item._group);
  },

  // The native side's questions, by command id.
  _isCommandChecked(id) {
    const item = this._commands.get(id);
    return !!item && item.checked;
  },
  _isCommandEnabled(id) {
    const item = this._commands.get(id);
    return !!item && item.enabled;
  },
  _isCommandVisible(id) {
    const item = this._commands.get(id);
    return !!item && item.visible;
  },
  _shouldRegisterAccelerator(id) {
    const item = this._commands.get(id);
    return !!item && item.registerAccelerator;
  },
  _worksWhenHidden(id) {
    const item = this._commands.get(id);
    return !!item && item.acceleratorWorksWhenHidden;
  },
  _getAcceleratorForCommand(id, useDefault) {
    const item = this._commands.get(id);
    if (!item)
      return undefined;
    if (item.accelerator !== null)
      return item.accelerator;
    return useDefault && item.role ? kRoles[item.role].accelerator : undefined;
  },
  _executeCommand(event, id) {
    const item = this._commands.get(id);
    if (item)
      item._run(event, focusedWindow());
  },
  _menuWillShow() {},
};

const nativePrototype = binding.Menu.prototype;
const kNativeMembers = [
  'insertItem', 'insertCheckItem', 'insertRadioItem', 'insertSeparator',
  'insertSubmenu', 'setIcon', 'setToolTip', 'setSublabel', 'setRole', 'clear',
  'getIndexOfCommandId', 'getItemCount', 'getCommandIdAt', 'getLabelAt',
  'getToolTipAt', 'getSublabelAt', 'isItemCheckedAt', 'isEnabledAt',
  'worksWhenHiddenAt', 'isVisibleAt', 'popup', 'closePopup',
  'getAcceleratorTextAt',
];
for (const [name, method] of Object.entries(menuMethods)) {
  Object.defineProperty(nativePrototype, name, {
    value: method, writable: true, configurable: true,
  });
}

// `new Menu()` makes a native menu object whose prototype is this class's.
function Menu() {
  if (new.target === undefined)
    throw new TypeError("Class constructor Menu cannot be invoked without 'new'");
  const menu = binding.createMenu();
  if (new.target !== Menu)
    Object.setPrototypeOf(menu, new.target.prototype);
  return menu;
}
Menu.prototype = nativePrototype;
Object.defineProperty(nativePrototype, 'constructor', {
  value: Menu, writable: true, configurable: true,
});

// A menu from an array of item options (or MenuItems); a submenu key may
// itself be such an array.
Menu.buildFromTemplate = function buildFromTemplate(template) {
  if (!Array.isArray(template))
    throw new TypeError(`The first argument (template) must be an array, not ${describe(template)}`);
  const menu = new Menu();
  template.forEach((entry, index) => {
    if (entry instanceof MenuItem) {
      menu.append(entry);
      return;
    }
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry))
      throw new TypeError(`The first argument (template): entry ${index} must be an object or a MenuItem, not ${describe(entry)}`);
    menu.append(new MenuItem(entry));
  });
  return menu;
};

return { Menu, MenuItem };
