// The exports of require('vornelle') against types/vornelle.d.ts, run by the
// executable as an application: every name the main process and a utility
// process export must be declared as a value, and every value the
// declarations export must be one of them, except the page side's, which
// pages have. Then every member the declarations give an exported object,
// a class (its static functions) or an instance of a class must be there on
// a live one made here. The declarations are read with the TypeScript
// compiler's own API from the folder given in VORNELLE_TYPESCRIPT_MODULES;
// without it the check skips (exit 77), except in CI.
'use strict';
const fs = require('fs');
const path = require('path');
const { app, createUtilityProcess } = require('vornelle');

const kSkipCode = 77;
// Declared for pages (preloads and pages with Node), which this application
// does not reach; `messages` is the main process's too.
const kPageExports = new Set(['messages', 'bridge', 'frame', 'pageUtils']);

function finish(code, text) {
  (code === 0 || code === kSkipCode ? console.log : console.error)(text);
  app.lifecycleOperation(code);
}

// Members whose documentation begins so exist in pages only (the page side
// of `messages`): the main process is not expected to have them.
const kPagesOnly = 'Pages only';

// The declared exports: name -> { statics, members } (member names of the
// exported object or of the class's static side, and of its instances).
function declaredValues(modulesFolder) {
  const ts = require(path.join(modulesFolder, 'typescript'));
  const declarations = path.join(__dirname, '..', '..', '..', 'types', 'vornelle.d.ts');
  const program = ts.createProgram([declarations], {
    noEmit: true, strict: true, lib: ['lib.es2022.d.ts', 'lib.dom.d.ts'],
    typeRoots: [path.join(modulesFolder, '@types')], types: ['node'],
  });
  const checker = program.getTypeChecker();
  const problems = ts.getPreEmitDiagnostics(program).map(
      (d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  if (problems.length > 0)
    throw new Error(`the declarations do not compile: ${problems.join('; ')}`);
  const vornelleModule = checker.getAmbientModules().find((symbol) => symbol.name === '"vornelle"');
  if (!vornelleModule)
    throw new Error("the declarations declare no module 'vornelle'");
  // Symbol-keyed members (EventEmitter's capture-rejection hook) have no
  // plain name to look up.
  const isPagesOnly = (property) => ts.displayPartsToString(
      property.getDocumentationComment(checker)).startsWith(kPagesOnly);
  const names = (type) => checker.getPropertiesOfType(type)
                                 .filter((property) => !isPagesOnly(property))
                                 .map((property) => property.name)
                                 .filter((name) => !name.startsWith('__@'));
  const declared = new Map();
  for (const symbol of checker.getExportsOfModule(vornelleModule)) {
    if ((symbol.flags & ts.SymbolFlags.Value) === 0)
      continue;
    const valueType = checker.getTypeOfSymbolAtLocation(symbol, symbol.declarations[0]);
    const isClass = (symbol.flags & ts.SymbolFlags.Class) !== 0;
    declared.set(symbol.name, {
      statics: names(valueType).filter((name) => name !== 'prototype'),
      members: isClass ? names(checker.getDeclaredTypeOfSymbol(symbol)) : [],
    });
  }
  return declared;
}

// A live instance of each exported class, made the way applications get one.
function instances(vornelle, child) {
  const page = new vornelle.WebContents({ visible: false });
  const made = {
    Window: new vornelle.Window({ show: false }),
    BrowsingWindow: new vornelle.BrowsingWindow({ show: false }),
    View: new vornelle.View(),
    ImageView: new vornelle.ImageView(),
    WebContentsView: new vornelle.WebContentsView({}),
    WebContents: page,
    WebFrame: page.mainFrame,
    PortEnd: vornelle.createPortPair().port1,
    UtilityProcess: child,
    Menu: new vornelle.Menu(),
    MenuItem: new vornelle.MenuItem({ label: 'Item' }),
  };
  return made;
}

function missingMembers(declared, vornelle, child) {
  const problems = [];
  const live = instances(vornelle, child);
  for (const [name, { statics, members }] of declared) {
    if (!(name in vornelle))
      continue;
    const value = vornelle[name];
    for (const member of statics) {
      if (!(member in Object(value)))
        problems.push(`${name}.${member} is declared but missing`);
    }
    if (members.length === 0)
      continue;
    const instance = live[name];
    if (!instance) {
      problems.push(`${name} is a declared class with no instance to check (add one here)`);
      continue;
    }
    for (const member of members) {
      if (!(member in instance))
        problems.push(`${name}#${member} is declared but missing on an instance`);
    }
  }
  for (const value of Object.values(live)) {
    if (value && typeof value.destroy === 'function')
      value.destroy();
  }
  return problems;
}

// The utility process's export names, and the running child.
async function utilityExports() {
  const child = createUtilityProcess({ scriptPath: path.join(__dirname, 'child.js') });
  const names = await new Promise((resolve, reject) => {
    child.once('message', ({ data }) => resolve(data));
    child.once('exit', (code) => reject(new Error(`the utility process ended with ${code}`)));
  });
  return { names, child };
}

async function main() {
  const modulesFolder = process.env.VORNELLE_TYPESCRIPT_MODULES;
  if (!modulesFolder || !fs.existsSync(path.join(modulesFolder, 'typescript', 'package.json'))) {
    const where = modulesFolder || '(VORNELLE_TYPESCRIPT_MODULES unset)';
    if (process.env.CI === 'true')
      return finish(1, `types: typescript is not installed in ${where}; scripts/setup installs it`);
    return finish(kSkipCode, `skip types: typescript is not installed in ${where} (scripts/setup installs it)`);
  }
  const declaredExports = declaredValues(modulesFolder);
  const declared = new Set(declaredExports.keys());
  await app.launchedPromise();
  const vornelle = require('vornelle');
  const mainNames = Object.keys(vornelle);
  const { names: utilityNames, child } = await utilityExports();
  const problems = [];
  for (const [kind, names] of [['the main process', mainNames], ['a utility process', utilityNames]]) {
    for (const name of names) {
      if (!declared.has(name))
        problems.push(`${name} is exported in ${kind} but not declared`);
    }
  }
  const exported = new Set([...mainNames, ...utilityNames]);
  for (const name of declared) {
    if (!exported.has(name) && !kPageExports.has(name))
      problems.push(`${name} is declared but exported by neither the main nor a utility process`);
  }
  problems.push(...missingMembers(declaredExports, vornelle, child));
  child.kill();
  if (problems.length > 0)
    return finish(1, `types: the declarations and the exports differ:\n  ${problems.join('\n  ')}`);
  return finish(0, `types: the ${declared.size} declared exports and their members match the runtime's`);
}

main().catch((error) => finish(1, `types: ${error.stack || error}`));
