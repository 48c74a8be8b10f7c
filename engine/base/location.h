// Location: where a task or callback was created (function, file, line), for
// logs and traces. FROM_HERE captures the current position. Locations point at
// string literals and are cheap to copy across threads.
#ifndef ENGINE_BASE_LOCATION_H_
#define ENGINE_BASE_LOCATION_H_

#include <string>

namespace engine {

class Location {
 public:
  constexpr Location() = default;
  constexpr Location(const char* function_name,
                     const char* file_name,
                     int line_number)
      : function_name_(function_name),
        file_name_(file_name),
        line_number_(line_number) {}

  // Null pointers when default-constructed.
  constexpr const char* function_name() const { return function_name_; }
  constexpr const char* file_name() const { return file_name_; }
  constexpr int line_number() const { return line_number_; }

  // "function@file:line", or "unknown" for a default-constructed location.
  std::string ToString() const;

 private:
  const char* function_name_ = nullptr;
  const char* file_name_ = nullptr;
  int line_number_ = -1;
};

}  // namespace engine

#define FROM_HERE ::engine::Location(__func__, __FILE__, __LINE__)

#endif  // ENGINE_BASE_LOCATION_H_
