// Image and style sheet loads: a source to bytes, then load or error.
#include "engine/content/renderer/dom_resource_loads.h"

#include <memory>
#include <span>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_request_common.h"
#include "engine/content/renderer/dom_resource_elements.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/memory_resource_cache.h"
#include "engine/image/encoded_image_size.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

bool IsImage(const DomElement* element) {
  return element->HasTagName("img");
}

bool IsLink(const DomElement* element) {
  return element->HasTagName("link");
}

// A plug-in's element that would load what its data names.
bool IsObject(const DomElement* element) {
  return element->HasTagName("object");
}

// Matches whole tokens in whatever letter case: rel="alternate StyleSheet" counts,
// rel="stylesheets" doesn't.
bool IsStyleSheetLink(const DomElement* element) {
  const std::string* rel = element->GetAttribute("rel");
  if (!IsLink(element) || !rel)
    return false;
  for (const std::string& token : SplitDomTokens(*rel)) {
    if (EqualsCaseInsensitiveASCII(token, "stylesheet"))
      return true;
  }
  return false;
}

// The attribute naming what the element loads.
const char* SourceAttribute(const DomElement* element) {
  // An <object> gets "href" too, but Start fails it before the URL could matter.
  return IsImage(element) ? "src" : "href";
}

// Walks the tree on each read, so the indexes follow tree order. A wrapper or an array store that
// fails ends the getter without a return value.
void StyleSheetsGetter(Holder holder, Args* args) {
  DomDocument* document = DocumentOf(holder, args);
  DomScriptContext* context = ContextOf(args);
  if (!document || !context)
    return;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> v8_context = isolate->GetCurrentContext();
  v8::Local<v8::Array> sheets = v8::Array::New(isolate);
  uint32_t count = 0;
  for (DomNode* node = document->first_child(); node;
       node = node->NextInPreOrder(document)) {
    DomElement* element = node->AsElement();
    if (!element || (!IsLink(element) && !element->HasTagName("style")))
      continue;
    v8::Local<v8::Value> wrapper = context->Wrap(element);
    if (!wrapper->IsObject())
      return;
    v8::Local<v8::Value> sheet =
        StyleSheetOf(isolate, element, wrapper.As<v8::Object>());
    // A link whose sheet hasn't loaded is left out. `count` moves only with a store, so the array
    // has no holes: a pending link between two <style> elements still leaves them at 0 and 1.
    if (!sheet->IsObject())
      continue;
    if (sheets->Set(v8_context, count++, sheet).IsNothing())
      return;
  }
  args->SetReturnValue(sheets);
}

// The image state of an <img> receiver; undefined returned for other
// elements.
const DomResourceState* ImageOf(Holder holder, Args* args, bool* is_image) {
  *is_image = false;
  DomElement* element = ElementOf(holder, args);
  if (!element)
    return nullptr;
  if (!IsImage(element)) {
    args->SetReturnValue(v8::Undefined(args->isolate()));
    return nullptr;
  }
  *is_image = true;
  // May be null for a real <img> that Update has never seen. `is_image` lets the callers tell this
  // from a receiver that is no image.
  return element->resource_state().get();
}

// clang-format off
const DomMemberRow kImageRows[] = {
    {"naturalWidth", nullptr, [](Holder h, Args* a) {
       bool is_image = false;
       const DomResourceState* state = ImageOf(h, a, &is_image);
       if (is_image) a->Return(state ? state->natural_width : 0); }, nullptr},
    {"naturalHeight", nullptr, [](Holder h, Args* a) {
       bool is_image = false;
       const DomResourceState* state = ImageOf(h, a, &is_image);
       if (is_image) a->Return(state ? state->natural_height : 0); }, nullptr},
    {"complete", nullptr, [](Holder h, Args* a) {
       bool is_image = false;
       const DomResourceState* state = ImageOf(h, a, &is_image);
       // An <img> with no state has had no load begun for it, so it reads as complete, with a size
       // of 0 by 0.
       if (is_image) a->Return(!state || state->complete); }, nullptr},
};
// clang-format on

}  // namespace

DomResourceLoads::DomResourceLoads(DomScriptContext* context)
    : context_(context), document_(context->document()) {
  if (document_)
    document_->AddMutationListener(this);
}

// `document_` is a plain pointer, so the document must still be alive when the listener comes off
// it, here and in ReplaceDocument.
DomResourceLoads::~DomResourceLoads() {
  if (document_)
    document_->RemoveMutationListener(this);
}

// static
void DomResourceLoads::AddDocumentMembers(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> document) {
  BindingTemplateBuilder(isolate, "Document", document->PrototypeTemplate())
      .SetProperty("styleSheets", &StyleSheetsGetter)
      .Build();
}

// static
void DomResourceLoads::AddElementMembers(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> element) {
  ApplyMemberRows(isolate, element->PrototypeTemplate(), "Element", kImageRows);
  AddResourceElementMembers(isolate, element);
}

