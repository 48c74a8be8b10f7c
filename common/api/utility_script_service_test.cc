// The start message of the utility Node service as its receiver reads it: a
// well-formed one arrives whole, with the port pipe and the client end; a
// malformed one is a bad message that never reaches the handler.
#include "common/api/utility_script_service.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::ipc::Message;

// Sends start messages across an endpoint pair and watches two outcomes: what the handler received
// and which bad-message reports were raised. Deliver binds a fresh receiver for each message,
// sends from the other end and runs the loop until idle, while the observer installed in SetUp
// appends to reports_. The tests read both together, since a refused message must leave the result
// empty and add a report.
class UtilityScriptServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::ipc::SetBadMessageObserverForTesting(engine::BindRepeating(
        [](std::vector<std::string>* reports, const std::string& report) {
          reports->push_back(report);
        },
        engine::Unretained(&reports_)));
  }
  // The observer holds a bare pointer to reports_, so it has to be gone before the fixture is
  // destroyed.
  void TearDown() override { engine::ipc::SetBadMessageObserverForTesting({}); }

  // Binds a receiver, sends `message` from the other end, and returns what
  // the handler got (nothing when it did not run).
  std::optional<UtilityScriptStartParams> Deliver(Message message) {
    engine::ipc::Receiver<UtilityScriptService> receiver;
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    receiver.Bind(
        engine::ipc::PendingReceiver<UtilityScriptService>(std::move(ours)));
    std::optional<UtilityScriptStartParams> got;
    receiver.On<UtilityScriptStart>(engine::BindRepeating(
        [](std::optional<UtilityScriptStartParams>* got,
           UtilityScriptStartParams params) { *got = std::move(params); },
        engine::Unretained(&got)));
    theirs.get()->Send(std::move(message));
    // The handler writes through a bare pointer to the local `got`, so delivery must finish before
    // this returns; a refused message simply leaves it empty.
    task_environment_.RunUntilIdle();
    return got;
  }

  static UtilityScriptStartParams SampleParams() {
    UtilityScriptStartParams start;
    start.params.script_path = "/apps/echo/child.js";
    start.params.script_arguments = {"--level", "3"};
    start.params.node_arguments = {"--expose-gc"};
    // One end of the pair is enough, as the tests check only that it arrives valid.
    // url_loader_factory stays unset, and the well-formed case expects the record to be accepted
    // without it.
    start.params.message_port = engine::ipc::ScopedEndpoint::CreatePair().first;
    start.client = engine::ipc::PendingRemote<UtilityScriptServiceClient>(
        engine::ipc::ScopedEndpoint::CreatePair().first);
    return start;
  }

  engine::test::TaskEnvironment task_environment_;
  std::vector<std::string> reports_;
};

TEST_F(UtilityScriptServiceTest, AWellFormedStartArrivesWhole) {
  UtilityScriptStartParams start = SampleParams();
  std::optional<UtilityScriptStartParams> got =
      Deliver(Message::Build(0, UtilityScriptStart::kId, 0, 0, start));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->params.script_path, "/apps/echo/child.js");
  EXPECT_EQ(got->params.script_arguments,
            (std::vector<std::string>{"--level", "3"}));
  EXPECT_EQ(got->params.node_arguments,
            std::vector<std::string>{"--expose-gc"});
  EXPECT_TRUE(got->params.message_port.is_valid());
  EXPECT_TRUE(got->client.is_valid());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(UtilityScriptServiceTest, MalformedStartsAreRefused) {
  struct Case {
    const char* what;
    Message message;
  };
  std::vector<Case> cases;
  {
    UtilityScriptStartParams start = SampleParams();
    // One above the start method's id, 0x6BB5DE86, so no handler is registered for it.
    cases.push_back(
        {"another message id", Message::Build(0, 0x6BB5DE87, 0, 0, start)});
  }
  {
    UtilityScriptStartParams start = SampleParams();
    // The payload is sound; only the flag is wrong, because the start method is one-way.
    cases.push_back({"a request for a reply",
                     Message::Build(0, UtilityScriptStart::kId,
                                    Message::kExpectsResponse, 1, start)});
  }
  cases.push_back({"no payload", Message(0, UtilityScriptStart::kId, 0, 0)});
  {
    // The start record's reference points past the message.
    UtilityScriptStartParams start = SampleParams();
    Message message = Message::Build(0, UtilityScriptStart::kId, 0, 0, start);
    engine::ipc::MessageBytes bytes = message.TakeBytes();
    uint64_t far = 1u << 20;
    // The reference sits eight bytes into the payload; 1,048,576 takes it far beyond this short
    // message.
    std::memcpy(bytes.data() + Message::kHeaderBytes + 8, &far, sizeof(far));
    Message parsed;
    const char* error = nullptr;
    // Parsing has to succeed, so that the refusal comes from reading the record and not from the
    // message's framing.
    ASSERT_TRUE(Message::Parse(
        std::move(bytes), std::move(message.attachments()), &parsed, &error))
        << error;
    cases.push_back({"a record out of range", std::move(parsed)});
  }
  for (Case& c : cases) {
    // reports_ keeps growing across the cases, so each is measured from its own starting count and
    // must add exactly one.
    size_t reports_before = reports_.size();
    EXPECT_FALSE(Deliver(std::move(c.message))) << c.what;
    EXPECT_EQ(reports_.size(), reports_before + 1) << c.what;
  }
}

}  // namespace
}  // namespace vornelle
