// URLs between script and the engine's records: script strings to
// engine::CanonicalUrl (any string converts; validity is the URL's own
// business) and URLs to their canonical text. Used on the isolate's thread
// inside a handle scope; nothing here throws.
#ifndef VORNELLE_COMMON_CONVERTERS_URL_CONVERTER_H_
#define VORNELLE_COMMON_CONVERTERS_URL_CONVERTER_H_

#include <string>

#include "engine/binding/binding_converter.h"
#include "engine/content/common/canonical_url.h"
#include "v8.h"

namespace engine {

template <>
struct BindingConverter<CanonicalUrl> {
  // Only strings convert.
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         CanonicalUrl* out) {
    std::string text;
    if (!value->IsString() ||
        !BindingConverter<std::string>::FromScript(isolate, value, &text)) {
      return false;
    }
    *out = CanonicalUrl(text);
    return true;
  }
  // The URL's text (the given text of an invalid URL, "" for an empty one).
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            const CanonicalUrl& url) {
    return BindingConverter<std::string>::ToScript(isolate, url.spec());
  }
};

}  // namespace engine

#endif  // VORNELLE_COMMON_CONVERTERS_URL_CONVERTER_H_
