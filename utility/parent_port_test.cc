// The parent port of a utility process, driven from script in one process:
// its peer is the test's end of the pipe, standing in for the main process.
#include "utility/parent_port.h"

#include <string>
#include <vector>

#include "common/api/port_end.h"
#include "common/at_exit_cleanup_base.h"
#include "common/builtin_modules.h"
#include "common/event_emitter.h"
#include "common/structured_clone.h"
#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/common/structured_clone_message.h"
#include "engine/ipc/endpoint_core.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::ipc::ScopedEndpoint;

// The main process's side of the pipe: records what arrives.
class RecordingEnd : public engine::ipc::EndpointClientInterface {
 public:
  explicit RecordingEnd(ScopedEndpoint end) : end_(std::move(end)) {}
  ~RecordingEnd() override {
    // Bind() registered this object as the endpoint's client, so it must be withdrawn before the
    // object goes. An end that was never bound has nothing to withdraw.
    if (bound_)
      end_.get()->Unbind();
  }
  // Kept apart from construction because sending and core()->peer_closed() are used without it;
  // just the test that reads posted messages binds.
  void Bind() {
    bound_ = true;
    end_.get()->Bind(this, engine::SingleThreadTaskRunner::GetCurrentDefault());
  }
  void OnEndpointMessage(engine::ipc::Message message) override {
    PortMessageRecord record;
    std::string error;
    // On a decoding failure the assertion returns from this method, so `received` holds decoded
    // records alone.
    ASSERT_TRUE(DecodePortMessage(message, &record, &error)) << error;
    received.push_back(std::move(record));
  }
  void OnEndpointPeerClosed(
      std::optional<engine::ipc::DisconnectReason>) override {
    peer_closed = true;
  }
  engine::ipc::EndpointCore* core() { return end_.get(); }

  std::vector<PortMessageRecord> received;
  bool peer_closed = false;

 private:
  ScopedEndpoint end_;
  bool bound_ = false;
};

// Joins the real module, loaded into a Node test environment, to a RecordingEnd through one
// endpoint pair. Messages are handled when the task environment runs, so a test has to drain it
// before checking what arrived.
class ParentPortTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    static constexpr BuiltinModuleEntry kModules[] = {
        {kEventEmitterModuleName, &InitializeEventEmitterModule},
        {kPortsModuleName, &InitializePortsModule},
        {kParentPortModuleName, &InitializeParentPortModule},
    };
    // The bindings must be registered before the script below asks for them with
    // process._linkedBinding.
    AddBuiltinModules(node_env().env(), kModules);
    auto [ours, theirs] = ScopedEndpoint::CreatePair();
    main_end_ = std::make_unique<RecordingEnd>(std::move(theirs));
    // The port is connected but still paused here, so no message can reach the emitter before a
    // test calls start().
    ParentPort::Get()->Initialize(std::move(ours));
    Run(R"js(
      const { EventEmitter } = require('events');
      process._linkedBinding('vornelle_event_emitter')
          .setEventEmitterPrototype(EventEmitter.prototype);
      globalThis.binding = process._linkedBinding('vornelle_parent_port');
      globalThis.parentPort = new EventEmitter();
      binding.setEmitter(parentPort);
      globalThis.log = [];
      parentPort.on('message', ({ data, ports }) =>
          log.push(`${data}${ports.length ? '+' + ports.length : ''}`));
    )js");
  }
  void TearDown() override {
    {
      v8::HandleScope scope(isolate());
      // Deletes the port while the isolate still exists, since it holds V8 handles. It also keeps
      // tests apart: a closed port left behind would ignore the next SetUp's Initialize().
      AtExitCleanupBase::CleanupAll();
    }
    main_end_.reset();
    NodeTest::TearDown();
    task_environment_.RunUntilIdle();
  }

  // Sends `text` (as a structured clone) from the main process's side.
  void SendFromMain(const std::string& text, size_t port_count = 0) {
    v8::HandleScope scope(isolate());
    engine::StructuredCloneMessage clone;
    ASSERT_TRUE(SerializeScriptValue(
        isolate(),
        v8::String::NewFromUtf8(isolate(), text.c_str()).ToLocalChecked(),
        &clone));
    PortMessageRecord record;
    record.data.assign(clone.data(), clone.data() + clone.size());
    // The other end of each pair is destroyed at once; the tests look at the number of ports, not
    // at traffic through them.
    for (size_t i = 0; i < port_count; ++i)
      record.ports.push_back(ScopedEndpoint::CreatePair().first);
    main_end_->core()->Send(BuildPortMessage(record));
  }

  std::string TakeLog() {
    // Delivery is asynchronous, so pending tasks run before the log is read. The splice empties
    // the log, and each call therefore returns just the entries added since the last one.
    task_environment_.RunUntilIdle();
    return RunToString("log.splice(0, log.length).join('|')");
  }

  engine::test::TaskEnvironment task_environment_;
  std::unique_ptr<RecordingEnd> main_end_;
};

