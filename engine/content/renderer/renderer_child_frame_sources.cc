// What an <iframe> shows: its srcdoc document when it has one, else what its
// src names (about:blank without one), at its insertion and again each time
// script sets or removes either attribute; the elements' src and srcdoc
// members; and the base URL an about:srcdoc document takes from its parent.
//
// An attribute's change is told while script's DOM call is still running,
// so the frame's navigation is queued: it starts in a task of its own, once
// per element however often the attributes changed meanwhile, reading what
// the element says then.
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_object_url_documents.h"
#include "v8.h"

namespace engine {
namespace {

constexpr char kAboutSrcdoc[] = "about:srcdoc";

// The element a member was called on when it has that member: src on an
// <iframe>, <img>, <embed> or <script>, srcdoc on an <iframe>; null for any
// other receiver.
DomElement* SourceOwnerOf(v8::Local<v8::Object> receiver, bool is_src) {
  DomNode* node = DomScriptContext::Unwrap(receiver);
  DomElement* element = node && node->IsElement() ? node->AsElement() : nullptr;
  if (!element)
    return nullptr;
  if (element->HasTagName("iframe") ||
      (is_src && (element->HasTagName("img") || element->HasTagName("embed") ||
                  element->HasTagName("script")))) {
    return element;
  }
  return nullptr;
}

// src reads as the URL it names (resolved against the element's document),
// the attribute as written when it names none, "" when absent; srcdoc reads
// as the attribute, "" when absent.
void GetSourceMember(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  const bool is_src = info.Data()->IsTrue();
  DomElement* element = SourceOwnerOf(info.This(), is_src);
  if (!element) {
    info.GetReturnValue().SetUndefined();
    return;
  }
  const std::string* value = element->GetAttribute(is_src ? "src" : "srcdoc");
  if (!value) {
    info.GetReturnValue().SetEmptyString();
    return;
  }
  std::string answer = *value;
  if (is_src && element->document()) {
    CanonicalUrl resolved =
        DocumentBaseUrl(*element->document()).Resolve(*value);
    if (resolved.is_valid())
      answer = resolved.spec();
  }
  info.GetReturnValue().Set(ToV8(isolate, answer));
}

// Setting either member sets its attribute (a frame then navigates, an image
// or a script loads). On an element without the member the value becomes the
// object's own property, as any expando.
void SetSourceMember(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const bool is_src = info.Data()->IsTrue();
  const char* name = is_src ? "src" : "srcdoc";
  v8::Local<v8::Value> value =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  DomElement* element = SourceOwnerOf(info.This(), is_src);
  if (!element) {
    v8::Maybe<bool> defined =
        info.This()->CreateDataProperty(context, ToV8(isolate, name), value);
    (void)defined;
    return;
  }
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text))
    return;  // the conversion threw; the exception goes to the caller
  v8::String::Utf8Value utf8(isolate, text);
  scoped_refptr<DomElement> keep(element);
  element->SetAttribute(name, std::string(*utf8, utf8.length()));
}

}  // namespace

// static
void RendererFrame::InstallFrameOwnerSourceMembers(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> element) {
  for (bool is_src : {true, false}) {
    v8::Local<v8::Boolean> data = v8::Boolean::New(isolate, is_src);
    element->PrototypeTemplate()->SetAccessorProperty(
        ToV8(isolate, is_src ? "src" : "srcdoc"),
        v8::FunctionTemplate::New(isolate, &GetSourceMember, data,
                                  v8::Signature::New(isolate, element)),
        v8::FunctionTemplate::New(isolate, &SetSourceMember, data,
                                  v8::Signature::New(isolate, element)));
  }
}

void RendererFrame::NavigateChildFrameToOwnerSource(RendererFrame* child,
                                                    DomElement* element) {
  if (const std::string* srcdoc = element->GetAttribute("srcdoc")) {
    NavigateChildFrame(child, CanonicalUrl(kAboutSrcdoc), srcdoc);
    return;
  }
  const std::string* src = element->GetAttribute("src");
  CanonicalUrl url("about:blank");
  if (src && !src->empty()) {
    CanonicalUrl resolved = GetBaseUrl().Resolve(*src);
    if (resolved.is_valid())
      url = resolved;
  }
  if (url.SchemeIs("blob")) {
    // The bytes live in this renderer's store: they go with the navigation,
    // and the main process commits them only as a document of its own
    // record of this document's origin.
    std::string text;
    std::string error;
    if (ReadObjectUrlDocument(GetDocumentOrigin(), url, &text, &error) ==
        ObjectUrlReadResult::kRead) {
      NavigateChildFrame(child, url, &text);
      return;
    }
    AddConsoleMessage(ConsoleMessageLevel::kError, std::move(error), 0,
                      GetDocumentUrl());
    url = CanonicalUrl("about:blank");
  }
  NavigateChildFrame(child, url);
}

void RendererFrame::FrameOwnerSourceChanged(DomElement* element,
                                            const std::string& name,
                                            bool removed) {
  // srcdoc wins over src; taking src away leaves the frame where it is.
  if (name == "src" && (removed || element->HasAttribute("srcdoc")))
    return;
  if (!ChildFrameForOwner(element))
    return;
  if (!owner_sources_changed_.insert(element).second)
    return;  // its navigation is queued already
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<RendererFrame> frame, const DomElement* changed) {
            if (!frame || !frame->owner_sources_changed_.erase(changed))
              return;
            // Still this document's <iframe>, holding its frame.
            auto owner = frame->frame_owners_.find(changed);
            if (owner == frame->frame_owners_.end() || !owner->second)
              return;
            RendererFrame* child = owner->second.get();
            DomElement* element = const_cast<DomElement*>(changed);
            const std::string* src = element->GetAttribute("src");
            if (!element->HasAttribute("srcdoc") && src && !src->empty()) {
              // Only the fragment differs: the child's document moves in
              // place.
              const CanonicalUrl url = frame->GetBaseUrl().Resolve(*src);
              const CanonicalUrl current(child->GetDocumentUrl());
              if (url.is_valid() && url.has_ref() &&
                  child->CanChangeDocumentInPlace() &&
                  url.WithoutRef() == current.WithoutRef()) {
                child->NavigateFromPage(url, /*replace=*/false);
                return;
              }
            }
            frame->NavigateChildFrameToOwnerSource(child, element);
          },
          GetWeakPtr(), static_cast<const DomElement*>(element)));
}

void RendererFrame::InheritSrcdocBaseUrl() {
  RendererFrame* parent = parent_frame();
  if (!parent || document_->url() != kAboutSrcdoc)
    return;
  document_->set_inherited_base_url(parent->GetBaseUrl().spec());
}

}  // namespace engine
