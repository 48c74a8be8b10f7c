// Must not compile: a page URL given as a number. The type check expects the
// compiler to refuse this file with exactly this one error, so the
// declarations are known to check arguments at all.
import { BrowsingWindow } from 'vornelle';

const win = new BrowsingWindow({ width: 800, height: 600 });
win.contents?.loadUrl(42, {});
