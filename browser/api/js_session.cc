// The session stand-in: one script object per browser context.
#include "browser/api/js_session.h"

#include <map>

#include "browser/embedder_browser_context.h"
#include "common/event_emitter.h"

namespace vornelle {

namespace {

// The prefix of a partition whose data lives on disk; any other partition
// is in memory.
constexpr char kPersistentPartitionPrefix[] = "persist:";

// UI thread only.
std::map<engine::BrowserContext*, JsSession*>& Registry() {
  // Allocated once and never freed, so no destructor runs on the map at process exit. Entries come
  // and go with the sessions; the map stays.
  static auto* registry = new std::map<engine::BrowserContext*, JsSession*>();
  return *registry;
}

}  // namespace

// static
engine::BrowserContext* JsSession::BrowserContextForPartition(
    std::string_view partition) {
  if (partition.empty())
    return EmbedderBrowserContext::GetDefault();
  const std::string_view prefix = kPersistentPartitionPrefix;
  // The match is exact and case-sensitive: "persist:mail" gives the on-disk partition "mail",
  // while "mail" and "Persist:mail" are both in memory. A name shorter than the prefix just fails
  // to match.
  if (partition.substr(0, prefix.size()) == prefix) {
    return EmbedderBrowserContext::FromPartition(
        partition.substr(prefix.size()), /*in_memory=*/false);
  }
  return EmbedderBrowserContext::FromPartition(partition, /*in_memory=*/true);
}

// static
v8::MaybeLocal<v8::Object> JsSession::FromOrCreate(
    v8::Isolate* isolate,
    engine::BrowserContext* context) {
  if (!context)
    return {};
  auto it = Registry().find(context);
  if (it != Registry().end())
    return it->second->GetWrapper(isolate);
  // The constructor enters the session in the registry before it has a wrapper. If wrapping fails,
  // the deletion runs the destructor, which takes the entry out again, so no dead pointer stays
  // behind.
  auto* session = new JsSession(context);
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes an object it cannot wrap.
  if (!session->GetWrapper(isolate).ToLocal(&wrapper))
    return {};
  // Without this strong handle the wrapper could be collected and the session deleted with it; the
  // next request for the context would then give script a different object.
  session->wrapper_handle_.Reset(isolate, wrapper);
  return wrapper;
}

// static
v8::MaybeLocal<v8::Object> JsSession::FromPartition(
    v8::Isolate* isolate,
    std::string_view partition) {
  return FromOrCreate(isolate, BrowserContextForPartition(partition));
}

JsSession::JsSession(engine::BrowserContext* context) : context_(context) {
  Registry()[context] = this;
}

JsSession::~JsSession() {
  auto it = Registry().find(context_);
  // The entry is erased when it points to this object, so another session's entry for the context
  // is left alone.
  if (it != Registry().end() && it->second == this)
    Registry().erase(it);
  wrapper_handle_.Reset();
}

// static
v8::Local<v8::FunctionTemplate> JsSession::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsSession::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsSession::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
}

}  // namespace vornelle
