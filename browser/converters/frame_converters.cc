// Web contents, frame and frame holder converters.
#include "browser/converters/frame_converters.h"

#include <string>

#include "browser/converters/web_contents_script_bridge.h"
#include "common/process_warning.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/saturated_number_cast.h"
#include "engine/content/browser/render_frame_host.h"

namespace vornelle {

namespace {

// Turns web contents and frame hosts into script values and back through the installed bridge, and
// carries frames across time in holders that keep two ids instead of a pointer.
// DictionarySetLazyGetter makes such a holder at once and gives it to V8 as the data of
// ResolveLazyFrame, which on the first read looks the ids up and asks the bridge for a wrapper.
// The two wrapper converters return an empty handle when a non-null object gets no wrapper, and
// the converters from script write |out| only on success. The asserts pin the warning texts'
// lengths, less one for the terminating null.
static_assert(sizeof(kFrameGoneWarning) - 1 == 108);
static_assert(sizeof(kFrameGoneWarningType) - 1 == 8);

// FrameHostToFrameHolder writes by these indices and FrameHolderToFrameHost reads by them, so both
// must agree; the count must stay above the highest index.
constexpr int kFrameHolderProcessIdField = 0;
constexpr int kFrameHolderRoutingIdField = 1;
constexpr int kFrameHolderFieldCount = 2;

// The key of the frame holder template in the kit's per-isolate cache.
constexpr char kFrameHolderTemplateKey = 0;

// Made once per isolate and kept for its life. Its HasInstance() is how
// holders are told from other objects with two internal fields (the kit's
// wrappers hold pointers there, not numbers). Empty without the kit's data.
v8::Local<v8::FunctionTemplate> GetFrameHolderTemplate(v8::Isolate* isolate) {
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  if (!data)
    return {};
  // The cache is keyed by the address of the constant, so its value plays no part.
  v8::Local<v8::FunctionTemplate> holder_template =
      data->GetFunctionTemplate(&kFrameHolderTemplateKey);
  if (holder_template.IsEmpty()) {
    holder_template = v8::FunctionTemplate::New(isolate);
    // The field count has to be set before the first instance is made, since instances get their
    // internal fields at creation.
    holder_template->InstanceTemplate()->SetInternalFieldCount(
        kFrameHolderFieldCount);
    data->SetFunctionTemplate(&kFrameHolderTemplateKey, holder_template);
  }
  return holder_template;
}

// V8 calls this on the first read of the property, with the holder (or null) as info.Data(). Null
// data fails the conversion without a warning, while a holder whose frame has gone converts to a
// null host after the warning; both read as null.
void ResolveLazyFrame(v8::Local<v8::Name> name,
                      const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> frame = v8::Null(isolate);
  engine::RenderFrameHost* frame_host = nullptr;
  if (FrameHolderToFrameHost(isolate, info.Data(), &frame_host) && frame_host) {
    v8::Local<v8::Value> wrapper = FrameHostToScriptValue(isolate, frame_host);
    // A live frame can still be refused a wrapper; the null set above then stands, so script does
    // not get an empty handle.
    if (!wrapper.IsEmpty())
      frame = wrapper;
  }
  info.GetReturnValue().Set(frame);
}

}  // namespace

v8::Local<v8::Value> WebContentsToScriptValue(
    v8::Isolate* isolate,
    engine::WebContents* web_contents) {
  if (!web_contents)
    return v8::Null(isolate);
  WebContentsScriptBridge* bridge = GetWebContentsScriptBridge();
  v8::Local<v8::Object> wrapper;
  if (!bridge || !bridge->GetOrCreateWebContentsWrapper(isolate, web_contents)
                      .ToLocal(&wrapper)) {
    return {};
  }
  return wrapper;
}

bool ScriptValueToWebContents(v8::Isolate* isolate,
                              v8::Local<v8::Value> value,
                              engine::WebContents** out) {
  WebContentsScriptBridge* bridge = GetWebContentsScriptBridge();
  // The bridge writes to a local, so whatever it does before failing cannot reach |out|.
  engine::WebContents* web_contents = nullptr;
  if (!bridge || !bridge->UnwrapWebContents(isolate, value, &web_contents))
    return false;
  *out = web_contents;
  return true;
}

v8::Local<v8::Value> FrameHostToScriptValue(
    v8::Isolate* isolate,
    engine::RenderFrameHost* frame_host) {
  if (!frame_host)
    return v8::Null(isolate);
  WebContentsScriptBridge* bridge = GetWebContentsScriptBridge();
  v8::Local<v8::Object> wrapper;
  if (!bridge ||
      !bridge->GetOrCreateFrameWrapper(isolate, frame_host).ToLocal(&wrapper)) {
    return {};
  }
  return wrapper;
}

bool ScriptValueToFrameHost(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            engine::RenderFrameHost** out) {
  WebContentsScriptBridge* bridge = GetWebContentsScriptBridge();
  engine::RenderFrameHost* frame_host = nullptr;
  if (!bridge || !bridge->UnwrapFrame(isolate, value, &frame_host))
    return false;
  *out = frame_host;
  return true;
}

// Stores ids such as 4 and 7 rather than the pointer, so the holder may outlive the frame. A
// missing template or a failed instantiation also gives null, which later resolves like no frame
// at all.
v8::Local<v8::Value> FrameHostToFrameHolder(
    v8::Isolate* isolate,
    engine::RenderFrameHost* frame_host) {
  v8::Local<v8::FunctionTemplate> holder_template =
      GetFrameHolderTemplate(isolate);
  v8::Local<v8::Object> holder;
  if (!frame_host || holder_template.IsEmpty() ||
      !holder_template->InstanceTemplate()
           ->NewInstance(isolate->GetCurrentContext())
           .ToLocal(&holder)) {
    return v8::Null(isolate);
  }
  holder->SetInternalField(
      kFrameHolderProcessIdField,
      v8::Integer::New(isolate, frame_host->GetProcessId()));
  holder->SetInternalField(
      kFrameHolderRoutingIdField,
      v8::Integer::New(isolate, frame_host->GetRoutingId()));
  return holder;
}

bool FrameHolderToFrameHost(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            engine::RenderFrameHost** out) {
  if (!value->IsObject())
    return false;
  v8::Local<v8::Object> holder = value.As<v8::Object>();
  v8::Local<v8::FunctionTemplate> holder_template =
      GetFrameHolderTemplate(isolate);
  // The template test tells holders from look-alikes, and the count test keeps both indices in
  // range; both must come before the fields are read.
  if (holder_template.IsEmpty() || !holder_template->HasInstance(holder) ||
      holder->InternalFieldCount() != kFrameHolderFieldCount) {
    return false;
  }
  v8::Local<v8::Value> process_id =
      holder->GetInternalField(kFrameHolderProcessIdField);
  v8::Local<v8::Value> routing_id =
      holder->GetInternalField(kFrameHolderRoutingIdField);
  if (!process_id->IsNumber() || !routing_id->IsNumber())
    return false;
  // The fields were written from 32-bit ids, which a double holds exactly, so 4 and 7 come back
  // unchanged.
  engine::RenderFrameHost* frame_host = engine::FindFrameHostByRoutingId(
      engine::SaturatedNumberCast<int32_t>(
          process_id.As<v8::Number>()->Value()),
      engine::SaturatedNumberCast<int32_t>(
          routing_id.As<v8::Number>()->Value()));
  // A frame that has gone is still a successful conversion: |out| becomes null and the warning is
  // emitted on each such call.
  if (!frame_host)
    EmitProcessWarning(isolate, kFrameGoneWarning, kFrameGoneWarningType);
  *out = frame_host;
  return true;
}

v8::Local<v8::Value> Int32IdToScriptValue(v8::Isolate* isolate, int32_t id) {
  return v8::Integer::New(isolate, id);
}

bool DictionarySetLazyGetter(v8::Isolate* isolate,
                             v8::Local<v8::Object> object,
                             std::string_view key,
                             engine::RenderFrameHost* frame_host,
                             v8::PropertyAttribute attributes) {
  v8::Local<v8::Value> name;
  if (!engine::BindingConverter<std::string>::ToScript(isolate, key)
           .ToLocal(&name)) {
    return false;
  }
  // The holder is made now, so the ids are fixed at definition and only the lookup waits for the
  // read. V8 then replaces the getter with the value it returned, which is why the lookup and its
  // warning happen once. An empty result counts as not defined.
  return object
      ->SetLazyDataProperty(
          isolate->GetCurrentContext(), name.As<v8::Name>(), ResolveLazyFrame,
          FrameHostToFrameHolder(isolate, frame_host), attributes)
      .FromMaybe(false);
}

}  // namespace vornelle
