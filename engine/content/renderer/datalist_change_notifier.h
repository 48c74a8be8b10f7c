// DatalistChangeNotifier: watches the focused text field of a frame's
// document and tells the frame's form-field client when what the field's
// data list offers changed: options added, removed or changed (value,
// label, text, disabled), the list replaced, or the field's list attribute
// changed. Changes made in one task are told once, in a later task, and
// only when the field's options (or its list attribute) really differ from
// what they were.
//
// Ownership: owned by its RendererFrame, made for each text field that
// takes the focus and dropped when the focus moves; `on_change` is called
// only while the notifier lives. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DATALIST_CHANGE_NOTIFIER_H_
#define ENGINE_CONTENT_RENDERER_DATALIST_CHANGE_NOTIFIER_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "engine/content/renderer/web_input_element.h"

namespace engine {

class DomDocument;
class DomElement;

class DatalistChangeNotifier : public DomMutationListener {
 public:
  // Told with the field, while it still has its document's focus.
  using ChangeCallback = RepeatingCallback<void(const WebInputElement&)>;
  // `field` is a text field.
  DatalistChangeNotifier(DomElement* field, ChangeCallback on_change);
  DatalistChangeNotifier(const DatalistChangeNotifier&) = delete;
  DatalistChangeNotifier& operator=(const DatalistChangeNotifier&) = delete;
  ~DatalistChangeNotifier() override;

  DomElement* field() const { return field_.get(); }

 private:
  struct Snapshot {
    std::optional<std::string> list;
    std::vector<WebDatalistOption> options;
    bool operator==(const Snapshot& other) const;
  };
  Snapshot Take() const;
  void Changed();
  void Check();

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

  const ChangeCallback on_change_;
  const scoped_refptr<DomDocument> document_;
  const scoped_refptr<DomElement> field_;
  Snapshot last_;
  bool check_posted_ = false;
  WeakPtrFactory<DatalistChangeNotifier> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DATALIST_CHANGE_NOTIFIER_H_
