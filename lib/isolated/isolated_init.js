// Runs in the main world of a context-isolated page that may use guest
// views, as a function of (isolatedApi): the functions the guest-view
// element's definition needs from the runtime (allowEmbedderElementDefinition,
// markGuestViewElement). The element itself is defined with the page-side
// objects; until then nothing more is kept.
'use strict';

Object.freeze(isolatedApi);
