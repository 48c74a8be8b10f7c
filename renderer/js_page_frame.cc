// The renderer's frame object: its class, relations and module.
#include "renderer/js_page_frame.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_document.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// Internal field 0 of a wrapper holds this tag, field 1 the object.
constexpr int kTagField = 0;
constexpr int kObjectField = 1;
// Only the address of this variable matters. FromScript compares the pointer in field 0 with it,
// so an object of another class that also has two internal fields is not mistaken for a frame
// object.
int g_page_frame_tag;
// Counts script objects, not engine frames: two lookups of one frame add 2, and each stays counted
// until its wrapper is collected.
int g_live_frames = 0;
// Null until SetCrossContextValueCarrier runs, so whoever reads it through the getter can get
// null.
CrossContextValueCarrier g_carrier = nullptr;

// Turns a missing frame into script null. Passing null straight to Create would instead give
// script an object whose frame-bound members throw.
v8::Local<v8::Value> FrameOrNull(v8::Isolate* isolate,
                                 engine::RendererFrame* frame) {
  if (!frame)
    return v8::Null(isolate);
  return JsPageFrame::Create(isolate, frame);
}

// Answers by the context the object was created in, not the calling one: an object made in a child
// frame gives the child's routing id even when a parent's script asks. The receiver is not
// checked, so the function also works detached from a frame object.
void FrameIdForObject(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !info[0]->IsObject()) {
    ThrowTypeError(isolate, "frameIdForObject needs an object.");
    return;
  }
  v8::Local<v8::Context> context;
  engine::RendererFrame* frame = nullptr;
  if (info[0].As<v8::Object>()->GetCreationContext().ToLocal(&context))
    frame = engine::RendererFrame::FromContext(context);
  // -1 stands both for an object without a creation context and for a context that belongs to no
  // frame.
  info.GetReturnValue().Set(frame ? frame->routing_id() : -1);
}

void AssignFrameName(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  // The argument is checked before the frame, so a wrong argument gives the TypeError even when
  // the frame has gone.
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "assignFrameName needs a string.");
    return;
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "assignFrameName");
  if (!frame)
    return;
  v8::String::Utf8Value name(isolate, info[0]);
  // The length is passed along so that a name with an embedded NUL is not cut at it.
  frame->SetWindowName(std::string(*name, static_cast<size_t>(name.length())));
}

void FrameByRoutingId(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Only the receiver's class matters here; its own frame may have gone, as the lookup goes
  // through the render thread and not through that frame.
  if (!JsPageFrame::FromReceiver(isolate, info.This()))
    return;
  // IsInt32 turns away fractions such as 1.5 and numbers beyond 32 bits, which makes the
  // As<v8::Int32> cast below valid.
  if (info.Length() < 1 || !info[0]->IsInt32()) {
    ThrowTypeError(isolate, "frameByRoutingId needs an integer.");
    return;
  }
  engine::RenderThread* thread = engine::RenderThread::Get();
  info.GetReturnValue().Set(FrameOrNull(
      isolate,
      thread ? thread->FrameFromRoutingId(info[0].As<v8::Int32>()->Value())
             : nullptr));
}

void FrameOfElement(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, "frameOfElement needs a selector string.");
    return;
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "frameOfElement");
  if (!frame) {
    info.GetReturnValue().SetNull();
    return;
  }
  v8::String::Utf8Value selector(isolate, info[0]);
  engine::WebElement element = frame->GetDocument().QuerySelector(
      std::string_view(*selector, static_cast<size_t>(selector.length())));
  // A selector that matched nothing leaves a null element(), which must not reach the owner
  // lookup; script then gets null, as it does when the element owns no child of this frame.
  engine::RendererFrame* child =
      element.element() ? frame->ChildFrameForOwner(element.element())
                        : nullptr;
  info.GetReturnValue().Set(FrameOrNull(isolate, child));
}

void AllowEmbedderElements(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 2 || !info[0]->IsObject() || !info[1]->IsFunction()) {
    ThrowTypeError(isolate,
                   "allowEmbedderElements needs an object and a "
                   "function.");
    return;
  }
  v8::Local<v8::Context> context;
  if (!info[0].As<v8::Object>()->GetCreationContext().ToLocal(&context) ||
      !engine::RendererFrame::FromContext(context)) {
    // An object whose context has no frame makes the call do nothing: the function is not run and
    // no exception is thrown.
    return;
  }
  v8::Context::Scope scope(context);
  // The function runs synchronously, with null as receiver and no arguments. Its result is
  // dropped, but with no TryCatch here an exception it throws stays pending and reaches the
  // calling script.
  std::ignore =
      info[1].As<v8::Function>()->Call(context, v8::Null(isolate), 0, nullptr);
}

// The relation getters: which relation is the accessor's data.
enum class Relation { kOpener, kParent, kTop, kFirstChild, kNextSibling };

