// PageDamageReporter: tells the page's view in the main process when what the
// page shows may have changed: a document committed, the page took a new
// size, or the committed document's tree changed. Tree changes come in
// batches (a script's run, a parser's chunk): they are gathered and sent as
// one report from a task of their own, so a batch costs one message however
// many nodes it touched. A commit or resize waiting in the same task takes
// the batch's place (one report per task; the strongest reason wins).
//
// Ownership: owned by the page's RendererPageView; it watches at most one
// document, and stops before that document is let go. Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_PAGE_DAMAGE_REPORTER_H_
#define ENGINE_CONTENT_RENDERER_PAGE_DAMAGE_REPORTER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/page_damage_messages.h"
#include "engine/content/renderer/dom_mutation_hook.h"

namespace engine {

class DomDocument;

class PageDamageReporter : public DomMutationListener {
 public:
  using SendCallback = RepeatingCallback<void(const PageDamageRecord&)>;

  // `send` carries a report to the main process; a null callback makes a
  // reporter that reports nothing (a sub-frame's).
  explicit PageDamageReporter(SendCallback send);
  PageDamageReporter(const PageDamageReporter&) = delete;
  PageDamageReporter& operator=(const PageDamageReporter&) = delete;
  ~PageDamageReporter() override;

  // `document` of `navigation_id` committed: reported, and its tree
  // watched. The initial empty document (navigation 0) shows nothing and is
  // neither reported nor watched.
  void Watch(DomDocument* document, int64_t navigation_id);
  // Stops watching `document` (nothing when it is not the watched one); a
  // report waiting for it is dropped.
  void Unwatch(DomDocument* document);
  // The page took the view's new size.
  void DidResize();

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
  void Schedule(PageDamageReason reason);
  void Flush();

  const SendCallback send_;
  DomDocument* document_ = nullptr;
  int64_t navigation_id_ = 0;
  // The reason of the report the posted task sends; none when nothing waits.
  std::optional<PageDamageReason> pending_;
  WeakPtrFactory<PageDamageReporter> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_PAGE_DAMAGE_REPORTER_H_
