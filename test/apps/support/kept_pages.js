'use strict';
// A page made without a window is collected like any other object once
// nothing holds it (its own listeners do not): tests keep the pages they
// wait on until the run ends.
const { WebContents } = require('vornelle');

const heldPages = new Set();

function keptPage(options) {
  const page = new WebContents(options);
  heldPages.add(page);
  return page;
}

module.exports = { keptPage };
