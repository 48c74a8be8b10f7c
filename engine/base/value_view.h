// ValueView: a read-only, non-owning view of a GenericValue (or of a bare
// dictionary or list), for code that reads values it does not own. The viewed
// value must outlive the view.
#ifndef ENGINE_BASE_VALUE_VIEW_H_
#define ENGINE_BASE_VALUE_VIEW_H_

#include <string_view>
#include <variant>

#include "engine/base/values.h"

namespace engine {

class ValueView {
 public:
  // The alternatives are in GenericValue::Type order, so index() is the type.
  using Payload = std::variant<std::monostate,
                               bool,
                               int,
                               double,
                               std::string_view,
                               const GenericValue::BlobStorage*,
                               const GenericValue::Dict*,
                               const GenericValue::List*>;

  explicit ValueView(const GenericValue& value);
  explicit ValueView(const GenericValue::Dict& dict) : payload_(&dict) {}
  explicit ValueView(const GenericValue::List& list) : payload_(&list) {}

  GenericValue::Type type() const {
    return static_cast<GenericValue::Type>(payload_.index());
  }
  const Payload& payload() const { return payload_; }

 private:
  Payload payload_;
};

inline ValueView MakeValueView(const GenericValue& value) {
  return ValueView(value);
}

}  // namespace engine

#endif  // ENGINE_BASE_VALUE_VIEW_H_
