// DocumentScriptTest: a fixture for tests of page script in a parsed
// document with no frame: Load() parses the document and makes its script
// context, Eval() runs a script and gives its result, or "threw <what>".
#ifndef ENGINE_CONTENT_RENDERER_DOCUMENT_SCRIPT_TEST_FIXTURE_H_
#define ENGINE_CONTENT_RENDERER_DOCUMENT_SCRIPT_TEST_FIXTURE_H_

#include <memory>
#include <string>
#include <string_view>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"

namespace engine::test {

class DocumentScriptTest : public BindingTest {
 protected:
  ~DocumentScriptTest() override { context_.reset(); }

  void Load(std::string_view url, std::string_view html) {
    document_ = DomDocument::Create(std::string(url));
    ParseHtmlDocument(document_.get(), html);
    context_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }

  std::string Eval(std::string_view source) {
    std::string output;
    if (!context_->RunScript(source, &output))
      return "threw " + output;
    return output;
  }

  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> context_;
};

// A row of a table of scripts and the results they must give.
struct ScriptCase {
  const char* script;
  const char* expected;
};

}  // namespace engine::test

#endif  // ENGINE_CONTENT_RENDERER_DOCUMENT_SCRIPT_TEST_FIXTURE_H_
