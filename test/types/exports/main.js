// The exports of require('vornelle') against types/vornelle.d.ts, run by the
// executable as an application: every name the main process and a utility
// process export must be declared as a value, and every value the
// declarations export must be one of them, except the page side's, which
// pages have. The declarations are read with the TypeScript compiler's own
// API from the folder given in VORNELLE_TYPESCRIPT_MODULES; without it the
// check skips (exit 77), except in CI.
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
  const module = checker.getAmbientModules().find((symbol) => symbol.name === '"vornelle"');
  if (!module)
    throw new Error("the declarations declare no module 'vornelle'");
  return checker.getExportsOfModule(module)
      .filter((symbol) => (symbol.flags & ts.SymbolFlags.Value) !== 0)
      .map((symbol) => symbol.name);
}

async function utilityExports() {
  const child = createUtilityProcess({ scriptPath: path.join(__dirname, 'child.js') });
  const names = await new Promise((resolve, reject) => {
    child.once('message', ({ data }) => resolve(data));
    child.once('exit', (code) => reject(new Error(`the utility process ended with ${code}`)));
  });
  child.kill();
  return names;
}

async function main() {
  const modulesFolder = process.env.VORNELLE_TYPESCRIPT_MODULES;
  if (!modulesFolder || !fs.existsSync(path.join(modulesFolder, 'typescript', 'package.json'))) {
    const where = modulesFolder || '(VORNELLE_TYPESCRIPT_MODULES unset)';
    if (process.env.CI === 'true')
      return finish(1, `types: typescript is not installed in ${where}; scripts/setup installs it`);
    return finish(kSkipCode, `skip types: typescript is not installed in ${where} (scripts/setup installs it)`);
  }
  const declared = new Set(declaredValues(modulesFolder));
  await app.launchedPromise();
  const mainNames = Object.keys(require('vornelle'));
  const utilityNames = await utilityExports();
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
  if (problems.length > 0)
    return finish(1, `types: the declarations and the exports differ:\n  ${problems.join('\n  ')}`);
  return finish(0, `types: the ${declared.size} declared exports match the runtime's`);
}

main().catch((error) => finish(1, `types: ${error.stack || error}`));
