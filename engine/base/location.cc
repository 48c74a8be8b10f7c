// Formatting of source locations.
#include "engine/base/location.h"

namespace engine {

// Joins the parts by appending; a null file name returns early, a null function name counts as
// empty, giving "@a.cc:7".
std::string Location::ToString() const {
  if (!file_name_)
    return "unknown";
  std::string out = function_name_ ? function_name_ : "";
  out += '@';
  out += file_name_;
  out += ':';
  out += std::to_string(line_number_);
  return out;
}

}  // namespace engine