// Null means that the frame has no such relation; RelationGetter passes it on to script as null.
engine::RendererFrame* Related(engine::RendererFrame* frame,
                               Relation relation) {
  switch (relation) {
    case Relation::kOpener:
      return frame->opener();
    case Relation::kParent:
      return frame->parent_frame();
    case Relation::kTop:
      return frame->top_frame();
    case Relation::kFirstChild: {
      std::vector<engine::RendererFrame*> children = frame->child_frames();
      return children.empty() ? nullptr : children.front();
    }
    case Relation::kNextSibling: {
      engine::RendererFrame* parent = frame->parent_frame();
      if (!parent)
        return nullptr;
      std::vector<engine::RendererFrame*> siblings = parent->child_frames();
      // The next sibling is found by position in the parent's list. With [A, B, C], B at i = 1
      // gives C, while C is never compared and falls through to null. Writing the bound as i + 1
      // also keeps an empty list from wrapping the unsigned size.
      for (size_t i = 0; i + 1 < siblings.size(); ++i) {
        if (siblings[i] == frame)
          return siblings[i + 1];
      }
      return nullptr;
    }
  }
  return nullptr;
}

// One row per relation getter. The name serves both as the property and in the frame-gone message,
// and the row's index is what the accessor carries as data. A new relation needs a row here and a
// case in Related.
constexpr struct {
  const char* name;
  Relation relation;
} kRelations[] = {
    {"openerFrame", Relation::kOpener},
    {"parentFrame", Relation::kParent},
    {"topFrame", Relation::kTop},
    {"firstChildFrame", Relation::kFirstChild},
    {"nextSiblingFrame", Relation::kNextSibling},
};

void RelationGetter(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  // The index needs no range check: GetClassTemplate sets this data itself, from its loop over
  // kRelations.
  const auto index = static_cast<size_t>(info.Data().As<v8::Int32>()->Value());
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, kRelations[index].name);
  if (!frame)
    return;
  info.GetReturnValue().Set(
      FrameOrNull(isolate, Related(frame, kRelations[index].relation)));
}

// Unlike frameIdForObject, which answers -1, this throws when the frame has gone.
void RoutingIdGetter(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (engine::RendererFrame* frame =
          self->RequireLiveFrame(isolate, "frameRoutingId")) {
    info.GetReturnValue().Set(frame->routing_id());
  }
}

// Keyed by isolate because a template can be used only in the isolate that made it. The map is
// allocated once and never deleted, so no destructor runs on the handles at process exit.
std::map<v8::Isolate*, v8::Eternal<v8::FunctionTemplate>>& ClassTemplates() {
  static auto* templates =
      new std::map<v8::Isolate*, v8::Eternal<v8::FunctionTemplate>>();
  return *templates;
}

}  // namespace

void SetCrossContextValueCarrier(CrossContextValueCarrier carrier) {
  g_carrier = carrier;
}

CrossContextValueCarrier GetCrossContextValueCarrier() {
  return g_carrier;
}

// A null frame leaves frame_ empty, so RequireLiveFrame throws from the start. The weak pointer
// lets the frame go while script still holds the object.
JsPageFrame::JsPageFrame(engine::RendererFrame* frame) {
  if (frame)
    frame_ = frame->GetWeakPtr();
  ++g_live_frames;
}

JsPageFrame::~JsPageFrame() {
  --g_live_frames;
}

// static
int JsPageFrame::live_count() {
  // Wrappers that are unreachable but not yet collected still count, so the number falls only
  // after a garbage collection.
  return g_live_frames;
}

// static
v8::Local<v8::FunctionTemplate> JsPageFrame::GetClassTemplate(
    v8::Isolate* isolate) {
  auto& templates = ClassTemplates();
  auto it = templates.find(isolate);
  if (it != templates.end())
    return it->second.Get(isolate);
  v8::Local<v8::FunctionTemplate> klass = v8::FunctionTemplate::New(isolate);
  klass->SetClassName(ScriptString(isolate, "PageFrame"));
  // Must match the count FromScript tests for and cover both field indexes.
  klass->InstanceTemplate()->SetInternalFieldCount(2);
  v8::Local<v8::ObjectTemplate> prototype = klass->PrototypeTemplate();
  // The function templates carry no signature, so V8 lets script call them on any receiver;
  // callbacks that use the frame object must check it through FromReceiver.
  auto method = [&](std::string_view name, v8::FunctionCallback callback) {
    prototype->Set(ScriptString(isolate, name),
                   v8::FunctionTemplate::New(isolate, callback));
  };
  method("frameIdForObject", &FrameIdForObject);
  method("assignFrameName", &AssignFrameName);
  method("allowEmbedderElements", &AllowEmbedderElements);
  InstallPageFrameScriptMembers(isolate, prototype);
  InstallPageFrameZoomMembers(isolate, prototype);
  InstallPageFrameEditingMembers(isolate, prototype);
  method("frameByRoutingId", &FrameByRoutingId);
  method("frameOfElement", &FrameOfElement);
  for (size_t i = 0; i < std::size(kRelations); ++i) {
    // Only a getter is given, so assigning to the property does not change it.
    prototype->SetAccessorProperty(
        ScriptString(isolate, kRelations[i].name),
        v8::FunctionTemplate::New(
            isolate, &RelationGetter,
            v8::Int32::New(isolate, static_cast<int32_t>(i))));
  }
  prototype->SetAccessorProperty(
      ScriptString(isolate, "frameRoutingId"),
      v8::FunctionTemplate::New(isolate, &RoutingIdGetter));
  InstallPageFrameSpellingMembers(isolate, prototype);
  // Stored only once all members are installed, since a template must not be changed after it has
  // been instantiated.
  templates[isolate].Set(isolate, klass);
  return klass;
}

