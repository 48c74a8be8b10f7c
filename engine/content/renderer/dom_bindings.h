// The document model's script interfaces: one BindingTemplateBuilder row per
// attribute or method (Node, Element, Document, Text, Comment,
// DocumentFragment, DocumentType, the event interfaces, the window's
// members), plus listener storage on wrappers. Used by DomScriptContext.
//
// Threading: the renderer main thread; templates belong to one isolate.
#ifndef ENGINE_CONTENT_RENDERER_DOM_BINDINGS_H_
#define ENGINE_CONTENT_RENDERER_DOM_BINDINGS_H_

#include "engine/binding/binding_type_info.h"
#include "engine/content/renderer/dom_event.h"
#include "v8.h"

namespace engine {

class BindingArgumentCursor;
class DomNode;
class DomScriptContext;

// Internal field 0 of node and event wrappers.
extern const BindingTypeInfo kDomNodeTypeInfo;
extern const BindingTypeInfo kDomEventTypeInfo;

// Sets both internal fields to null when `object` has the kit's two.
void ClearBindingFields(v8::Local<v8::Object> object);

// Returns the DOMTokenList over `element`'s attribute `attribute` (made once
// per wrapper and attribute), as classList is over "class".
void ReturnAttributeTokenList(v8::Local<v8::Object> element,
                              BindingArgumentCursor* args,
                              const char* attribute);

// addEventListener, removeEventListener and dispatchEvent on `object_template`
// (an event target outside the tree, such as a message port).
void AddEventTargetRows(v8::Isolate* isolate,
                        v8::Local<v8::ObjectTemplate> object_template);

class DomBindingTemplates {
 public:
  DomBindingTemplates();
  ~DomBindingTemplates();

  // The window's global template. Interface templates are made on first
  // need (Get), and the window's interface objects when a page first reads
  // them, so a context starts without building what its page never uses.
  v8::Local<v8::ObjectTemplate> MakeGlobalTemplate(v8::Isolate* isolate);
  // A dedicated worker's global template: the event target and its
  // on<message|messageerror|error> handlers, self, timers, fetch and
  // XMLHttpRequest, the data classes, messaging, navigator and the Event,
  // CustomEvent and ErrorEvent interfaces. The worker adds its own members
  // (dom_worker_global.h).
  v8::Local<v8::ObjectTemplate> MakeWorkerGlobalTemplate(v8::Isolate* isolate);
  // Nulls the internal fields of the global and its inner object of
  // `context` (they have the fields but wrap nothing).
  void ClearFieldsOfNonWrappers(v8::Local<v8::Context> context) const;
  v8::Local<v8::FunctionTemplate> TemplateForNode(v8::Isolate* isolate,
                                                  const DomNode* node) const;
  v8::Local<v8::FunctionTemplate> TemplateForEvent(
      v8::Isolate* isolate,
      DomEventInterface kind) const;

  // Calls the listeners kept on `target` (and the inline handler) that fit
  // the event's phase.
  void RunListeners(DomScriptContext* context,
                    DomNode* node,
                    v8::Local<v8::Object> target,
                    DomEvent* event,
                    v8::Local<v8::Object> event_wrapper) const;

 public:
  enum Interface {
    kNode,
    kElement,
    kHtmlElement,
    kDocument,
    kText,
    kComment,
    kFragment,
    kDocumentType,
    kEvent,
    kCustomEvent,
    kUiEvent,
    kMouseEvent,
    kKeyboardEvent,
    kFocusEvent,
    kInputEvent,
    kWheelEvent,
    kErrorEvent,
    kPopStateEvent,
    kHashChangeEvent,
    kStorageEvent,
    kPageTransitionEvent,
    kBeforeUnloadEvent,
    kPromiseRejectionEvent,
    kStyle,
    kTokenList,
    kStringMap,
    kStorage,
    kShadowRoot,
    kSlotElement,
    kInterfaceCount,
  };
  static Interface InterfaceForNode(const DomNode* node);
  static Interface InterfaceForEvent(DomEventInterface kind);
  // The template of `which`, made on the first call (with the templates it
  // inherits from; the tree's interfaces all at once).
  v8::Local<v8::FunctionTemplate> Get(v8::Isolate* isolate,
                                      Interface which) const;

 private:
  v8::Local<v8::FunctionTemplate> MakeTemplate(v8::Isolate* isolate,
                                               Interface slot,
                                               const char* name,
                                               v8::FunctionCallback constructor,
                                               int data,
                                               Interface parent) const;
  void MakeNodeInterfaces(v8::Isolate* isolate) const;
  void MakeInterface(v8::Isolate* isolate, Interface which) const;

  // Filled on demand by the const getters: making a template is not a
  // change a caller can see.
  mutable v8::Global<v8::FunctionTemplate> templates_[kInterfaceCount];
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_BINDINGS_H_
