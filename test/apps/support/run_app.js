// What the app tests share: running the executable as the main process with
// its application data under a fresh temporary directory, and describing a
// run for assertion messages.
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Runs `program ...args` as the main process (not as Node), its data
// directory removed after the test `t`. `extraEnv` adds to (or, with
// undefined values, removes from) the environment. The spawnSync result, with
// the data directory as `dataRoot`.
function runApp(program, args, t, extraEnv = {}) {
  const dataRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-app-'));
  t.after(() => fs.rmSync(dataRoot, { recursive: true, force: true }));
  const env = { ...process.env, XDG_CONFIG_HOME: dataRoot };
  for (const [name, value] of Object.entries(extraEnv)) {
    if (value === undefined)
      delete env[name];
    else
      env[name] = value;
  }
  delete env.VORNELLE_RUN_AS_NODE;
  const result = spawnSync(program, args, {
    env,
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.strictEqual(result.error, undefined, String(result.error));
  return { ...result, dataRoot };
}

function describe(result) {
  return `status ${result.status}, signal ${result.signal}\n` +
         `stdout: ${result.stdout}\nstderr: ${result.stderr}`;
}

module.exports = { runApp, describe };
