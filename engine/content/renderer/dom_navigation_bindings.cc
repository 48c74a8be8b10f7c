// Rows of the navigation interfaces: history events, link activation, the
// document's base URL.
#include "engine/content/renderer/dom_navigation_bindings.h"

#include <string>
#include <string_view>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/common/window_open_disposition.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_wrapper_world.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// new PopStateEvent(type, {state, bubbles, cancelable}) and
// new HashChangeEvent(type, {oldURL, newURL, bubbles, cancelable}); never
// trusted.
void ConstructNavigationEvent(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // The interface kind was stored as the template's data by MakeEventTemplate, so this one
  // callback serves both constructors and must read it back as the same integer.
  const auto kind =
      static_cast<DomEventInterface>(info.Data().As<v8::Int32>()->Value());
  DomScriptContext* script_context = nullptr;
  std::string type;
  v8::Local<v8::Value> init;
  // On failure the arguments reader has already thrown, for example for a call without `new` or
  // with no type, so there is nothing left to do but return.
  if (!ReadEventConstructorArguments(info, DomEventInterfaceName(kind),
                                     &script_context, &type, &init)) {
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  scoped_refptr<DomEvent> event = DomEvent::Create(
      std::move(type), kind,
      InitField(context, init, "bubbles")->BooleanValue(isolate),
      InitField(context, init, "cancelable")->BooleanValue(isolate),
      /*trusted=*/false);
  if (kind == DomEventInterface::kPopStateEvent) {
    // A missing `state` reads as undefined and is stored as null, so `new
    // PopStateEvent('popstate').state` is null. Other values are kept as they are, without
    // conversion.
    v8::Local<v8::Value> state = InitField(context, init, "state");
    event->SetDetail(
        script_context, isolate,
        state->IsUndefined() ? v8::Local<v8::Value>(v8::Null(isolate)) : state);
  } else {
    for (const auto& [field, out] : {std::pair{"oldURL", &event->old_url()},
                                     std::pair{"newURL", &event->new_url()}}) {
      v8::Local<v8::Value> value = InitField(context, init, field);
      v8::Local<v8::String> text;
      // An absent member leaves the event's URL as it was, which scripts see as the empty string.
      if (value->IsUndefined())
        continue;
      // ToString can run page code and throw. Returning here leaves that exception pending, and
      // the event is not yet tied to the script object.
      if (!value->ToString(context).ToLocal(&text))
        return;
      v8::String::Utf8Value utf8(isolate, text);
      // The explicit length keeps text after an embedded NUL. The pointer is null when the
      // conversion failed, so an empty string stands in for it.
      out->assign(*utf8 ? *utf8 : "", size_t(utf8.length()));
    }
  }
  // Ties the finished event to the object `new` made. It comes last so that a conversion that
  // threw leaves no half-filled event behind the object.
  script_context->AdoptEventWrapper(event.get(), info.This());
}

// Builds what both event interfaces share: the constructor with its kind, the class name, the
// internal fields and the link to the parent. The callers add only their own accessors.
v8::Local<v8::FunctionTemplate> MakeEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> parent,
    DomEventInterface kind) {
  v8::Local<v8::FunctionTemplate> made = v8::FunctionTemplate::New(
      isolate, ConstructNavigationEvent,
      v8::Integer::New(isolate, static_cast<int>(kind)));
  made->SetClassName(ToV8(isolate, DomEventInterfaceName(kind)));
  // Instances need these internal fields before AdoptEventWrapper can bind a native event to them.
  made->InstanceTemplate()->SetInternalFieldCount(kBindingInternalFieldCount);
  // Puts Event's prototype behind this one, so that `instanceof Event` holds and type, bubbles and
  // the rest are found there.
  made->Inherit(parent);
  return made;
}

