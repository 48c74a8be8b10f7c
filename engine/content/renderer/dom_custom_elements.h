// CustomElementRegistry: `customElements` of a page's main world. It keeps
// the definitions script made with define(), upgrades elements of their
// names (those already in the document when the name is defined, and those
// that later connect or are made by createElement), and runs the reactions
// of custom elements: connected, disconnected and attribute-changed
// callbacks, the latter for the definition's observedAttributes.
//
// Reactions are queued from the document's mutation hook and run before the
// DOM call from script that caused them returns (every method and setter of
// the document model's interfaces opens a DomReactionScope); changes made
// outside any scope (the parser's) run theirs in a microtask.
//
// The embedder may reserve element names for itself (AddEmbedderElementName);
// page script can define them only while an EmbedderElementDefinitionScope
// is open, that is while the runtime runs its own definitions.
//
// Ownership: owned by its DomScriptContext (main world only). Threading:
// the renderer main thread, isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_CUSTOM_ELEMENTS_H_
#define ENGINE_CONTENT_RENDERER_DOM_CUSTOM_ELEMENTS_H_

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomScriptContext;

// True for names a custom element may have: a lower-case ASCII letter
// first, a '-' somewhere, no upper-case ASCII letters, and none of the
// names the HTML syntax keeps for itself.
bool IsValidCustomElementName(std::string_view name);

// While one lives, define() accepts the embedder's reserved names.
class EmbedderElementDefinitionScope {
 public:
  EmbedderElementDefinitionScope();
  EmbedderElementDefinitionScope(const EmbedderElementDefinitionScope&) =
      delete;
  EmbedderElementDefinitionScope& operator=(
      const EmbedderElementDefinitionScope&) = delete;
  ~EmbedderElementDefinitionScope();

  static bool IsActive();
};

// Opened around each DOM call from script; the outermost one runs the
// queued custom-element reactions when it closes.
class DomReactionScope {
 public:
  DomReactionScope();
  DomReactionScope(const DomReactionScope&) = delete;
  DomReactionScope& operator=(const DomReactionScope&) = delete;
  ~DomReactionScope();
};

class CustomElementRegistry : public DomMutationListener {
 public:
  explicit CustomElementRegistry(DomScriptContext* context);
  CustomElementRegistry(const CustomElementRegistry&) = delete;
  CustomElementRegistry& operator=(const CustomElementRegistry&) = delete;
  ~CustomElementRegistry() override;

  // Reserves `name` (a valid custom element name) for the embedder's own
  // elements, in every page of this process.
  static void AddEmbedderElementName(std::string name);
  static bool IsEmbedderElementName(std::string_view name);

  // The window's `customElements` (null outside the main world).
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);
  // The HTMLElement constructor: makes or upgrades the element of the
  // custom element class being constructed.
  static void ConstructHtmlElement(
      const v8::FunctionCallbackInfo<v8::Value>& info);

  // The context moved to the window's next document.
  void ReplaceDocument(DomDocument* document);
  // document.createElement made `element`: a defined name is upgraded
  // before the call returns.
  void ElementCreated(DomElement* element);
  // A new wrapper of a custom element gets its class's prototype.
  void PrepareWrapper(DomElement* element, v8::Local<v8::Object> wrapper);

  // DomMutationListener:
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override;
  void ElementConnectionChanged(DomElement* element, bool connected) override;

 private:
  struct Definition;
  struct Reaction;

  static void DefineCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void GetCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void WhenDefinedCallback(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ObjectGetter(const v8::FunctionCallbackInfo<v8::Value>& info);
  static CustomElementRegistry* FromReceiver(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  static void RunBackupQueue(void* data);
  friend class DomReactionScope;
  static void RunAllPending();

  void Define(const v8::FunctionCallbackInfo<v8::Value>& info);
  Definition* FindByName(std::string_view name) const;
  Definition* FindById(int id) const;
  Definition* FindByConstructor(v8::Local<v8::Value> constructor) const;
  void Enqueue(Reaction reaction);
  void RunReactions();
  void RunReaction(const Reaction& reaction);
  void Upgrade(DomElement* element);
  void Call(v8::Local<v8::Context> context,
            const v8::Global<v8::Function>& callback,
            DomElement* element,
            std::vector<v8::Local<v8::Value>> arguments);

  DomScriptContext* const context_;
  DomDocument* document_;
  std::vector<std::unique_ptr<Definition>> definitions_;
  std::unordered_map<std::string, v8::Global<v8::Promise::Resolver>>
      when_defined_;
  std::deque<Reaction> reactions_;
  // Elements whose upgrade is running; null once their constructor reached
  // HTMLElement.
  std::vector<DomElement*> construction_stack_;
  v8::Global<v8::Object> object_;
  bool defining_ = false;
  bool backup_queued_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_CUSTOM_ELEMENTS_H_
