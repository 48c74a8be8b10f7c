// Checks applications' uses of require('vornelle') against
// types/vornelle.d.ts with the TypeScript compiler, run by ctest:
//   node check.js NODE_MODULES_FOLDER
// 1. The samples of this folder (and the examples) compile under --strict;
//    wrong_uses.ts's refused lines must each be refused.
//    Every script of examples/ must be one the compiler checks (a .d.ts
//    named like a script, or a change of the include list, would leave it
//    out without a word).
// 2. fail/wrong_argument_type.ts must NOT compile, refused for its one wrong
//    argument and nothing else.
// Without the compiler (scripts/setup installs it into the build tree) the
// check skips with exit code 77, except in CI (CI=true), where it fails.
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const kSkipCode = 77;
const modulesFolder = process.argv[2];
const tsc = path.join(modulesFolder || '', 'typescript', 'bin', 'tsc');

if (!modulesFolder || !fs.existsSync(tsc)) {
  const where = modulesFolder || '(no folder given)';
  if (process.env.CI === 'true') {
    console.error(`types: typescript is not installed in ${where}; scripts/setup installs it`);
    process.exit(1);
  }
  console.log(`skip types: typescript is not installed in ${where} (scripts/setup installs it)`);
  process.exit(kSkipCode);
}

function compile(project, extraArgs = []) {
  const run = spawnSync(process.execPath, [tsc, '--pretty', 'false', '-p', project, ...extraArgs],
                        { encoding: 'utf8' });
  if (run.error)
    throw run.error;
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

let failed = false;

const samples = compile(path.join(__dirname, 'tsconfig.json'));
if (samples.status !== 0) {
  console.error('types: the samples do not compile against types/vornelle.d.ts:');
  console.error(samples.output);
  failed = true;
} else {
  console.log('types: the samples compile');
}

// The scripts of examples/ that the samples' program leaves out.
function uncheckedExamples() {
  const scripts = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const where = path.join(folder, entry.name);
      if (entry.isDirectory())
        walk(where);
      else if (/\.(js|ts)$/.test(entry.name))
        scripts.push(fs.realpathSync(where));
    }
  };
  walk(path.join(__dirname, '..', '..', 'examples'));
  const listing = compile(path.join(__dirname, 'tsconfig.json'), ['--listFilesOnly']);
  const listed = new Set(listing.output.split('\n').map((line) => line.trim())
                                      .filter(Boolean).map((file) => path.resolve(file)));
  return scripts.filter((script) => !listed.has(script));
}

const unchecked = uncheckedExamples();
if (unchecked.length > 0) {
  console.error('types: these scripts of examples/ are not checked by the compiler:');
  console.error(unchecked.join('\n'));
  failed = true;
} else {
  console.log('types: every script of examples/ is checked');
}

const refused = compile(path.join(__dirname, 'fail', 'tsconfig.json'));
const errorLines = refused.output.split('\n').filter((line) => /error TS\d+/.test(line));
const expected = /wrong_argument_type\.ts\(7,\d+\): error TS2345: Argument of type 'number' is not assignable to parameter of type 'string'/;
if (refused.status === 0) {
  console.error('types: fail/wrong_argument_type.ts compiled, but its argument is of the wrong type');
  failed = true;
} else if (errorLines.length !== 1 || !expected.test(errorLines[0])) {
  console.error('types: fail/wrong_argument_type.ts was refused, but not for its wrong argument alone:');
  console.error(refused.output);
  failed = true;
} else {
  console.log('types: the wrong argument is refused');
}

process.exit(failed ? 1 : 0);
