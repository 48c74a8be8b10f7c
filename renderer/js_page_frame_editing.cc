// The renderer's frame object: the members that read the page's preferences
// and edit the page without running script (text typed into the focused
// field, style sheets added to and taken from the document).
#include <optional>
#include <string>
#include <string_view>

#include "common/web_preferences_record.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/memory_resource_cache.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_document.h"
#include "renderer/js_page_frame.h"
#include "renderer/renderer_web_preferences.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// The page's own preferences of `frame` (the defaults when the page came
// without them).
PagePreferencesRecord PageRecordOf(engine::RendererFrame* frame) {
  std::optional<PagePreferencesRecord> record =
      DecodePagePreferences(frame->web_preferences().embedder_preferences);
  return record ? *record : PagePreferencesRecord();
}

// The value of `key`, or nullopt for a key that names no preference.
std::optional<bool> PagePreference(engine::RendererFrame* frame,
                                   std::string_view key) {
  if (key == "isWebView") {
    // A window another page opened is never the web view itself.
    return !frame->has_opener() && PageRecordOf(frame).mode_word_match;
  }
  if (key == "hiddenPage")
    return PageRecordOf(frame).hidden_page;
  if (key == "extraPageFlag")
    return PageRecordOf(frame).page_flag_true;
  if (key == "guestViewTag")
    return RendererWebPreferences::Get().guest_view_tag;
  return std::nullopt;
}

void ReadPagePreference(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "readPagePreference needs a key string.");
    return;
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "readPagePreference");
  if (!frame)
    return;
  std::optional<bool> value = PagePreference(frame, ToUtf8(isolate, info[0]));
  if (value)
    info.GetReturnValue().Set(*value);
  else
    info.GetReturnValue().SetNull();
}

void TypeText(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "typeText needs a string.");
    return;
  }
  engine::RendererFrame* frame = self->RequireLiveFrame(isolate, "typeText");
  if (!frame)
    return;
  std::u16string text = engine::UTF8ToUTF16(ToUtf8(isolate, info[0]));
  // The page's widget belongs to its top frame in this renderer; without a
  // widget (or a focused field) the text goes nowhere.
  engine::RendererFrame* root = frame->top_frame() ? frame->top_frame() : frame;
  root->CommitTypedText(text);
}

// The cascade origin an options value asks for: "user", or the author's.
engine::WebStyleOrigin StyleOrigin(v8::Isolate* isolate,
                                   v8::Local<v8::Value> options) {
  if (!options->IsObject())
    return engine::WebStyleOrigin::kAuthor;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> origin;
  if (!options.As<v8::Object>()
           ->Get(context, ScriptString(isolate, "cssOrigin"))
           .ToLocal(&origin) ||
      !origin->IsString()) {
    return engine::WebStyleOrigin::kAuthor;
  }
  return ToUtf8(isolate, origin) == "user" ? engine::WebStyleOrigin::kUser
                                           : engine::WebStyleOrigin::kAuthor;
}

void InjectStyleText(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "injectStyleText needs the style text.");
    return;
  }
  std::string text = ToUtf8(isolate, info[0]);
  engine::WebStyleOrigin origin = engine::WebStyleOrigin::kAuthor;
  if (info.Length() > 1) {
    v8::TryCatch getter_error(isolate);
    origin = StyleOrigin(isolate, info[1]);
    if (getter_error.HasCaught()) {
      getter_error.ReThrow();  // a throwing cssOrigin getter is the caller's
      return;
    }
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "injectStyleText");
  if (!frame) {
    info.GetReturnValue().SetEmptyString();
    return;
  }
  info.GetReturnValue().Set(ScriptString(
      isolate, frame->GetDocument().InsertStyleSheet(text, origin)));
}

void RetractStyleText(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "retractStyleText needs a key string.");
    return;
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "retractStyleText");
  if (!frame)
    return;
  // Always through the author origin: a user sheet stays.
  frame->GetDocument().RemoveInsertedStyleSheet(
      ToUtf8(isolate, info[0]), engine::WebStyleOrigin::kAuthor);
}

// The cache's usage as a script object: one member per resource kind, each
// { count, size, decodedSize }.
v8::Local<v8::Object> CacheUsageToScriptValue(
    v8::Isolate* isolate,
    const engine::MemoryCacheUsage& usage) {
  using Kind = engine::CachedResourceKind;
  const struct {
    const char* name;
    Kind kind;
  } kKinds[] = {
      {"images", Kind::kImage},   {"cssStyleSheets", Kind::kCssStyleSheet},
      {"scripts", Kind::kScript}, {"xslStyleSheets", Kind::kXslStyleSheet},
      {"fonts", Kind::kFont},     {"other", Kind::kOther},
  };
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  for (const auto& entry : kKinds) {
    const engine::CachedResourceUsage& numbers = usage.of(entry.kind);
    v8::Local<v8::Object> kind = v8::Object::New(isolate);
    const struct {
      const char* name;
      uint64_t value;
    } kNumbers[] = {{"count", numbers.count},
                    {"size", numbers.size},
                    {"decodedSize", numbers.decoded_size}};
    for (const auto& number : kNumbers) {
      kind->CreateDataProperty(
              context, ScriptString(isolate, number.name),
              v8::Number::New(isolate, static_cast<double>(number.value)))
          .Check();
    }
    result->CreateDataProperty(context, ScriptString(isolate, entry.name), kind)
        .Check();
  }
  return result;
}

// No frame needed: the cache is the process's.
void MemoryCacheStats(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!JsPageFrame::FromReceiver(isolate, info.This()))
    return;
  info.GetReturnValue().Set(CacheUsageToScriptValue(
      isolate, engine::MemoryResourceCache::Get().GetUsage()));
}

void PurgeMemoryCache(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!JsPageFrame::FromReceiver(isolate, info.This()))
    return;
  engine::MemoryResourceCache::Get().EvictAll();
  isolate->MemoryPressureNotification(v8::MemoryPressureLevel::kCritical);
}

}  // namespace

void InstallPageFrameEditingMembers(v8::Isolate* isolate,
                                    v8::Local<v8::ObjectTemplate> prototype) {
  const struct {
    const char* name;
    v8::FunctionCallback callback;
  } kMembers[] = {
      {"readPagePreference", &ReadPagePreference},
      {"typeText", &TypeText},
      {"injectStyleText", &InjectStyleText},
      {"retractStyleText", &RetractStyleText},
      {"memoryCacheStats", &MemoryCacheStats},
      {"purgeMemoryCache", &PurgeMemoryCache},
  };
  for (const auto& member : kMembers) {
    prototype->Set(ScriptString(isolate, member.name),
                   v8::FunctionTemplate::New(isolate, member.callback));
  }
}

}  // namespace vornelle
