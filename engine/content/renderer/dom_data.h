// The window's data members: URL (parts, setters, searchParams, and
// createObjectURL/revokeObjectURL over dom_blob_url_store.h),
// URLSearchParams, TextEncoder and TextDecoder, atob/btoa,
// crypto.getRandomValues/randomUUID and the DOMException class the document
// model's errors are instances of.
//
// Script objects keep their state in private properties (a URL its text, a
// URLSearchParams its pairs and the URL it belongs to), so nothing native
// outlives them. Templates are made once per isolate.
//
// Threading: the thread of the context's isolate (the renderer main
// thread, or a dedicated worker's).
#ifndef ENGINE_CONTENT_RENDERER_DOM_DATA_H_
#define ENGINE_CONTENT_RENDERER_DOM_DATA_H_

#include <string_view>

#include "v8.h"

namespace engine {

// Adds the constructors and functions to a window's global template.
void AddDomDataMembers(v8::Isolate* isolate,
                       v8::Local<v8::ObjectTemplate> global);

// Once per context made from such a template: DOMException.prototype gets
// Error.prototype as its prototype.
void PrepareDomDataContext(v8::Local<v8::Context> context);

// A DOMException of `context` with the name and message; empty when making
// it threw.
v8::MaybeLocal<v8::Object> NewDomException(v8::Local<v8::Context> context,
                                           std::string_view name,
                                           std::string_view message);

// The legacy code of a DOMException name (0 for names without one).
int DomExceptionLegacyCode(std::string_view name);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_DATA_H_
