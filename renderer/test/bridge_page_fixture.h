// A test of the world bridge in a real renderer: loads a page, runs scripts
// in its main world (0) and in the preload's isolated world (999, which has
// `worldBridge`), and reads their answers as text.
#ifndef RENDERER_TEST_BRIDGE_PAGE_FIXTURE_H_
#define RENDERER_TEST_BRIDGE_PAGE_FIXTURE_H_

#include <memory>
#include <optional>
#include <string>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "gtest/gtest.h"

namespace vornelle::test {

inline constexpr int kPreloadWorld = 999;

// The text of a script's answer: a string value as it is, a number, boolean,
// undefined or null spelled out, "error: <text>" for a failure, "?" for any
// other value.
std::string ReadScriptAnswer(const engine::FrameScriptResult& result);

class BridgePageTest : public engine::test::PageFilesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `html` (written to a file) and waits for its load to stop.
  [[nodiscard]] bool Load(const std::string& html);
  // Runs `source` in `world` and waits for the answer.
  std::string Run(int world, const std::string& source);
  std::string RunInPage(const std::string& source) { return Run(0, source); }
  std::string RunInPreload(const std::string& source) {
    return Run(kPreloadWorld, source);
  }

  engine::test::BrowserTestEnvironment environment_;
  std::unique_ptr<engine::WebContents> contents_;
  std::unique_ptr<engine::test::WebContentsRecorder> recorder_;
};

}  // namespace vornelle::test

#endif  // RENDERER_TEST_BRIDGE_PAGE_FIXTURE_H_
