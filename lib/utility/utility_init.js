// Starts a utility process's Node environment, as a function of
// (process, require): loads the entry script the process was started with.
'use strict';

const loadEntry = process._vornelleLoadEntry;
const entry = process._vornelleEntryArgument();
delete process._vornelleLoadEntry;
delete process._vornelleEntryArgument;

if (entry !== undefined) loadEntry(entry);