// The nearest <a href> or <area href> at or above `node`.
DomElement* LinkOf(DomNode* node) {
  // The walk starts at the node itself, so a click on the link and one on a span inside it find
  // the same element. An <a> without href is passed over and the search goes on above it; a null
  // node gives null.
  for (; node; node = node->parent()) {
    if (!node->IsElement())
      continue;
    auto* element = static_cast<DomElement*>(node);
    if ((element->HasTagName("a") || element->HasTagName("area")) &&
        element->HasAttribute("href")) {
      return element;
    }
  }
  return nullptr;
}

void Click(Holder holder, Args* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  DomScriptContext* context = ContextOf(args);
  // `click` can be borrowed with call(), so the receiver may be any value. Only being an element
  // is checked here, not being an HTML element.
  if (!node || !node->IsElement()) {
    args->ThrowTypeError("Illegal invocation: the receiver is not an Element.");
    return;
  }
  if (!context)
    return;
  // Listeners can run script that drops the last other reference to the element, so this one keeps
  // it alive until the dispatch is over.
  scoped_refptr<DomNode> element(node);
  // A node that reports no document is dispatched in the document of the calling context.
  DomDocument* document =
      node->document() ? node->document() : context->document();
  scoped_refptr<DomEvent> event =
      DomEvent::Create("click", DomEventInterface::kMouseEvent,
                       /*bubbles=*/true, /*cancelable=*/true,
                       /*trusted=*/false);
  bool not_prevented = true;
  DispatchDomEvent(document, element.get(), event.get(), &not_prevented);
}

void BaseUri(Holder holder, Args* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  // The type check must come before the cast to DomDocument below, since the getter can be called
  // on any node.
  if (!node || node->type() != DomNodeType::kDocument) {
    args->ThrowTypeError("Illegal invocation: the receiver is not a Document.");
    return;
  }
  args->Return(DocumentBaseUrl(*static_cast<DomDocument*>(node)).spec());
}

}  // namespace

void RunClickActivation(DomDocument* document,
                        DomNode* target,
                        DomEvent* event) {
  // LinkOf returns only elements that have an href, which is why the attribute is dereferenced
  // without a null check when the URL is resolved.
  DomElement* link = LinkOf(target);
  // Listeners have run by now and may have removed the link or moved it to another document; in
  // either case it no longer navigates.
  if (!link || !link->IsConnected() || link->document() != document)
    return;
  // The frame showing the document, through its page world's context.
  RendererFrame* frame = nullptr;
  // A document can have several script worlds. Only world 0 leads to the frame, and only while the
  // document is live; otherwise `frame` stays null.
  for (DomWrapperWorld* world : document->worlds()) {
    DomScriptContext* context = world->script_context();
    if (context && context->world_id() == 0 && document->is_live()) {
      // context() hands out a local handle, which needs an open scope.
      v8::HandleScope scope(context->isolate());
      frame = RendererFrame::FromContext(context->context());
      break;
    }
  }
  if (!frame)
    return;
  // Where the link opens: in the frame its target names (its own without
  // one), or elsewhere as the main process decides (_blank, a name no frame
  // of the page has, a modifier key).
  WindowOpenDisposition disposition = WindowOpenDisposition::kCurrentPage;
  RendererFrame* target_frame = frame;
  const DomModifierFields& modifiers = event->modifiers();
  // Modifiers are tested before the target attribute, and Shift before the others: Shift with
  // Control opens a new window, and with any of them held the link's target is not looked up.
  if (modifiers.shift) {
    disposition = WindowOpenDisposition::kNewWindow;
  } else if (modifiers.ctrl || modifiers.meta) {
    disposition = WindowOpenDisposition::kNewBackgroundPage;
  } else if (const std::string* target = link->GetAttribute("target")) {
    // A null result means that no frame answers to the name. The disposition then changes with it,
    // so kCurrentPage always implies a non-null `target_frame`.
    target_frame = frame->FindFrameForTarget(*target);
    if (!target_frame)
      disposition = WindowOpenDisposition::kNewForegroundPage;
  }
  // Resolved against the link's own document, wherever it opens.
  CanonicalUrl url = frame->GetBaseUrl().Resolve(*link->GetAttribute("href"));
  // An href that does not resolve to a valid URL makes the click do nothing.
  if (!url.is_valid())
    return;
  // Navigation goes to the frame that was found, while every other disposition is requested
  // through the link's own frame, because `target_frame` may be null there.
  if (disposition == WindowOpenDisposition::kCurrentPage)
    target_frame->NavigateFromPage(url, /*replace=*/false);
  else
    frame->OpenUrlFromPage(url, disposition);
}

