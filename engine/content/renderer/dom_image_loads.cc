// <img> loads: src to bytes to natural size, then load or error.
#include "engine/content/renderer/dom_image_loads.h"

#include <memory>
#include <span>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_request_common.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/image/encoded_image_size.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// A change to an image's src becomes a request, then a natural size, then a load or error event.
// The mutation callbacks call Update, which drops the load in progress and posts Start; Start
// sends the request, LoadDone reads the size from the body, and Finish stores it and fires the
// event. They share the DomImageState held by the element, which Update creates. Two marks in it
// discard stale work: the generation stops an outdated Start, and the request pointer stops an
// outdated LoadDone. The member rows let script read the same state.
bool IsImage(const DomElement* element) {
  return element->HasTagName("img");
}

// The image state of an <img> receiver; undefined returned for other
// elements.
const DomImageState* ImageOf(Holder holder, Args* args, bool* is_image) {
  *is_image = false;
  // A null result can mean no element, an element that is not an image, or an image that Update
  // has not seen yet. Only the last sets `is_image`, and the getters answer only then.
  DomElement* element = ElementOf(holder, args);
  if (!element)
    return nullptr;
  if (!IsImage(element)) {
    args->SetReturnValue(v8::Undefined(args->isolate()));
    return nullptr;
  }
  *is_image = true;
  return element->image_state().get();
}

// clang-format off
const DomMemberRow kImageRows[] = {
    {"naturalWidth", nullptr, [](Holder h, Args* a) {
       bool is_image = false;
       const DomImageState* state = ImageOf(h, a, &is_image);
       if (is_image) a->Return(state ? state->natural_width : 0); }, nullptr},
    {"naturalHeight", nullptr, [](Holder h, Args* a) {
       bool is_image = false;
       const DomImageState* state = ImageOf(h, a, &is_image);
       if (is_image) a->Return(state ? state->natural_height : 0); }, nullptr},
    {"complete", nullptr, [](Holder h, Args* a) {
       // An image without state has never had a load asked for, so it counts as complete, with a
       // natural size of 0 by 0.
       bool is_image = false;
       const DomImageState* state = ImageOf(h, a, &is_image);
       if (is_image) a->Return(!state || state->complete); }, nullptr},
};
// clang-format on

}  // namespace

DomImageLoads::DomImageLoads(DomScriptContext* context)
    : context_(context), document_(context->document()) {
  if (document_)
    document_->AddMutationListener(this);
}

DomImageLoads::~DomImageLoads() {
  // Pairs with the registration in the constructor or in ReplaceDocument, so that the document
  // does not notify a destroyed listener.
  if (document_)
    document_->RemoveMutationListener(this);
}

// static
void DomImageLoads::AddElementMembers(v8::Isolate* isolate,
                                      v8::Local<v8::FunctionTemplate> element) {
  ApplyMemberRows(isolate, element->PrototypeTemplate(), "Element", kImageRows);
}

// The listener leaves the old document before the pointer is overwritten; afterwards there would
// be no way to reach it. Either document may be null.
void DomImageLoads::ReplaceDocument(DomDocument* document) {
  if (document_)
    document_->RemoveMutationListener(this);
  document_ = document;
  if (document_)
    document_->AddMutationListener(this);
}

void DomImageLoads::AttributeChanged(DomElement* element,
                                     const std::string& name,
                                     const std::string* old_value,
                                     const std::string* new_value) {
  // The old and new values are not compared, so being told of the same src again starts a new
  // load. A removed src also comes here, and Update handles it.
  if (name == "src" && IsImage(element))
    Update(element);
}

// An image that already has state is skipped, so moving it within the tree, or inserting one whose
// src was set by script, does not load it twice.
void DomImageLoads::ElementConnectionChanged(DomElement* element,
                                             bool connected) {
  // The parser's images, whose src came before they were in a tree.
  if (connected && IsImage(element) && !element->image_state() &&
      element->HasAttribute("src")) {
    Update(element);
  }
}

void DomImageLoads::Update(DomElement* element) {
  std::unique_ptr<DomImageState>& state = element->image_state();
  if (!state)
    state = std::make_unique<DomImageState>();
  // A load_id of 0 means no load is running. The earlier load is cancelled before its id and
  // request pointer are forgotten.
  if (state->load_id)
    context_->fetch_loads()->Cancel(state->load_id);
  state->load_id = 0;
  state->request = nullptr;
  // Raised even when src was removed, so that a Start already posted finds a mismatch. If two
  // changes in one script take it from 4 to 5 to 6, the task carrying 5 returns and only the one
  // carrying 6 makes a request.
  ++state->generation;
  if (!element->HasAttribute("src")) {
    // No image: nothing to load, and no event.
    state->natural_width = 0;
    state->natural_height = 0;
    state->complete = true;
    return;
  }
  state->complete = false;
  // Posting lets the running script finish first, for instance to add its load listener after
  // setting src. The weak pointer turns the task into a no-op once this object is gone, and the
  // reference keeps the element alive until then.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&DomImageLoads::Start, weak_factory_.GetWeakPtr(),
               scoped_refptr<DomElement>(element), state->generation));
}

