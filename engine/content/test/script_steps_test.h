// Tests of page features written as steps of page script: each test loads
// its steps as a page from a loopback server in a new WebContents and reads
// back what the page logged.
#ifndef ENGINE_CONTENT_TEST_SCRIPT_STEPS_TEST_H_
#define ENGINE_CONTENT_TEST_SCRIPT_STEPS_TEST_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gtest/gtest.h"

namespace engine::test {

// A page whose script runs `steps` (the body of an async function given
// `log`, `collect(stream)` and `turn()`, a wait for the next task) and
// then logs "done"; what the steps throw is logged as "threw Name: message".
inline LoopbackRoute ScriptStepsPage(const std::string& steps) {
  LoopbackRoute route;
  route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  route.body =
      "<!doctype html><script>(async () => {"
      "const log = (...parts) => console.log(parts.join(' '));"
      "const turn = () => new Promise((resolve) => setTimeout(resolve, 0));"
      "const collect = async (stream) => { const seen = [];"
      "  for await (const chunk of stream) seen.push(chunk);"
      "  return seen.join(','); };"
      "try {" +
      steps +
      "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
      "log('done'); })();</script>";
  return route;
}

class ScriptStepsTest : public ::testing::Test {
 protected:
  // Loads `steps` as a page ("/page"; "/empty" answers 204) in a new
  // WebContents and waits for its "done"; the console texts before it.
  std::vector<std::string> RunSteps(const std::string& steps) {
    LoopbackServer& server =
        *servers_.emplace_back(std::make_unique<LoopbackServer>());
    server.AddRoute("/page", ScriptStepsPage(steps));
    LoopbackRoute empty;
    empty.status = 204;
    server.AddRoute("/empty", empty);
    EXPECT_TRUE(server.Start());
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    auto recorder = std::make_unique<WebContentsRecorder>(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/page"))));
    std::vector<std::string> texts = recorder->WaitForConsoleTextsBefore("done");
    contents_.push_back(std::move(contents));
    recorders_.push_back(std::move(recorder));
    return texts;
  }

  BrowserTestEnvironment environment_;
  std::vector<std::unique_ptr<LoopbackServer>> servers_;
  std::vector<std::unique_ptr<WebContents>> contents_;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders_;
};

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_SCRIPT_STEPS_TEST_H_