// static
v8::Local<v8::Value> JsPageFrame::Create(v8::Isolate* isolate,
                                         engine::RendererFrame* frame) {
  v8::EscapableHandleScope scope(isolate);
  // The wrapper belongs to whichever context is current, so a caller that wants a particular one
  // enters it first, as InitializePageFrameModule does.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> wrapper;
  if (!GetClassTemplate(isolate)
           ->InstanceTemplate()
           ->NewInstance(context)
           .ToLocal(&wrapper)) {
    // Nothing has been allocated yet at this point, so a failed instantiation leaves no
    // JsPageFrame behind.
    return scope.Escape(v8::Local<v8::Value>(v8::Null(isolate)));
  }
  auto* self = new JsPageFrame(frame);
  wrapper->SetAlignedPointerInInternalField(kTagField, &g_page_frame_tag);
  wrapper->SetAlignedPointerInInternalField(kObjectField, self);
  self->wrapper_.Reset(isolate, wrapper);
  // From here the wrapper owns the object: the handle does not keep the wrapper alive, and its
  // collection runs WeakCallback with `self`.
  self->wrapper_.SetWeak(self, &JsPageFrame::WeakCallback,
                         v8::WeakCallbackType::kParameter);
  return scope.Escape(wrapper);
}

// static
void JsPageFrame::WeakCallback(const v8::WeakCallbackInfo<JsPageFrame>& info) {
  JsPageFrame* self = info.GetParameter();
  // V8 requires a weak callback to reset its handle, and that has to happen before the object
  // holding the handle is deleted.
  self->wrapper_.Reset();
  delete self;
}

// static
JsPageFrame* JsPageFrame::FromScript(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The count is tested first because reading an internal field the object lacks is an error in
  // V8. Object.create(frame), for example, has no internal fields of its own and gives null.
  if (object->InternalFieldCount() != 2 ||
      object->GetAlignedPointerFromInternalField(kTagField) !=
          &g_page_frame_tag) {
    return nullptr;
  }
  return static_cast<JsPageFrame*>(
      object->GetAlignedPointerFromInternalField(kObjectField));
}

// static
JsPageFrame* JsPageFrame::FromReceiver(v8::Isolate* isolate,
                                       v8::Local<v8::Value> receiver) {
  JsPageFrame* self = FromScript(receiver);
  if (!self)
    ThrowTypeError(isolate, "Illegal invocation: the receiver is not a frame.");
  return self;
}

// Kept apart from throwing so that members returning a promise can reject with the same text.
std::string JsPageFrame::FrameGoneMessage(std::string_view member) {
  std::string message = kFrameGonePrefix;
  message += member;
  message += kFrameGoneSuffix;
  return message;
}

// On null an exception is already pending, so the caller should return without running more
// script.
engine::RendererFrame* JsPageFrame::RequireLiveFrame(
    v8::Isolate* isolate,
    std::string_view member) const {
  if (engine::RendererFrame* frame = frame_.get())
    return frame;
  isolate->ThrowException(
      v8::Exception::Error(ScriptString(isolate, FrameGoneMessage(member))));
  return nullptr;
}

void InitializePageFrameModule(v8::Local<v8::Object> exports,
                               v8::Local<v8::Value> module,
                               v8::Local<v8::Context> context,
                               void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  engine::RendererFrame* frame = nullptr;
  v8::Local<v8::Context> creation;
  // The frame comes from the context `exports` was created in, which need not be `context`.
  if (exports->GetCreationContext().ToLocal(&creation))
    frame = engine::RendererFrame::FromContext(creation);
  // Create builds the wrapper in the isolate's current context, so `context` is entered before it
  // is called.
  v8::Context::Scope context_scope(context);
  // Without a frame the export is still a frame object, not null, and its frame-bound members
  // throw.
  std::ignore =
      exports->Set(context, ScriptString(isolate, kCurrentFrameExport),
                   JsPageFrame::Create(isolate, frame));
}

}  // namespace vornelle