// Moves only the listening; loads begun under the old document aren't cancelled here. From now on
// Update takes a load event hold only for elements of the new document.
void DomResourceLoads::ReplaceDocument(DomDocument* document) {
  if (document_)
    document_->RemoveMutationListener(this);
  document_ = document;
  if (document_)
    document_->AddMutationListener(this);
}

// Passes on just the attributes that decide what is loaded and ignores the values given: Update
// reads the element itself, so setting, changing and removing an attribute all take the same path.
void DomResourceLoads::AttributeChanged(DomElement* element,
                                        const std::string& name,
                                        const std::string* old_value,
                                        const std::string* new_value) {
  if (name == "src" && IsImage(element))
    Update(element);
  else if ((name == "href" || name == "rel") && IsLink(element))
    Update(element);
  else if ((name == "data" || name == "type") && IsObject(element))
    Update(element);
}

// Links and objects go to Update on leaving the document too. It then finds nothing wanted,
// cancels the running load, drops the sheet's text and lets go of the load event.
void DomResourceLoads::ElementConnectionChanged(DomElement* element,
                                                bool connected) {
  // The parser's images, whose src came before they were in a tree.
  if (connected && IsImage(element) && !element->resource_state() &&
      element->HasAttribute("src")) {
    // An <img> that has state was seen before, so moving it about in the tree doesn't load it
    // again.
    Update(element);
  }
  // A sheet loads while its link is in the document; an object fails as
  // it enters it.
  if (IsLink(element) || IsObject(element))
    Update(element);
}

// Puts the load's state back to blank, then decides from the element's attributes and its place in
// the tree whether a load is wanted. Each call replaces the load before it.
void DomResourceLoads::Update(DomElement* element) {
  std::unique_ptr<DomResourceState>& state = element->resource_state();
  if (!state)
    state = std::make_unique<DomResourceState>();
  // This stops a request already under way. A Start still waiting in the task queue is stopped by
  // the generation instead.
  if (state->load_id)
    context_->fetch_loads()->Cancel(state->load_id);
  ReleaseLoadEvent(context_->window_client(), state.get());
  state->load_id = 0;
  state->request = nullptr;
  // Setting src twice in one script on a new image posts two Starts, with generations 1 and 2.
  // Both run later, when the state says 2, so the first returns and the second loads.
  ++state->generation;
  state->sheet_loaded = false;
  state->sheet_url.clear();
  state->sheet_text.clear();
  bool wanted = false;
  if (IsImage(element)) {
    wanted = element->HasAttribute("src");
  } else if (IsObject(element)) {
    wanted = element->IsConnected() &&
             (element->HasAttribute("data") || element->HasAttribute("type"));
  } else {
    wanted = element->IsConnected() && IsStyleSheetLink(element) &&
             element->HasAttribute("href");
  }
  if (!wanted) {
    // Nothing to load, and no event.
    state->natural_width = 0;
    state->natural_height = 0;
    state->complete = true;
    return;
  }
  state->complete = false;
  // A load of this document before its load event holds that event.
  DomWindowClient* client = context_->window_client();
  if (client && document_ && element->document() == document_ &&
      document_->ready_state() != DomReadyState::kComplete) {
    state->load_event_token = client->BlockLoadEvent();
    state->holds_load_event = true;
  }
  // The weak pointer drops the task if this object goes first, and the reference keeps the element
  // alive until the task is done.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&DomResourceLoads::Start, weak_factory_.GetWeakPtr(),
               scoped_refptr<DomElement>(element), state->generation));
}

void DomResourceLoads::Start(scoped_refptr<DomElement> element,
                             uint64_t generation) {
  DomResourceState* state = element->resource_state().get();
  if (!state || state->generation != generation)
    return;  // its src changed again
  v8::Isolate* isolate = context_->isolate();
  // A task begins with no handle scope and no entered context, and wrapping and the events below
  // need both.
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  const std::string* src = element->GetAttribute(SourceAttribute(element.get()));
  const DomFetchEnvironment environment = FetchEnvironmentOf(context);
  // An empty src must not be resolved: as a relative URL it names the base itself, and the page
  // would be requested as its own image.
  const CanonicalUrl url = src && !src->empty()
                               ? ResolveRequestUrl(environment, *src)
                               : CanonicalUrl();
  v8::Local<v8::Value> wrapper = context_->Wrap(element.get());
  // No plug-in shows what an object names.
  // A refused image fails as a load that found nothing.
  if (!url.is_valid() || !wrapper->IsObject() || IsObject(element.get()) ||
      (IsImage(element.get()) && context_->window_client() &&
       !context_->window_client()->AllowsContentUse(WebContentUse::kImage))) {
    // This fires the error event at once, so script may run and begin another load of the element.
    // `state` isn't used after it.
    Finish(element.get(), context_->window_client(), false, 0, 0);
    return;
  }
  auto request = std::make_unique<DomFetchLoads::Request>();
  request->record.url = url.spec();
  request->record.destination = IsImage(element.get())
                                    ? SubresourceDestination::kImage
                                    : SubresourceDestination::kStyle;
  request->record.method = "GET";
  request->record.mode = SubresourceRequestMode::kNoCors;
  request->record.credentials = SubresourceCredentials::kSameOrigin;
  request->mode = "no-cors";
  request->reads_opaque_body = true;
  SetRequestDocument(environment, request.get());
  request->cross_origin = IsCrossOriginRequest(environment, url);
  // Goes with kSameOrigin above: credentials are sent only when the request stays within the
  // document's origin.
  request->credentials_sent = !request->cross_origin;
  // Set for images too, despite the name: LoadDone records the image in the memory cache under it.
  state->sheet_url = url.spec();
  // Has to be read before the request is moved away. LoadDone compares this pointer to tell the
  // current load from a superseded one.
  state->request = request.get();
  state->load_id = context_->fetch_loads()->Start(
      std::move(request), wrapper.As<v8::Object>(), &DomResourceLoads::LoadDone,
      v8::Local<v8::Object>());
}

