// The port message check and the connector's answer to a bad message: what
// another process writes on a port's pipe reaches no delegate unless it is a
// well-formed port message.
#include "engine/content/interfaces/message_port_connector.h"

#include <string>
#include <tuple>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/endpoint_core.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ipc::Message;
using ipc::ScopedEndpoint;

constexpr uint32_t kPortMessageId = message_port_channel::PostMessage::kId;

// The port messages of a pipe that another process could write: anything but
// a well-formed message is refused before it reaches script.
TEST(PortMessageValidationTest, RefusesMalformedMessages) {
  auto valid = [] {
    PortMessageRecord record;
    record.data = {1, 2, 3};
    return BuildPortMessage(record);
  };
  struct Case {
    const char* what;
    Message message;
    const char* error;  // null: accepted
  };
  std::vector<Case> cases;
  cases.push_back({"a well-formed message", valid(), nullptr});
  {
    PortMessageRecord record;
    record.ports.push_back(ScopedEndpoint::CreatePair().first);
    cases.push_back(
        {"a message with a port", BuildPortMessage(record), nullptr});
  }
  cases.push_back({"another message id",
                   [] {
                     PortMessageRecord record;
                     return Message::Build(0, 7, 0, 0, record);
                   }(),
                   "unknown port message id 7"});
  cases.push_back({"another interface",
                   [] {
                     PortMessageRecord record;
                     return Message::Build(3, kPortMessageId, 0, 0, record);
                   }(),
                   "port message on interface 3"});
  cases.push_back({"a request flag",
                   [] {
                     PortMessageRecord record;
                     return Message::Build(0, kPortMessageId,
                                           Message::kExpectsResponse, 1,
                                           record);
                   }(),
                   "port message with flags 1"});
  cases.push_back(
      {"no payload", Message(0, kPortMessageId, 0, 0), "port message: "});
  {
    // A port entry that names no handle.
    struct BarePorts {
      std::vector<uint8_t> value;
      std::vector<uint64_t> ports;
      static constexpr auto Fields() {
        return std::make_tuple(ipc::RecordField(&BarePorts::value),
                               ipc::RecordField(&BarePorts::ports));
      }
    } bare{{}, {~uint64_t{0}}};
    cases.push_back({"a port without a pipe",
                     Message::Build(0, kPortMessageId, 0, 0, bare),
                     "transferred port 0 has no pipe"});
  }
  {
    // A port entry that names a handle the message does not have.
    struct BarePorts {
      std::vector<uint8_t> value;
      std::vector<uint64_t> ports;
      static constexpr auto Fields() {
        return std::make_tuple(ipc::RecordField(&BarePorts::value),
                               ipc::RecordField(&BarePorts::ports));
      }
    } bare{{}, {5}};
    cases.push_back({"a handle out of range",
                     Message::Build(0, kPortMessageId, 0, 0, bare),
                     "port message: "});
  }
  for (Case& c : cases) {
    PortMessageRecord out;
    std::string error;
    bool ok = DecodePortMessage(c.message, &out, &error);
    if (!c.error) {
      EXPECT_TRUE(ok) << c.what << ": " << error;
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

// What a port does with a bad message from its peer: reports it, closes, and
// hands nothing on.
class RecordingDelegate : public MessagePortConnector::Delegate {
 public:
  void OnPortMessage(PortMessageRecord message) override {
    values.push_back(message.data);
  }
  void OnPortPipeClosed() override { ++closed; }
  std::vector<std::vector<uint8_t>> values;
  int closed = 0;
};

TEST(MessagePortConnectorTest, ABadMessageIsReportedAndClosesThePort) {
  test::TaskEnvironment task_environment;
  std::vector<std::string> reports;
  ipc::SetBadMessageObserverForTesting(BindRepeating(
      [](std::vector<std::string>* reports, const std::string& report) {
        reports->push_back(report);
      },
      Unretained(&reports)));
  auto [ours, theirs] = ScopedEndpoint::CreatePair();
  RecordingDelegate delegate;
  MessagePortConnector connector(std::move(ours), &delegate);
  PortMessageRecord good;
  good.data = {9};
  theirs.get()->Send(BuildPortMessage(good));
  PortMessageRecord unknown;
  theirs.get()->Send(Message::Build(0, 1, 0, 0, unknown));
  theirs.get()->Send(BuildPortMessage(good));
  connector.Resume();
  task_environment.RunUntilIdle();
  EXPECT_EQ(delegate.values, std::vector<std::vector<uint8_t>>{{9}});
  EXPECT_EQ(delegate.closed, 1);
  EXPECT_FALSE(connector.is_open());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("unknown port message id 1"), std::string::npos)
      << reports[0];
  EXPECT_TRUE(theirs.get()->peer_closed());
  ipc::SetBadMessageObserverForTesting({});
}

}  // namespace
}  // namespace engine
