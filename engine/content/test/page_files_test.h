// A test with a directory of its own for the page files it loads.
#ifndef ENGINE_CONTENT_TEST_PAGE_FILES_TEST_H_
#define ENGINE_CONTENT_TEST_PAGE_FILES_TEST_H_

#include <string>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine::test {

class PageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  // Writes `content` to `name` in the test's directory; returns its URL.
  std::string WriteFixture(const std::string& name,
                           const std::string& content) {
    NativePath path = temp_.GetPath().Append(name);
    EXPECT_TRUE(WriteFile(path, content));
    return "file://" + path.value();
  }

  ScopedTempDir temp_;
};

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_PAGE_FILES_TEST_H_
