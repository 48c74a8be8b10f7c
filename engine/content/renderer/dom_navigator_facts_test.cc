// A page's navigator and Notification.permission answer from the facts its
// frame received, without a call to the main process: a main process that
// holds its end of the frame's channel and never answers cannot hold the
// page.
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// A window client whose requests go into a pipe that nobody reads until AnswerPermissionRequests
// is called. Page script that waited for the main process would therefore hang, while whatever it
// reads from `facts` is there at once. The remaining overrides are the least the interface asks
// for.
class SilentMainProcessWindow : public DomWindowClient {
 public:
  // Keeps the receiving end instead of dropping it, so that the pipe stays connected and requests
  // stay pending rather than failing.
  SilentMainProcessWindow() {
    unanswered_ = remote_.BindNewPipeAndPassReceiver();
  }
  ipc::Remote<FramePageRequests>* GetPageRequests() override {
    return &remote_;
  }
  // Hands out the address of the public member, so a test changes what later contexts see by
  // assigning to `facts`.
  const NavigatorInfoRecord* GetNavigatorInfo() override { return &facts; }
  void AddConsoleMessage(ConsoleMessageLevel level,
                         std::string text,
                         int32_t line,
                         std::string source) override {}
  ScriptDialogAnswer RunScriptDialog(
      ScriptDialogKind kind,
      const std::string& message,
      const std::string& default_prompt_text) override {
    return ScriptDialogAnswer();
  }
  const std::string& GetWindowName() const override { return name_; }
  void SetWindowName(std::string new_name) override { name_ = new_name; }
  const ScreenInfoRecord& GetScreenInfo() const override { return screen_; }
  void RequestMoveResize(const WindowRectRecord& bounds) override {}
  bool IsHiddenAndThrottled() const override { return false; }

  // From now on the main process answers permission requests with
  // `answer`.
  void AnswerPermissionRequests(PageNotificationPermission answer) {
    // Moves the held end into a live receiver. It can be done once per window, since `unanswered_`
    // is empty afterwards.
    receiver_ = std::make_unique<ipc::Receiver<FramePageRequests>>(
        std::move(unanswered_));
    // `answer` is bound as the handler's first argument, so each request gets the same reply
    // whatever its contents.
    receiver_->On<frame_page_requests::RequestNotificationPermission>(
        BindRepeating(
            [](PageNotificationPermission answer, PageRequestEmptyRecord,
               ipc::ReplyCallback<PageNotificationPermissionReply> reply) {
              std::move(reply).Run(PageNotificationPermissionReply{answer});
            },
            answer));
  }

  // Set by the tests before they attach this window to a context.
  NavigatorInfoRecord facts;

 private:
  ipc::Remote<FramePageRequests> remote_;
  // Held open and never read: what a main process that stopped answering
  // looks like from here.
  ipc::PendingReceiver<FramePageRequests> unanswered_;
  // Null until AnswerPermissionRequests is called.
  std::unique_ptr<ipc::Receiver<FramePageRequests>> receiver_;
  std::string name_;
  ScreenInfoRecord screen_;
};

// Gives each test a parsed page and a context of world 0 attached to the silent window. Tests that
// need other facts make a further context on the same document.
class DomNavigatorFactsTest : public test::BindingTest {
 protected:
  DomNavigatorFactsTest() {
    // With the explicit policy V8 does not run promise reactions by itself when a script returns;
    // Eval does it at a fixed point.
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    // The facts are filled in before the context is attached to the window, since a context goes
    // on using the ones it has read.
    window_.facts.user_agent = "Agent/3.0 (facts)";
    window_.facts.languages = {"de-DE", "de"};
    document_ = DomDocument::Create("https://example.test/page.html");
    ParseHtmlDocument(document_.get(), "<body>");
    context_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
    context_->set_window_client(&window_);
  }
  // The context holds a plain pointer to `window_`, so it goes first, while the window, the
  // document and the isolate still exist.
  ~DomNavigatorFactsTest() override { context_.reset(); }

  std::string Eval(std::string_view source) {
    std::string output;
    // The result is taken before the microtasks run, so what a promise reaction changes shows up
    // only in the next Eval.
    bool ok = context_->RunScript(source, &output);
    isolate()->PerformMicrotaskCheckpoint();
    // On failure `output` holds the error text, and the prefix tells it apart from a script's own
    // result.
    return ok ? output : "threw " + output;
  }

