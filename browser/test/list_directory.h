// ListDirectory: the names in a directory, for tests that check what was
// written to disk.
#ifndef BROWSER_TEST_LIST_DIRECTORY_H_
#define BROWSER_TEST_LIST_DIRECTORY_H_

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/native_path.h"

namespace vornelle::test {

// The names of the entries of |path|, sorted; empty when it cannot be listed.
inline std::vector<std::string> ListDirectory(const engine::NativePath& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(path.value(), error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vornelle::test

#endif  // BROWSER_TEST_LIST_DIRECTORY_H_
