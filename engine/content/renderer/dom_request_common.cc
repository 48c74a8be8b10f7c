// Request building shared by fetch and XMLHttpRequest.
#include "engine/content/renderer/dom_request_common.h"

#include <cstring>

#include "engine/base/string_util.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {

// Turns a request's URL, method and credentials and the window's fetch environment into the values
// a load is built from, and response headers and bytes into what script reads. The functions keep
// no state: the environment that FetchEnvironmentOf returns is the input to URL resolution, the
// cross-origin test and SetRequestDocument. Mode and credentials strings match only in their exact
// lower-case spelling.
DomFetchEnvironment FetchEnvironmentOf(v8::Local<v8::Context> context) {
  DomScriptContext* dom = DomScriptContext::From(context);
  if (!dom || !dom->window_client())
    return DomFetchEnvironment();
  return dom->window_client()->GetFetchEnvironment();
}

CanonicalUrl ResolveRequestUrl(const DomFetchEnvironment& environment,
                               std::string_view input) {
  CanonicalUrl base(environment.base_url);
  // Without a valid base the input must be absolute, since it is then parsed alone.
  return base.is_valid() ? base.Resolve(input) : CanonicalUrl(input);
}

std::string NormalizeRequestMethod(std::string method) {
  const std::string upper = ToUpperASCII(method);
  // "post" matches and becomes "POST", while "patch" is not in the list and stays "patch".
  for (const char* known :
       {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"}) {
    if (upper == known)
      return upper;
  }
  return method;
}

bool IsRequestMode(std::string_view mode) {
  return mode == "cors" || mode == "no-cors" || mode == "same-origin";
}

bool IsRequestCredentials(std::string_view credentials) {
  return credentials == "omit" || credentials == "same-origin" ||
         credentials == "include";
}

SubresourceCredentials RequestCredentialsRecord(std::string_view credentials) {
  // Every string but "include" and "omit" ends as kSameOrigin, so an invalid one has to be caught
  // with IsRequestCredentials before this call.
  return credentials == "include" ? SubresourceCredentials::kInclude
         : credentials == "omit"  ? SubresourceCredentials::kOmit
                                  : SubresourceCredentials::kSameOrigin;
}

bool IsCrossOriginRequest(const DomFetchEnvironment& environment,
                          const CanonicalUrl& url) {
  // Object URLs are read only by their own origin (the store checks it).
  if (url.SchemeIs("data") || url.SchemeIs("blob"))
    return false;
  // "null" is how an opaque origin is written. Testing it first makes a load of the document's own
  // URL cross-origin too, which comparing the two URLs would miss.
  return environment.document_origin == "null" ||
         !UrlOrigin::Create(url).IsSameOriginWith(
             UrlOrigin::Create(CanonicalUrl(environment.document_url)));
}

void SetRequestDocument(const DomFetchEnvironment& environment,
                        DomFetchLoads::Request* request) {
  request->document_origin = environment.document_origin;
  request->document_url = environment.document_url;
  request->check_cors = environment.web_security_enabled;
}

bool CombinedHeaderValue(const std::vector<SubresourceHeaderRecord>& headers,
                         std::string_view name,
                         std::string* value) {
  bool found = false;
  for (const SubresourceHeaderRecord& header : headers) {
    if (header.name != name)
      continue;
    // Testing `found` rather than an empty `*value` keeps the separator after an empty first
    // value: "" and "b" give ", b". The result is appended, so `*value` should start empty.
    if (found)
      *value += ", ";
    *value += header.value;
    found = true;
  }
  return found;
}

v8::Local<v8::ArrayBuffer> BytesToArrayBuffer(v8::Isolate* isolate,
                                              std::string_view bytes) {
  v8::Local<v8::ArrayBuffer> buffer =
      v8::ArrayBuffer::New(isolate, bytes.size());
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty())
    std::memcpy(buffer->GetBackingStore()->Data(), bytes.data(), bytes.size());
  return buffer;
}

}  // namespace engine
