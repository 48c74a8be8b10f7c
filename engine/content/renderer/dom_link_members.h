// The hyperlink members of <a> and <area>: their reflected attributes
// (target, download, referrerPolicy; hreflang on <a>), relList, and the parts
// of the URL their href names (protocol, username, password, host, hostname,
// port, pathname, search, hash, origin). The URL is the href resolved against
// the document's base URL, read anew on every access; without one (no href,
// or one that does not parse) the parts read as "" (protocol as ":") and their
// setters do nothing. A setter changes that part and writes the whole URL
// back as the href. Like the other element members they live on the one
// element interface and read as undefined on other elements. Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_LINK_MEMBERS_H_
#define ENGINE_CONTENT_RENDERER_DOM_LINK_MEMBERS_H_

#include "v8.h"

namespace engine {

void AddLinkMembers(v8::Isolate* isolate,
                    v8::Local<v8::FunctionTemplate> element);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_LINK_MEMBERS_H_
