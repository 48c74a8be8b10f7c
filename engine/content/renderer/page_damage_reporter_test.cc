// A page's change reports: one per task however many changes a script
// makes, the strongest reason of the task, only for a committed document
// that is watched.
#include "engine/content/renderer/page_damage_reporter.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

class PageDamageReporterTest : public test::BindingTest {
 protected:
  PageDamageReporterTest() {
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), "<body><p id=a>x</p></body>");
    context_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
    reporter_ = std::make_unique<PageDamageReporter>(BindRepeating(
        [](std::vector<PageDamageRecord>* reports,
           const PageDamageRecord& record) { reports->push_back(record); },
        &reports_));
  }
  ~PageDamageReporterTest() override {
    reporter_.reset();
    context_.reset();
  }

  void Eval(std::string_view source) {
    std::string output;
    ASSERT_TRUE(context_->RunScript(source, &output)) << output;
    isolate()->PerformMicrotaskCheckpoint();
  }

  // The reasons reported since the last call, after running the tasks.
  std::vector<PageDamageReason> Take() {
    environment_.RunUntilIdle();
    std::vector<PageDamageReason> reasons;
    for (const PageDamageRecord& record : reports_) {
      EXPECT_EQ(record.navigation_id, 7);
      reasons.push_back(record.reason);
    }
    reports_.clear();
    return reasons;
  }

  test::TaskEnvironment environment_;
  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> context_;
  std::vector<PageDamageRecord> reports_;
  std::unique_ptr<PageDamageReporter> reporter_;
};

using Reasons = std::vector<PageDamageReason>;

TEST_F(PageDamageReporterTest, OneReportATaskWithItsStrongestReason) {
  reporter_->Watch(document_.get(), 7);
  EXPECT_EQ(Take(), Reasons{PageDamageReason::kCommit});

  // Every kind of change in one script run: one report.
  Eval(
      "const p = document.getElementById('a');"
      "p.setAttribute('class', 'b'); p.firstChild.data = 'y';"
      "for (let i = 0; i < 50; ++i) document.body.append('z');"
      "p.remove();");
  EXPECT_EQ(Take(), Reasons{PageDamageReason::kMutation});

  // Nothing changed: nothing sent.
  EXPECT_EQ(Take(), Reasons{});

  // A resize with the changes its listeners make: one report, a resize.
  Eval("document.body.append('before');");
  reporter_->DidResize();
  Eval("document.body.append('after');");
  EXPECT_EQ(Take(), Reasons{PageDamageReason::kResize});
}

TEST_F(PageDamageReporterTest, OnlyAWatchedCommittedDocumentIsReported) {
  // The initial empty document (navigation 0) shows nothing.
  reporter_->Watch(document_.get(), 0);
  Eval("document.body.append('x');");
  reporter_->DidResize();
  EXPECT_EQ(Take(), Reasons{});

  // A document let go drops its waiting report and is no longer heard.
  reporter_->Watch(document_.get(), 7);
  Eval("document.body.append('x');");
  reporter_->Unwatch(document_.get());
  Eval("document.body.append('y');");
  EXPECT_EQ(Take(), Reasons{});

  // A reporter without a way to send (a sub-frame's) watches nothing.
  PageDamageReporter silent{PageDamageReporter::SendCallback()};
  silent.Watch(document_.get(), 7);
  Eval("document.body.append('z');");
  EXPECT_EQ(Take(), Reasons{});
}

}  // namespace
}  // namespace engine
