// JsSession: the script object of one browser context (script class
// Session), one per context for the life of the process. For now it is a
// stand-in with no members of its own: a page's `contents.session` gives it,
// the same object for every page of one partition; the session's members
// (cookies, storage, permission handlers, ...) come with the sessions
// module.
//
// Ownership: the process-wide registry holds each object's wrapper
// strongly; the objects are deleted when the script environment shuts down.
// Threading: UI thread only.
#ifndef BROWSER_API_JS_SESSION_H_
#define BROWSER_API_JS_SESSION_H_

#include <string_view>

#include "common/at_exit_cleanup_base.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "v8.h"

namespace engine {
class BrowserContext;
}  // namespace engine

namespace vornelle {

class JsSession : public engine::BindingWrappable, public AtExitCleanupBase {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"Session"};

  // The wrapper of `context`'s session, made on first request; empty for a
  // null context or when no wrapper can be made.
  static v8::MaybeLocal<v8::Object> FromOrCreate(
      v8::Isolate* isolate,
      engine::BrowserContext* context);
  // The session of a partition as pages name it: "" is the default one,
  // "persist:<name>" one kept on disk, any other name one in memory.
  static v8::MaybeLocal<v8::Object> FromPartition(v8::Isolate* isolate,
                                                  std::string_view partition);
  // The browser context of a partition named as above.
  static engine::BrowserContext* BrowserContextForPartition(
      std::string_view partition);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);

  JsSession(const JsSession&) = delete;
  JsSession& operator=(const JsSession&) = delete;
  ~JsSession() override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  engine::BrowserContext* browser_context() const { return context_; }

 private:
  explicit JsSession(engine::BrowserContext* context);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  engine::BrowserContext* const context_;
  // Keeps the wrapper (and so this object) for the process's life.
  v8::Global<v8::Object> wrapper_handle_;
};

}  // namespace vornelle

#endif  // BROWSER_API_JS_SESSION_H_
