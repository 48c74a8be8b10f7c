// Starts the main process's Node environment, as a function of
// (process, require): loads the application's entry script and reports that
// the application's code has loaded, which ends the main process's wait for
// it.
'use strict';

const loadEntry = process._vornelleLoadEntry;
const entry = process._vornelleEntryArgument();
delete process._vornelleLoadEntry;
delete process._vornelleEntryArgument;

try {
  if (entry !== undefined) loadEntry(entry);
} finally {
  // Even when the entry script throws: the wait must end, and the error
  // reaches the log through the caller.
  if (typeof process.appCodeLoaded === 'function') process.appCodeLoaded();
}
