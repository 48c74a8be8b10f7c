// What script sees of a window's place among frames: parent, top, frames
// (the window itself, indexed by child frame), length and frameElement on
// the window; contentWindow and contentDocument on <iframe> elements. A
// window of another origin is reached through the cross-origin members only
// (dom_window_open.cc); contentDocument and frameElement answer null there.
#include <string>
#include <tuple>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_members.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "v8.h"

namespace engine {
namespace {

// Each value travels as the integer data of a getter's function and is cast back in
// RelationCallback, so one callback serves all these members.
enum class Relation {
  kParent,
  kTop,
  kFrames,
  kLength,
  kFrameElement,
  kContentWindow,
  kContentDocument,
};

// Internalized because the strings are property names, which V8 looks up by identity.
// ToLocalChecked ends the process if the string can't be made, so pass short literals only.
v8::Local<v8::String> ToV8(v8::Isolate* isolate, const char* text) {
  return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kInternalized)
      .ToLocalChecked();
}

// Whether script in `accessing` may reach into `target` (same security
// token: the same origin, or the same opaque one).
bool MayAccess(v8::Local<v8::Context> accessing, v8::Local<v8::Context> target) {
  return accessing->GetSecurityToken()->StrictEquals(target->GetSecurityToken());
}

}  // namespace

// static
RendererFrame* RendererFrame::FrameOfDocument(const DomDocument* document) {
  if (!document)
    return nullptr;
  // A linear walk over the renderer's frames. A document that no frame currently shows, such as
  // one already replaced, finds nothing, and callers must handle null.
  for (RendererFrame* frame : RenderThread::Get()->Frames()) {
    if (frame->document_.get() == document)
      return frame;
  }
  return nullptr;
}

// static
void RendererFrame::InstallFrameRelations(v8::Isolate* isolate,
                                          v8::Local<v8::ObjectTemplate> global) {
  auto getter = [&](Relation relation) {
    return v8::FunctionTemplate::New(isolate, &RendererFrame::RelationCallback,
                                     v8::Integer::New(isolate, int(relation)));
  };
  // parent, frames and length are the page's to replace (`var frames`);
  // top and frameElement are not.
  for (auto [name, relation, replaceable] :
       {std::tuple{"parent", Relation::kParent, true},
        {"top", Relation::kTop, false},
        {"frames", Relation::kFrames, true},
        {"length", Relation::kLength, true},
        {"frameElement", Relation::kFrameElement, false}}) {
    // Without a setter the member is read-only: assigning to top or frameElement does nothing in
    // sloppy code and throws a TypeError in strict code.
    global->SetAccessorProperty(
        ToV8(isolate, name), getter(relation),
        replaceable ? ReplaceableMemberSetter(isolate, name)
                    : v8::Local<v8::FunctionTemplate>());
  }
  // frames[i] (and window[i]): the child frames' windows.
  global->SetHandler(v8::IndexedPropertyHandlerConfiguration(
      &RendererFrame::ChildWindowGetter, nullptr, nullptr, nullptr, nullptr,
      v8::Local<v8::Value>(), v8::PropertyHandlerFlags::kNonMasking));
}

// static
void RendererFrame::InstallFrameOwnerMembers(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> element) {
  for (auto [name, relation] :
       {std::pair{"contentWindow", Relation::kContentWindow},
        {"contentDocument", Relation::kContentDocument}}) {
    // The members sit on the prototype that all elements made from this template share, so the
    // signature only ensures that the receiver is such an element. V8 throws a TypeError for other
    // receivers before the callback runs; the check for the iframe tag is left to
    // RelationCallback.
    element->PrototypeTemplate()->SetAccessorProperty(
        ToV8(isolate, name),
        v8::FunctionTemplate::New(isolate, &RendererFrame::RelationCallback,
                                  v8::Integer::New(isolate, int(relation)),
                                  v8::Signature::New(isolate, element)));
  }
  InstallFrameOwnerSourceMembers(isolate, element);
}

// Gives the window of the frame's main world (world 0), whichever world asks. A null frame gives
// script null, which is why kParent handles a frame without a parent itself.
v8::Local<v8::Value> RendererFrame::WindowOf(RendererFrame* frame) {
  if (!frame)
    return v8::Null(isolate_);
  return frame->ScriptContextForWorld(0)->Global();
}

