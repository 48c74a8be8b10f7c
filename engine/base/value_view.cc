// Views of generic values.
#include "engine/base/value_view.h"

namespace engine {

// Stores each type of value in the payload alternative at the matching position, which is what
// lets the index serve as the type. Scalars are copied; strings, blobs, dictionaries and lists are
// referred to in place, so changing the value can leave the view dangling.
ValueView::ValueView(const GenericValue& value) {
  switch (value.type()) {
    case GenericValue::Type::NONE:
      payload_ = std::monostate();
      break;
    case GenericValue::Type::BOOLEAN:
      payload_ = value.GetBool();
      break;
    case GenericValue::Type::INTEGER:
      payload_ = value.GetInt();
      break;
    case GenericValue::Type::DOUBLE:
      payload_ = value.GetDouble();
      break;
    case GenericValue::Type::STRING:
      payload_ = std::string_view(value.GetString());
      break;
    case GenericValue::Type::BINARY:
      payload_ = &value.GetBlob();
      break;
    case GenericValue::Type::DICT:
      payload_ = &value.GetDict();
      break;
    case GenericValue::Type::LIST:
      payload_ = &value.GetList();
      break;
  }
}

}  // namespace engine
