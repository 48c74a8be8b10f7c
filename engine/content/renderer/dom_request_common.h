// What fetch, Request and XMLHttpRequest build their loads from alike: the
// window's fetch environment, the request URL resolved against it, the
// method as sent, the origin checks and the response bytes as script sees
// them.
//
// Threading: the thread of the context's isolate (the renderer main
// thread, or a dedicated worker's).
#ifndef ENGINE_CONTENT_RENDERER_DOM_REQUEST_COMMON_H_
#define ENGINE_CONTENT_RENDERER_DOM_REQUEST_COMMON_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/content/renderer/dom_fetch.h"
#include "v8.h"

namespace engine {

// The fetch environment of the window `context` runs in; the default (no
// loader, an opaque origin) when it has no window.
DomFetchEnvironment FetchEnvironmentOf(v8::Local<v8::Context> context);

// `input` resolved against the environment's base URL; invalid when it
// does not parse.
CanonicalUrl ResolveRequestUrl(const DomFetchEnvironment& environment,
                               std::string_view input);

// The method as sent: the well-known ones in upper case, others as given.
std::string NormalizeRequestMethod(std::string method);

bool IsRequestMode(std::string_view mode);
bool IsRequestCredentials(std::string_view credentials);
SubresourceCredentials RequestCredentialsRecord(std::string_view credentials);

// Whether a load of `url` leaves the document's origin (data: and blob: URLs
// never do; every other load from an opaque origin does).
bool IsCrossOriginRequest(const DomFetchEnvironment& environment,
                          const CanonicalUrl& url);

// The document's side of a load's CORS check.
void SetRequestDocument(const DomFetchEnvironment& environment,
                        DomFetchLoads::Request* request);

// The values of the lower-case `name` in `headers` joined by ", "; false
// when it has none.
bool CombinedHeaderValue(const std::vector<SubresourceHeaderRecord>& headers,
                         std::string_view name,
                         std::string* value);

v8::Local<v8::ArrayBuffer> BytesToArrayBuffer(v8::Isolate* isolate,
                                              std::string_view bytes);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_REQUEST_COMMON_H_
