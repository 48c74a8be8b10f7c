// Checks applications' uses of require('vornelle') against
// types/vornelle.d.ts with the TypeScript compiler, run by ctest:
//   node check.js NODE_MODULES_FOLDER
// 1. The samples of this folder (and the examples) compile under --strict;
//    wrong_uses.ts's refused lines must each be refused.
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

function compile(project) {
  const run = spawnSync(process.execPath, [tsc, '--pretty', 'false', '-p', project],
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
