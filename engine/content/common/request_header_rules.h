// Which request headers and methods pages may use, and which need the
// server's consent before they go to another origin. Both the renderer (to
// drop and preflight) and the main process (to refuse) ask these.
//
// Threading: any thread.
#ifndef ENGINE_CONTENT_COMMON_REQUEST_HEADER_RULES_H_
#define ENGINE_CONTENT_COMMON_REQUEST_HEADER_RULES_H_

#include <string_view>

namespace engine {

// Names a page may not set (ASCII case-insensitive): those the network
// layer owns (Host, Cookie, Content-Length, ...), the CORS request headers,
// and every Proxy- and Sec- name.
bool IsForbiddenRequestHeaderName(std::string_view name);

// CONNECT, TRACE and TRACK, in any case.
bool IsForbiddenRequestMethod(std::string_view method);

// A header that goes to another origin without a preflight: Accept,
// Accept-Language and Content-Language (up to 128 bytes), and a
// Content-Type of a form or plain text.
bool IsCorsSafelistedRequestHeader(std::string_view name,
                                   std::string_view value);

// GET, HEAD and POST (as sent, case-sensitive).
bool IsCorsSafelistedMethod(std::string_view method);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_REQUEST_HEADER_RULES_H_