void DomImageLoads::Start(scoped_refptr<DomElement> element,
                          uint64_t generation) {
  DomImageState* state = element->image_state().get();
  if (!state || state->generation != generation)
    return;  // its src changed again
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  const std::string* src = element->GetAttribute("src");
  const DomFetchEnvironment environment = FetchEnvironmentOf(context);
  const CanonicalUrl url = src && !src->empty()
                               ? ResolveRequestUrl(environment, *src)
                               : CanonicalUrl();
  v8::Local<v8::Value> wrapper = context_->Wrap(element.get());
  // Failures before any request also end in Finish, so the page gets its error event. The wrapper
  // is needed as the owner from which LoadDone finds the element again.
  if (!url.is_valid() || !wrapper->IsObject()) {
    Finish(element.get(), 0, 0);
    return;
  }
  auto request = std::make_unique<DomFetchLoads::Request>();
  request->record.url = url.spec();
  request->record.destination = SubresourceDestination::kImage;
  request->record.method = "GET";
  request->record.mode = SubresourceRequestMode::kNoCors;
  request->record.credentials = SubresourceCredentials::kSameOrigin;
  request->mode = "no-cors";
  // A no-cors response from another origin is opaque to script, but LoadDone needs its bytes to
  // read the size.
  request->reads_opaque_body = true;
  SetRequestDocument(environment, request.get());
  request->cross_origin = IsCrossOriginRequest(environment, url);
  // Matches the same-origin credentials mode set above, and so depends on cross_origin being
  // computed first.
  request->credentials_sent = !request->cross_origin;
  // Taken before the move gives the request away. It serves only as an identity to compare in
  // LoadDone and is not dereferenced here.
  state->request = request.get();
  state->load_id = context_->fetch_loads()->Start(
      std::move(request), wrapper.As<v8::Object>(), &DomImageLoads::LoadDone,
      v8::Local<v8::Object>());
}

// static
void DomImageLoads::LoadDone(v8::Isolate* isolate,
                             v8::Local<v8::Object> owner,
                             DomFetchLoads::Outcome& outcome) {
  DomNode* node = DomScriptContext::Unwrap(owner);
  DomElement* element = node && node->IsElement() ? node->AsElement() : nullptr;
  DomImageState* state = element ? element->image_state().get() : nullptr;
  // If src changed meanwhile, Update has cleared or replaced the pointer, and this outcome is
  // dropped without an event.
  if (!state || state->request != outcome.request)
    return;
  // Cleared before Finish, whose listeners may set src again; Update would otherwise try to cancel
  // a load that has already ended.
  state->load_id = 0;
  state->request = nullptr;
  std::optional<Size> size;
  if (!outcome.failed) {
    size = ReadEncodedImageSize(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(outcome.body.data()),
        outcome.body.size()));
  }
  Finish(element, size ? size->width() : 0, size ? size->height() : 0);
}

// static
void DomImageLoads::Finish(DomElement* element, int width, int height) {
  // Both callers have checked that the state exists, so it is not tested again.
  DomImageState* state = element->image_state().get();
  // The results are stored before the event, so a listener reads the final naturalWidth and
  // complete. The width also picks the event: 640 by 480 fires "load", 0 by 0 fires "error".
  state->natural_width = width;
  state->natural_height = height;
  state->complete = true;
  DomDocument* document = element->document();
  if (!document)
    return;
  // A listener may drop the last other reference to the element, so it is held until the dispatch
  // has returned.
  scoped_refptr<DomElement> keep(element);
  scoped_refptr<DomEvent> event =
      DomEvent::Create(width ? "load" : "error", DomEventInterface::kEvent,
                       /*bubbles=*/false, /*cancelable=*/false,
                       /*trusted=*/true);
  bool not_prevented = true;
  DispatchDomEvent(document, element, event.get(), &not_prevented);
  // As after any task that ran script (a load's end checkpoints already).
  v8::Isolate::GetCurrent()->PerformMicrotaskCheckpoint();
}

}  // namespace engine
