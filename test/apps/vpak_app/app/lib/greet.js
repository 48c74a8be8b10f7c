'use strict';
module.exports = (name, version) => `${name} ${version} runs from its archive`;
