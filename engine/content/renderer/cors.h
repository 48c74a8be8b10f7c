// The renderer's check of a cors-mode response: whether the server let the
// document's origin read it. Same-origin responses always pass; another
// origin's pass when Access-Control-Allow-Origin names the document's origin
// (or is "*" for a request without credentials) and, when credentials went
// with the request, Access-Control-Allow-Credentials is "true".
//
// Scripts are fetched with GET and no author headers, which need no
// preflight; fetch and XMLHttpRequest send theirs first (dom_fetch.h) and
// check the preflight's answer with this too.
//
// Threading: any thread.
#ifndef ENGINE_CONTENT_RENDERER_CORS_H_
#define ENGINE_CONTENT_RENDERER_CORS_H_

#include <string>
#include <string_view>

namespace engine {

struct CorsResponseHeaders {
  std::string_view allow_origin;
  std::string_view allow_credentials;
};

// "" when the response of `response_url` may reach the script of the
// document at `document_url` whose origin is `document_origin` (serialised,
// "null" when opaque); otherwise the console's text for the refusal, which
// names CORS. data: responses are the document's own, and file: ones pass
// for file: documents (what those read is limited by the process's file
// grants, and files send no Access-Control headers).
std::string CheckCorsAccess(std::string_view document_url,
                            std::string_view document_origin,
                            std::string_view response_url,
                            bool credentials_included,
                            const CorsResponseHeaders& headers);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_CORS_H_
