// The event object passed first to every event the runtime emits, whose one
// flag lets script prevent the default action.
#ifndef VORNELLE_COMMON_PREVENTABLE_EVENT_H_
#define VORNELLE_COMMON_PREVENTABLE_EVENT_H_

#include <utility>

#include "common/at_exit_cleanup_base.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "v8.h"

namespace vornelle {

// Script sees "preventDefault()" and the read-only "defaultPrevented". Owned by
// its wrapper (deleted when the wrapper is collected); an event whose wrapper
// is still alive when the script environment shuts down is deleted by the
// at-exit cleanup. The flag only goes from false to true.
class PreventableEvent : public engine::BindingWrappable,
                         public AtExitCleanupBase {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"Event"};

  // The event's wrapper and the event. Both are empty when no wrapper can be
  // made; the emission then counts as not prevented.
  static std::pair<v8::Local<v8::Object>, PreventableEvent*> Create(
      v8::Isolate* isolate);

  bool default_prevented() const { return default_prevented_; }
  void PreventDefault() { default_prevented_ = true; }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 private:
  PreventableEvent();
  ~PreventableEvent() override;

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  bool default_prevented_ = false;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_PREVENTABLE_EVENT_H_
