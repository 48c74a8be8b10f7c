// Telling a frame's form-field client that a focused field's data list
// changed.
#include "engine/content/renderer/datalist_change_notifier.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"

namespace engine {

// Turns document mutations into at most one pending check, which compares the field's list
// attribute and options with a stored snapshot. Each mutation callback goes to Changed(), which
// posts Check(); that takes a new snapshot and runs the callback only on a difference. The stored
// snapshot moves forward only when a difference is found on the focused field.
bool DatalistChangeNotifier::Snapshot::operator==(const Snapshot& other) const {
  // The list attribute is optional, so a missing one differs from an empty one.
  if (list != other.list || options.size() != other.options.size())
    return false;
  for (size_t i = 0; i < options.size(); ++i) {
    // Order counts, and only value and label are compared.
    if (options[i].value != other.options[i].value ||
        options[i].label != other.options[i].label) {
      return false;
    }
  }
  return true;
}

DatalistChangeNotifier::DatalistChangeNotifier(DomElement* field,
                                               ChangeCallback on_change)
    : on_change_(std::move(on_change)),
      document_(field->document()),
      field_(field) {
  // Taken before listening starts, so the first check compares with the options as they were at
  // construction.
  last_ = Take();
  if (document_)
    document_->AddMutationListener(this);
}

DatalistChangeNotifier::~DatalistChangeNotifier() {
  if (document_)
    document_->RemoveMutationListener(this);
}

DatalistChangeNotifier::Snapshot DatalistChangeNotifier::Take() const {
  Snapshot snapshot;
  if (const std::string* list = field_->GetAttribute("list"))
    snapshot.list = *list;
  snapshot.options =
      WebInputElement::From(WebElement(field_.get())).DatalistOptions();
  return snapshot;
}

void DatalistChangeNotifier::Changed() {
  // Nothing may run from inside a change: the options are compared once
  // the script that made them has finished.
  if (check_posted_)
    return;
  // Without a runner the flag stays false, so a later change tries again.
  auto runner = SequencedTaskRunner::GetCurrentDefault();
  if (!runner)
    return;
  check_posted_ = true;
  // The task may outlive the notifier, hence the weak pointer.
  runner->PostTask(FROM_HERE, BindOnce(
                                  [](WeakPtr<DatalistChangeNotifier> notifier) {
                                    if (notifier)
                                      notifier->Check();
                                  },
                                  weak_factory_.GetWeakPtr()));
}

void DatalistChangeNotifier::Check() {
  // Cleared before anything else, so a change made during the callback can post a new check.
  check_posted_ = false;
  // Leaving here keeps last_ as it was; the skipped difference is not recorded.
  if (!document_ || document_->focused_element() != field_.get())
    return;
  Snapshot now = Take();
  if (now == last_)
    return;
  // Stored before the callback runs, so a check after it compares with the state just told.
  last_ = std::move(now);
  WebInputElement field = WebInputElement::From(WebElement(field_.get()));
  if (!field.IsNull())
    on_change_.Run(field);
}

void DatalistChangeNotifier::ChildListChanged(DomNode*,
                                              DomNode*,
                                              bool,
                                              DomNode*,
                                              DomNode*) {
  Changed();
}

void DatalistChangeNotifier::AttributeChanged(DomElement*,
                                              const std::string&,
                                              const std::string*,
                                              const std::string*) {
  Changed();
}

void DatalistChangeNotifier::CharacterDataChanged(DomNode*,
                                                  const std::string&) {
  Changed();
}

}  // namespace engine
