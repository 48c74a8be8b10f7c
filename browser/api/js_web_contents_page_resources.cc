// Script web contents: the page's icons and theme colour as events on the
// wrapper ("page-favicon-updated", "did-change-theme-color").
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/api/page_event_emission.h"
#include "common/api/color_string.h"
#include "common/call_script_method.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace ev = web_contents_events;

namespace {

// Emits `name` on `wrapper` with one argument, made in the wrapper's
// creation context `context` (entered here).
template <typename MakeArgument>
void EmitOneValueEvent(v8::Isolate* isolate,
                       v8::Local<v8::Context> context,
                       v8::Local<v8::Object> wrapper,
                       std::string_view name,
                       MakeArgument make_argument) {
  std::optional<v8::Context::Scope> context_scope;
  // The scope object sits outside the condition so that a context entered here stays entered to
  // the end of the function, through the making of the argument and the emission. When the context
  // is already current, it is not entered again.
  if (isolate->GetCurrentContext() != context)
    context_scope.emplace(context);
  v8::Local<v8::Value> values[2];
  v8::Local<v8::String> script_name;
  if (!EventNameToScript(isolate, name).ToLocal(&script_name))
    return;
  values[0] = script_name;
  // An empty result from the maker drops the whole event, so listeners are not called with a
  // missing argument.
  if (!make_argument(isolate).ToLocal(&values[1]))
    return;
  EmitPageEventThroughScript(isolate, context, wrapper, {values, 2});
}

}  // namespace

void JsWebContents::DidUpdateFaviconCandidates(
    const std::vector<engine::FaviconCandidate>& candidates) {
  // The page's icons proper (touch icons are not shown beside a page), each
  // URL once, in sorted order.
  std::vector<std::string> urls;
  for (const engine::FaviconCandidate& candidate : candidates) {
    if (candidate.icon_type == engine::FaviconIconType::kFavicon)
      urls.push_back(candidate.url);
  }
  // std::unique drops only neighbouring repeats, so the sort has to come first: b, a, b sorts to
  // b's side by side as a, b, b and is cut to a, b. An empty list is still emitted.
  std::sort(urls.begin(), urls.end());
  urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // The maker may capture urls by reference because EmitOneValueEvent runs it before returning.
  EmitOneValueEvent(isolate_, context, wrapper, ev::kPageFaviconUpdated,
                    [&](v8::Isolate* isolate) {
                      return engine::ConvertToScript(isolate, urls);
                    });
}

void JsWebContents::DidChangeThemeColor(std::optional<uint32_t> color) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  EmitOneValueEvent(isolate_, context, wrapper, ev::kDidChangeThemeColor,
                    [&](v8::Isolate* isolate) -> v8::MaybeLocal<v8::Value> {
                      // A page without a theme colour still emits the event, with null as its
                      // argument.
                      if (!color)
                        return v8::Null(isolate);
                      // A failed string becomes an empty handle here, which EmitOneValueEvent
                      // takes as the sign to emit nothing.
                      return engine::StringToScript(isolate,
                                                    ColorToRgbHexString(*color))
                          .FromMaybe(v8::Local<v8::String>());
                    });
}

}  // namespace vornelle
