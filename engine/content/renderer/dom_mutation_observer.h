// DomMutationObservers: the MutationObserver objects of one script context.
// It listens on the context's document through the mutation hook, queues a
// record for each observer whose registrations cover a change (the target,
// or an ancestor observed with `subtree`), and delivers every observer's
// records in one microtask, observers in the order they were made.
//
// A MutationObserver with registrations (or records) stays alive with its
// callback; one without is collected when script drops it.
//
// Ownership: owned by its DomScriptContext; the records hold their nodes.
// Threading: the renderer main thread, isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_MUTATION_OBSERVER_H_
#define ENGINE_CONTENT_RENDERER_DOM_MUTATION_OBSERVER_H_

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomNode;
class DomScriptContext;

class DomMutationObservers : public DomMutationListener {
 public:
  explicit DomMutationObservers(DomScriptContext* context);
  DomMutationObservers(const DomMutationObservers&) = delete;
  DomMutationObservers& operator=(const DomMutationObservers&) = delete;
  ~DomMutationObservers() override;

  // The window's MutationObserver constructor.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);

  // The context moved to the window's next document.
  void ReplaceDocument(DomDocument* document);

  // DomMutationListener:
  void ChildListChanged(DomNode* parent,
                        DomNode* child,
                        bool added,
                        DomNode* previous,
                        DomNode* next) override;
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override;
  void CharacterDataChanged(DomNode* node,
                            const std::string& old_data) override;

 private:
  struct Observer;
  struct Options;
  struct Record;
  struct Target;

  static void Construct(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void Observe(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void Disconnect(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void TakeRecords(const v8::FunctionCallbackInfo<v8::Value>& info);
  static Observer* ObserverOf(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void WeakCallback(const v8::WeakCallbackInfo<Observer>& info);
  static void SecondPass(const v8::WeakCallbackInfo<Observer>& info);
  static void Deliver(void* data);

  // Records `make_record()` for every observer interested in a change of
  // `kind` ("childList", "attributes", "characterData") at `target`.
  template <typename MakeRecord>
  void Queue(const char* kind,
             DomNode* target,
             const std::string* attribute_name,
             MakeRecord make_record);
  void RemoveRegistrations(Observer* observer);
  // The registered targets among the strict ancestors of `node`, nearest
  // first. Kept for the last node asked about while no change can alter
  // them, so that a run of changes down one branch (a parser's) does not
  // walk the whole ancestry each time.
  const std::vector<DomNode*>& TargetAncestors(DomNode* node);
  void ForgetAncestry();
  void UpdateLiveness(Observer* observer);
  void DestroyObserver(Observer* observer);
  v8::Local<v8::Array> RecordsToScript(std::vector<Record> records);

  DomScriptContext* const context_;
  DomDocument* document_;
  std::vector<std::unique_ptr<Observer>> observers_;
  std::unordered_map<DomNode*, std::unique_ptr<Target>> targets_;
  scoped_refptr<DomNode> ancestry_node_;
  std::vector<DomNode*> ancestry_targets_;
  bool delivery_queued_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_MUTATION_OBSERVER_H_