  // Declared before `window_`, so the task environment is in place when that member binds its pipe
  // and is still there when the pipe goes away.
  test::TaskEnvironment tasks_{test::TaskEnvironment::MainThreadType::kIO};
  SilentMainProcessWindow window_;
  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> context_;
};

// The pipe has no reader in this test, so its finishing at all shows that navigator asks nobody.
// navigator.language is the first entry of the list, "de-DE".
TEST_F(DomNavigatorFactsTest, AnswersFromTheFramesFactsWithoutAsking) {
  EXPECT_EQ(Eval("[navigator.userAgent, navigator.language, "
                 "navigator.languages.join()].join('|')"),
            "Agent/3.0 (facts)|de-DE|de-DE,de");
  // A context keeps the facts of its document.
  window_.facts.user_agent = "Agent/4.0 (next document)";
  // The first Eval already read the facts, so the change made just above must not show in this
  // context.
  EXPECT_EQ(Eval("navigator.userAgent"), "Agent/3.0 (facts)");
  // Facts without languages still give the page one.
  window_.facts = NavigatorInfoRecord{"Agent/5.0", {}};
  // Only a new context picks up the replaced facts. Their language list is empty, and the page
  // then sees "en-US".
  auto other = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  other->set_window_client(&window_);
  std::string output;
  ASSERT_TRUE(other->RunScript(
      "navigator.userAgent + '|' + navigator.languages.join()", &output));
  EXPECT_EQ(output, "Agent/5.0|en-US");
}

TEST_F(DomNavigatorFactsTest, NotificationPermissionComesWithTheFacts) {
  const std::pair<PageNotificationPermission, const char*> kFacts[] = {
      {PageNotificationPermission::kDenied, "denied"},
      {PageNotificationPermission::kDefault, "default"},
      {PageNotificationPermission::kGranted, "granted"},
  };
  // Each permission needs its own context, because one that has read its facts would keep the
  // earlier answer.
  for (const auto& [permission, name] : kFacts) {
    SCOPED_TRACE(name);
    // Must be set before the new context is attached and its script runs.
    window_.facts.notification_permission = permission;
    auto context = std::make_unique<DomScriptContext>(isolate(), document_, 0);
    context->set_window_client(&window_);
    std::string output;
    ASSERT_TRUE(context->RunScript("Notification.permission", &output));
    EXPECT_EQ(output, name);
  }
}

// A requestPermission answer is the permission from then on; the facts
// stay what the frame was sent.
TEST_F(DomNavigatorFactsTest, PermissionAnswerRefreshesNotificationPermission) {
  window_.facts.notification_permission = PageNotificationPermission::kDefault;
  auto context = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  context->set_window_client(&window_);
  // The reader is connected before the script runs, so the request below will get an answer.
  window_.AnswerPermissionRequests(PageNotificationPermission::kGranted);
  // Its address goes to the script function `quit`, so it has to live until that function has run;
  // Run below does not return before then.
  RunLoop answered;
  {
    // The handles are needed only while the function is installed, so the scope closes before the
    // loop runs.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Context> local = context->context();
    // Creating the function and setting the global property need the context entered.
    v8::Context::Scope context_scope(local);
    v8::Local<v8::Function> quit =
        v8::Function::New(
            local,
            [](const v8::FunctionCallbackInfo<v8::Value>& info) {
              // The data comes back as the same External that was passed when the function was
              // made, holding the RunLoop's address.
              static_cast<RunLoop*>(info.Data().As<v8::External>()->Value())
                  ->Quit();
            },
            v8::External::New(isolate(), &answered))
            .ToLocalChecked();
    v8::Local<v8::String> name =
        v8::String::NewFromUtf8Literal(isolate(), "quit");
    ASSERT_TRUE(local->Global()->Set(local, name, quit).FromMaybe(false));
  }
  std::string output;
  // The script's value is computed before the reply can arrive, so it holds only the first entry,
  // "default". The reaction later appends the answer and the permission read after it.
  ASSERT_TRUE(context->RunScript(
      "var seen = [Notification.permission];"
      "Notification.requestPermission().then(answer => {"
      "  seen.push(answer, Notification.permission); quit(); });"
      "seen.join()",
      &output));
  EXPECT_EQ(output, "default");
  // Runs tasks until the reaction calls quit(), which it does only after both values were pushed.
  answered.Run();
  // `seen` is a global `var`, so a second script in the same context can read it. The facts still
  // say kDefault, so the last "granted" can only come from the reply.
  ASSERT_TRUE(context->RunScript("seen.join()", &output));
  EXPECT_EQ(output, "default,granted,granted");
}

}  // namespace
}  // namespace engine