TEST_F(ParentPortTest, MessagesWaitForStartAndArriveInOrder) {
  SendFromMain("one");
  SendFromMain("two", /*port_count=*/2);
  // The empty log shows that both messages are being held, as nothing has called start() yet.
  EXPECT_EQ(TakeLog(), "");
  Run("binding.start()");
  // The log handler appends the port count, so "two" with 2 ports reads "two+2", while "one" with
  // none stays bare.
  EXPECT_EQ(TakeLog(), "one|two+2");
  Run("binding.pause()");
  // Sent while paused: the message must be kept and delivered after the next start(), not lost.
  SendFromMain("three");
  EXPECT_EQ(TakeLog(), "");
  Run("binding.start()");
  EXPECT_EQ(TakeLog(), "three");
}

TEST_F(ParentPortTest, PostsReachTheMainProcessWithTheirPorts) {
  main_end_->Bind();
  Run(R"js(
    const { createPortPair } = process._linkedBinding('vornelle_ports');
    const pair = createPortPair();
    binding.postMessage('hello', [pair.port2]);
    binding.postMessage();
  )js");
  // This post fails while its transfer list is checked, so it adds nothing to the two messages
  // counted below.
  EXPECT_EQ(RunExpectingException("binding.postMessage(1, [{}])"),
            "TypeError: Transfer list item 0 is not a PortEnd (second "
            "argument, transfer)");
  task_environment_.RunUntilIdle();
  ASSERT_EQ(main_end_->received.size(), 2u);
  EXPECT_EQ(main_end_->received[0].ports.size(), 1u);
  EXPECT_FALSE(main_end_->received[0].data.empty());
  // A post without arguments still arrives as a message, but its data has no bytes at all.
  EXPECT_TRUE(main_end_->received[1].data.empty());
}

TEST_F(ParentPortTest, PostingAfterTheMainProcessClosedDoesNothing) {
  // Destroying the peer closes the pipe. The port learns of it when the tasks run, which is why
  // is_connected() is checked after draining.
  main_end_.reset();
  Run("binding.start()");
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(ParentPort::Get()->is_connected());
  Run("binding.postMessage('nobody listens'); binding.start();");
  EXPECT_EQ(TakeLog(), "");
}

// The singleton belongs to no wrapper: deleting it (the at-exit cleanup does)
// clears the process-wide pointer, and the next use makes a fresh port that
// the old connection no longer reaches.
TEST_F(ParentPortTest, DeletingTheSingletonClearsItsPointer) {
  ASSERT_NE(ParentPort::GetIfExists(), nullptr);
  {
    v8::HandleScope scope(isolate());
    AtExitCleanupBase::CleanupAll();
  }
  EXPECT_EQ(ParentPort::GetIfExists(), nullptr);
  task_environment_.RunUntilIdle();
  // The deleted port took its connector with it, and that closed the pipe. The state is read from
  // the core, since this end was never bound.
  EXPECT_TRUE(main_end_->core()->peer_closed());
  // The module's functions still work, on a new unconnected port.
  Run("binding.postMessage('into nothing'); binding.start();");
  // The script calls above made this port through Get(). It was never given an endpoint, so it is
  // not connected.
  ASSERT_NE(ParentPort::GetIfExists(), nullptr);
  EXPECT_FALSE(ParentPort::GetIfExists()->is_connected());
}

}  // namespace
}  // namespace vornelle