CanonicalUrl DocumentBaseUrl(const DomDocument& document) {
  // A non-empty inherited base takes the place of the document's URL, both as the fallback and as
  // what a <base> href is resolved against.
  CanonicalUrl url(document.inherited_base_url().empty()
                       ? document.url()
                       : document.inherited_base_url());
  // The first <base> with an href, in tree order.
  for (DomNode* node = document.first_child(); node;) {
    if (node->IsElement()) {
      auto* element = static_cast<DomElement*>(node);
      const std::string* href = element->GetAttribute("href");
      // A <base> without href, such as one with only a target, does not end the search.
      if (element->HasTagName("base") && href) {
        CanonicalUrl base = url.Resolve(*href);
        // The first <base> with an href decides even when it is invalid: the fallback is returned
        // and later ones are not tried.
        return base.is_valid() ? base : url;
      }
    }
    // Visits children before siblings, which gives tree order without recursion, so a deep tree
    // costs no stack.
    if (node->first_child()) {
      node = node->first_child();
      continue;
    }
    // At the end of a branch, climbs to the nearest ancestor with a next sibling: from the last
    // node in <head> up to <head>, whose sibling <body> comes next. Arriving back at the document
    // means the whole tree was seen.
    while (node && node != &document && !node->next_sibling())
      node = node->parent();
    if (!node || node == &document)
      break;
    node = node->next_sibling();
  }
  return url;
}

v8::Local<v8::FunctionTemplate> MakePopStateEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event) {
  v8::Local<v8::FunctionTemplate> made =
      MakeEventTemplate(isolate, event, DomEventInterface::kPopStateEvent);
  // The accessor lives on the prototype, so it can be called on any receiver; EventOf yields null
  // for one that is not an event, and the getter then returns no state.
  BindingTemplateBuilder(isolate, "PopStateEvent", made->PrototypeTemplate())
      .SetProperty(
          "state",
          +[](Holder h, Args* a) {
            if (DomEvent* e = EventOf(h, a))
              a->SetReturnValue(e->GetDetail(ContextOf(a), a->isolate()));
          })
      .Build();
  return made;
}

v8::Local<v8::FunctionTemplate> MakeHashChangeEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event) {
  v8::Local<v8::FunctionTemplate> made =
      MakeEventTemplate(isolate, event, DomEventInterface::kHashChangeEvent);
  // Both getters read the strings the constructor filled in, with the same receiver check as
  // `state`.
  BindingTemplateBuilder(isolate, "HashChangeEvent", made->PrototypeTemplate())
      .SetProperty(
          "oldURL",
          +[](Holder h, Args* a) {
            if (DomEvent* e = EventOf(h, a))
              a->Return(e->old_url());
          })
      .SetProperty(
          "newURL",
          +[](Holder h, Args* a) {
            if (DomEvent* e = EventOf(h, a))
              a->Return(e->new_url());
          })
      .Build();
  return made;
}

// Extends templates the caller already made. V8 templates must not change once instantiated, so
// this has to run before the first object or function is created from them.
void AddNavigationRows(v8::Isolate* isolate,
                       v8::Local<v8::FunctionTemplate> html_element,
                       v8::Local<v8::FunctionTemplate> document) {
  BindingTemplateBuilder(isolate, "HTMLElement",
                         html_element->PrototypeTemplate())
      .SetMethod("click", &Click)
      .Build();
  BindingTemplateBuilder(isolate, "Document", document->PrototypeTemplate())
      .SetProperty("baseURI", &BaseUri)
      .Build();
}

}  // namespace engine