// static
void RendererFrame::RelationCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const auto relation =
      static_cast<Relation>(info.Data()->Int32Value(context).FromMaybe(0));
  // These two are read from an element, so the frame comes from the receiver. The other relations
  // take it from the context the getter belongs to.
  if (relation == Relation::kContentWindow ||
      relation == Relation::kContentDocument) {
    DomNode* node = DomScriptContext::Unwrap(info.This());
    DomElement* element = node && node->IsElement() ? node->AsElement() : nullptr;
    if (!element || !element->HasTagName("iframe")) {
      info.GetReturnValue().SetUndefined();
      return;
    }
    // Two steps lead from element to child: the frame showing the element's document, then that
    // frame's child owned by the element. An iframe in a document no frame shows, or one with no
    // child frame yet, answers null.
    RendererFrame* owner = FrameOfDocument(element->document());
    RendererFrame* child = owner ? owner->ChildFrameForOwner(element) : nullptr;
    if (!child) {
      info.GetReturnValue().SetNull();
      return;
    }
    v8::Local<v8::Context> child_context = child->ScriptContextForWorld(0);
    // The window is handed out before any origin check, as a page may hold a window of another
    // origin. The document below is given only after MayAccess agrees.
    if (relation == Relation::kContentWindow) {
      info.GetReturnValue().Set(child_context->Global());
      return;
    }
    DomScriptContext* child_script = DomScriptContext::From(child_context);
    if (!child_script || !MayAccess(context, child_context)) {
      info.GetReturnValue().SetNull();
      return;
    }
    // Wrapped by the child's own script context, so the caller gets an object of the child's
    // realm, with that window's prototypes.
    info.GetReturnValue().Set(child_script->Wrap(child->document_.get()));
    return;
  }
  // The function's own context: the window whose member it is.
  DomScriptContext* script_context = DomScriptContext::From(context);
  RendererFrame* frame =
      script_context ? FromScriptContext(script_context) : nullptr;
  if (!frame) {
    // A window whose document went: the window alone.
    if (relation == Relation::kLength)
      info.GetReturnValue().Set(0);
    else if (relation == Relation::kFrameElement)
      info.GetReturnValue().SetNull();
    else
      info.GetReturnValue().Set(context->Global());
    return;
  }
  switch (relation) {
    case Relation::kParent:
      // A frame without a parent is its own parent, so scripts that climb until window.parent
      // equals window come to an end.
      info.GetReturnValue().Set(frame->parent_frame()
                                    ? frame->WindowOf(frame->parent_frame())
                                    : v8::Local<v8::Value>(context->Global()));
      return;
    case Relation::kTop:
      info.GetReturnValue().Set(frame->WindowOf(frame->top_frame()));
      return;
    case Relation::kFrames:
      info.GetReturnValue().Set(context->Global());
      return;
    case Relation::kLength:
      // Counts the same list that ChildWindowGetter indexes: with two child frames length is 2,
      // and frames[0] and frames[1] are windows.
      info.GetReturnValue().Set(
          static_cast<uint32_t>(frame->child_frames().size()));
      return;
    case Relation::kFrameElement: {
      RendererFrame* parent = frame->parent_frame();
      DomElement* owner = frame->owner_element();
      if (!parent || !owner) {
        info.GetReturnValue().SetNull();
        return;
      }
      // Only a parent of the caller's own origin shows its element.
      v8::Local<v8::Context> parent_context = parent->ScriptContextForWorld(0);
      // The current context is that of the window being read, whoever reads it. The incumbent
      // context is the script that asked, so a script of another origin reading this member
      // through a window reference is judged by its own origin. With no script to judge, the
      // answer is null.
      v8::Local<v8::Context> caller = isolate->GetIncumbentContext();
      DomScriptContext* parent_script = DomScriptContext::From(parent_context);
      if (!parent_script || caller.IsEmpty() ||
          !MayAccess(caller, parent_context)) {
        info.GetReturnValue().SetNull();
        return;
      }
      // The element lives in the parent's document, so the parent's script context wraps it, not
      // this frame's.
      info.GetReturnValue().Set(parent_script->Wrap(owner));
      return;
    }
    // The two element relations returned above and can't get here.
    default:
      return;
  }
}

// static
void RendererFrame::ChildWindowGetter(
    uint32_t index,
    const v8::PropertyCallbackInfo<v8::Value>& info) {
  // The holder is the window object that carries the indexed handler, even when the lookup began
  // on an object inheriting from it.
  RendererFrame* frame = FrameOfWindow(info.Holder());
  if (!frame)
    return;
  // An index past the end sets no return value, so V8 carries on with the ordinary lookup: with
  // two children, frames[2] is normally undefined.
  std::vector<RendererFrame*> children = frame->child_frames();
  if (index < children.size())
    info.GetReturnValue().Set(frame->WindowOf(children[index]));
}

}  // namespace engine
