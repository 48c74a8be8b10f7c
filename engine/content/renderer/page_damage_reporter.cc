// Damage reports of a page's committed document: one per task.
#include "engine/content/renderer/page_damage_reporter.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/renderer/dom_document.h"

namespace engine {

// Folds commits, resizes and tree changes into single reports sent from posted tasks. Watch,
// DidResize and the listener callbacks all end in Schedule, which records a reason in pending_ and
// posts Flush only when nothing was waiting; Flush sends that reason with the watched document's
// navigation id. Unwatch cancels by clearing that shared state and leaves the posted task to find
// nothing to do.
PageDamageReporter::PageDamageReporter(SendCallback send)
    : send_(std::move(send)) {}

PageDamageReporter::~PageDamageReporter() {
  if (document_)
    Unwatch(document_);
}

void PageDamageReporter::Watch(DomDocument* document, int64_t navigation_id) {
  // Ends the old watch even when the new arguments are refused below, so Watch with navigation 0
  // leaves nothing watched.
  if (document_)
    Unwatch(document_);
  if (!send_ || !document || navigation_id == 0)
    return;
  document_ = document;
  navigation_id_ = navigation_id;
  document_->AddMutationListener(this);
  Schedule(PageDamageReason::kCommit);
}

void PageDamageReporter::Unwatch(DomDocument* document) {
  if (!document_ || document != document_)
    return;
  document_->RemoveMutationListener(this);
  document_ = nullptr;
  navigation_id_ = 0;
  pending_.reset();
}

void PageDamageReporter::DidResize() {
  Schedule(PageDamageReason::kResize);
}

void PageDamageReporter::ChildListChanged(DomNode* parent,
                                          DomNode* child,
                                          bool added,
                                          DomNode* previous,
                                          DomNode* next) {
  Schedule(PageDamageReason::kMutation);
}

void PageDamageReporter::AttributeChanged(DomElement* element,
                                          const std::string& name,
                                          const std::string* old_value,
                                          const std::string* new_value) {
  Schedule(PageDamageReason::kMutation);
}

void PageDamageReporter::CharacterDataChanged(DomNode* node,
                                              const std::string& old_data) {
  Schedule(PageDamageReason::kMutation);
}

void PageDamageReporter::Schedule(PageDamageReason reason) {
  if (!document_)
    return;
  if (pending_) {
    // Relies on the enumerators' order, the stronger reason being the larger: a mutation, a resize
    // and another mutation leave kResize.
    if (reason > *pending_)
      pending_ = reason;
    return;
  }
  pending_ = reason;
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&PageDamageReporter::Flush, weak_factory_.GetWeakPtr()));
}

void PageDamageReporter::Flush() {
  // After Unwatch and a new Watch two tasks are queued: the first sends the new report, the second
  // returns here.
  if (!pending_ || !document_)
    return;
  const PageDamageReason reason = *pending_;
  pending_.reset();
  send_.Run(PageDamageRecord{navigation_id_, reason});
}

}  // namespace engine
