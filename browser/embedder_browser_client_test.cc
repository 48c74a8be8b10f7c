// EmbedderBrowserClient: the application locale's two copies with and
// without an IO thread, and the user agent's override and default.
#include "browser/embedder_browser_client.h"

#include <string>

#include "browser/app_lifecycle.h"
#include "common/api/application_identity.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/named_threads.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/base/waitable_event.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// The locale as the IO thread reads it.
std::string LocaleOnIoThread(engine::Thread& io_thread,
                             EmbedderBrowserClient& client) {
  // The task writes through pointers to these locals, so the function must not return before the
  // task has signalled.
  std::string locale;
  engine::WaitableEvent done;
  io_thread.task_runner()->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](EmbedderBrowserClient* client, std::string* locale,
                        engine::WaitableEvent* done) {
                       *locale = client->GetApplicationLocale();
                       // Signalling comes last: the waiting thread may read the string and leave
                       // the function as soon as it wakes.
                       done->Signal();
                     },
                     &client, &locale, &done));
  // This blocks for good if the IO thread is not running its tasks, so callers must have started
  // it.
  done.Wait();
  return locale;
}

TEST(EmbedderBrowserClientTest, LocaleWithoutAnIoThreadSetsBothCopies) {
  engine::test::TaskEnvironment task_environment;
  EmbedderBrowserClient client;
  // Constructing a client is enough to make it the one that Get returns.
  EXPECT_EQ(EmbedderBrowserClient::Get(), &client);
  client.SetApplicationLocale("de-AT");
  EXPECT_EQ(client.GetApplicationLocale(), "de-AT");

  // An IO thread that starts afterwards reads the same locale.
  engine::Thread io_thread("IO");
  ASSERT_TRUE(io_thread.StartWithOptions(
      {.message_pump_type = engine::MessagePumpType::kIO}));
  {
    engine::ScopedThreadRole io_role(engine::ThreadRole::kIO,
                                     io_thread.task_runner());
    EXPECT_EQ(LocaleOnIoThread(io_thread, client), "de-AT");

    // While the IO thread runs, its copy is written there.
    client.SetApplicationLocale("fr-CA");
    EXPECT_EQ(client.GetApplicationLocale(), "fr-CA");
    // The read is posted after the write of the new locale, and the thread's runner takes its
    // tasks in order, so it sees "fr-CA".
    EXPECT_EQ(LocaleOnIoThread(io_thread, client), "fr-CA");

    // The lifecycle answers with the client's locale.
    AppLifecycle lifecycle;
    EXPECT_EQ(lifecycle.GetApplicationLocale(), "fr-CA");
  }
  // The role has ended with the block above, before its thread stops.
  io_thread.Stop();
}

TEST(EmbedderBrowserClientTest, UserAgentOverrideAndDefault) {
  EmbedderBrowserClient client;
  // Kept as a copy, to compare with after the override has come and gone.
  const std::string default_agent = client.GetUserAgent();
  EXPECT_EQ(default_agent, BuildDefaultUserAgent());
  client.SetUserAgent("Custom/1.0");
  EXPECT_EQ(client.GetUserAgent(), "Custom/1.0");
  client.SetUserAgent("");
  EXPECT_EQ(client.GetUserAgent(), default_agent);
}

TEST(EmbedderBrowserClientTest, DelegateSlotAndLoggingSetUp) {
  // The hook below captures nothing, so it can reach the counter only because the counter is
  // static.
  static int later_phase_runs;
  // A static keeps its value if the test is repeated in one process, so it is set back on each
  // run.
  later_phase_runs = 0;
  EmbedderBrowserClient client(
      [](const engine::ProcessCommandLine&, bool first_phase) {
        if (!first_phase)
          ++later_phase_runs;
      });
  EXPECT_EQ(client.delegate(), nullptr);
  engine::ContentBrowserClient delegate;
  client.SetDelegate(&delegate);
  EXPECT_EQ(client.delegate(), &delegate);
  // The delegate is declared after the client and destroyed first; clearing the slot keeps the
  // client from holding a pointer to it.
  client.SetDelegate(nullptr);
  client.RunLoggingSetUp(engine::ProcessCommandLine(engine::ProcessCommandLine::kNoProgram));
  // The hook counts only calls with first_phase false, so RunLoggingSetUp must have made exactly
  // one such call.
  EXPECT_EQ(later_phase_runs, 1);
}

}  // namespace
}  // namespace vornelle
