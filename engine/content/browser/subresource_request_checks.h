// The main process's checks of a script request (fetch, XHR) a renderer sends
// on its SubresourceLoaderChannel, and the network request made from it. Pages
// are untrusted: a method or header they may not set, a malformed line or an
// oversized body refuses the whole request, and nothing of it reaches the
// network.
//
// Threading: any thread.
#ifndef ENGINE_CONTENT_BROWSER_SUBRESOURCE_REQUEST_CHECKS_H_
#define ENGINE_CONTENT_BROWSER_SUBRESOURCE_REQUEST_CHECKS_H_

#include <cstddef>

#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/net/url_request_records.h"

namespace engine {

// Largest request body a page may send in one request.
inline constexpr size_t kMaxSubresourceRequestBodyBytes = 256u << 20;

// 0 when `request` may go out; otherwise the net error it fails with.
// Requests of destinations other than fetch and XHR carry no method, headers,
// body or preflight of their own. A preflight is only for a cors-mode request
// to another origin (`cross_origin`).
int CheckSubresourceRequest(const SubresourceRequestRecord& request,
                            bool cross_origin);

// Puts the checked request's method, headers and body into `record`; for a
// preflight, the OPTIONS request asking for them instead (naming the
// headers that are not safelisted).
void ApplyScriptRequest(const SubresourceRequestRecord& request,
                        ResourceRequestRecord* record);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SUBRESOURCE_REQUEST_CHECKS_H_