// static
void DomResourceLoads::LoadDone(v8::Isolate* isolate,
                                v8::Local<v8::Object> owner,
                                DomFetchLoads::Outcome& outcome) {
  // The wrapper given to Start leads back to the element, so nothing here needs a DomResourceLoads
  // that is still alive.
  DomNode* node = DomScriptContext::Unwrap(owner);
  DomElement* element = node && node->IsElement() ? node->AsElement() : nullptr;
  DomResourceState* state = element ? element->resource_state().get() : nullptr;
  if (!state || state->request != outcome.request)
    return;
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  DomWindowClient* client = context ? context->window_client() : nullptr;
  // Cleared before Finish fires the event: a listener that sets src runs Update, which would
  // otherwise cancel a load that is already over.
  state->load_id = 0;
  state->request = nullptr;
  if (!IsImage(element)) {
    const int status = outcome.head.http_status;
    // A 204 counts as loaded, with an empty sheet if the body is empty; a 304 or a 404 doesn't.
    const bool loaded = !outcome.failed && status >= 200 && status < 300;
    if (loaded) {
      // The body's size has to be taken before the move below empties it into the state.
      MemoryResourceCache::Get().Record(
          state->sheet_url, CachedResourceKind::kCssStyleSheet,
          outcome.body.size(), outcome.body.size());
      state->sheet_text = std::move(outcome.body);
    }
    Finish(element, client, loaded, 0, 0);
    return;
  }
  std::optional<Size> size;
  if (!outcome.failed) {
    // The HTTP status isn't asked for images: bytes whose size can be read give a load event even
    // if the answer was a 404.
    size = ReadEncodedImageSize(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(outcome.body.data()),
        outcome.body.size()));
  }
  if (size) {
    // The decoded size is reckoned at four bytes a pixel, in 64 bits because 32 can be too few:
    // 40000 by 30000 pixels make 4,800,000,000 bytes.
    MemoryResourceCache::Get().Record(
        state->sheet_url, CachedResourceKind::kImage, outcome.body.size(),
        uint64_t{4} * static_cast<uint64_t>(size->width()) *
            static_cast<uint64_t>(size->height()));
  }
  Finish(element, client, size.has_value(), size ? size->width() : 0,
         size ? size->height() : 0);
}

// static
void DomResourceLoads::ReleaseLoadEvent(DomWindowClient* client,
                                        DomResourceState* state) {
  if (!state->holds_load_event)
    return;
  // Cleared before the client is called, so one hold can't be released twice.
  state->holds_load_event = false;
  if (client)
    client->UnblockLoadEvent(state->load_event_token);
}

// static
void DomResourceLoads::Finish(DomElement* element,
                              DomWindowClient* client,
                              bool loaded,
                              int width,
                              int height) {
  // The state is settled before the event goes out, so a load listener reads the new size and
  // finds `complete` true.
  DomResourceState* state = element->resource_state().get();
  state->natural_width = width;
  state->natural_height = height;
  state->complete = true;
  state->sheet_loaded = loaded && !IsImage(element);
  // The element's own event comes first, then perhaps the document's load.
  // The hold is taken off the state now: a listener may start another load
  // of the element, which holds the event anew.
  DomResourceState held;
  // If a listener sets src again, Update puts a new token in the state while `held` keeps the old
  // one. The release at the end then frees the old token alone.
  held.holds_load_event = state->holds_load_event;
  held.load_event_token = state->load_event_token;
  state->holds_load_event = false;
  DomDocument* document = element->document();
  // With no document there is nowhere to dispatch to, but the hold must go all the same or the
  // load event would wait for it.
  if (!document) {
    ReleaseLoadEvent(client, &held);
    return;
  }
  // A listener may remove the element and drop what else kept it alive.
  scoped_refptr<DomElement> keep(element);
  scoped_refptr<DomEvent> event =
      DomEvent::Create(loaded ? "load" : "error", DomEventInterface::kEvent,
                       /*bubbles=*/false, /*cancelable=*/false,
                       /*trusted=*/true);
  bool not_prevented = true;
  DispatchDomEvent(document, element, event.get(), &not_prevented);
  // As after any task that ran script (a load's end checkpoints already).
  v8::Isolate::GetCurrent()->PerformMicrotaskCheckpoint();
  ReleaseLoadEvent(client, &held);
}

}  // namespace engine
