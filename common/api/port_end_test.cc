// Message ports seen from script in one process (createPortPair, PortEnd,
// transfers, closing) and what a port does with clone bytes that do not read.
#include "common/api/port_end.h"

#include <string>
#include <vector>

#include "common/at_exit_cleanup_base.h"
#include "common/builtin_modules.h"
#include "common/event_emitter.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/endpoint_core.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::ipc::Message;
using engine::ipc::ScopedEndpoint;

class PortEndTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    static constexpr BuiltinModuleEntry kModules[] = {
        {kEventEmitterModuleName, &InitializeEventEmitterModule},
        {kPortsModuleName, &InitializePortsModule},
    };
    AddBuiltinModules(node_env().env(), kModules);
    Run(R"js(
      process._linkedBinding('vornelle_event_emitter')
          .setEventEmitterPrototype(require('events').EventEmitter.prototype);
      globalThis.ports = process._linkedBinding('vornelle_ports');
      globalThis.log = [];
      globalThis.record = (port, name) => {
        port.on('message', (event) => log.push(
            `${name}:${typeof event.data === 'object'
                ? JSON.stringify(event.data) : String(event.data)}` +
            (event.ports.length ? `+${event.ports.length}` : '')));
        port.on('close', () => log.push(`${name}:closed`));
      };
    )js");
  }
  void TearDown() override {
    {
      v8::HandleScope scope(isolate());
      AtExitCleanupBase::CleanupAll();
    }
    NodeTest::TearDown();
    task_environment_.RunUntilIdle();
  }

  // Runs the posted tasks (deliveries), then returns the log and empties it.
  std::string TakeLog() {
    task_environment_.RunUntilIdle();
    return RunToString("log.splice(0, log.length).join('|')");
  }

  engine::test::TaskEnvironment task_environment_;
};

TEST_F(PortEndTest, MessagesWaitForStartAndArriveInOrderAsClones) {
  Run(R"js(
    const { port1, port2 } = ports.createPortPair();
    globalThis.pair = { port1, port2 };
    record(port2, 'b');
    port1.postMessage('one');
    port1.postMessage({ n: 2, list: [1, 2] });
    port1.postMessage();
  )js");
  // Nothing arrives before start().
  EXPECT_EQ(TakeLog(), "");
  Run("pair.port2.start()");
  EXPECT_EQ(TakeLog(), R"(b:one|b:{"n":2,"list":[1,2]}|b:undefined)");
  // Values arrive as themselves, not as JSON.
  Run(R"js(
    pair.port2.removeAllListeners('message');
    pair.port2.on('message', ({ data }) => log.push(
        [data.map instanceof Map, data.map.get('k'), data.date instanceof Date,
         data.bytes instanceof Uint8Array, data.bytes[1]].join()));
    pair.port1.postMessage({ map: new Map([['k', 'v']]), date: new Date(0),
                             bytes: new Uint8Array([7, 8]) });
  )js");
  EXPECT_EQ(TakeLog(), "true,v,true,true,8");
  // The other direction works the same once its end starts.
  Run(R"js(
    record(pair.port1, 'a');
    pair.port2.postMessage('back');
    pair.port1.start();
  )js");
  EXPECT_EQ(TakeLog(), "a:back");
  EXPECT_EQ(RunToString("pair.port1 instanceof ports.PortEnd && "
                        "pair.port1 instanceof require('events').EventEmitter"),
            "true");
}

// Every message event is a plain object of its own, with its own ports list,
// made in the receiving port's context; an emit the application put on the
// port is the one called.
TEST_F(PortEndTest, EachMessageEventIsAFreshPlainObject) {
  Run(R"js(
    globalThis.events = [];
    const { port1, port2 } = ports.createPortPair();
    globalThis.pair = { port1, port2 };
    port2.on('message', (event) => {
      event.ports.push('mark');
      events.push(event);
    });
    port2.start();
    port1.postMessage(1);
    port1.postMessage(2);
  )js");
  task_environment_.RunUntilIdle();
  EXPECT_EQ(RunToString(R"js(
    [events.length, events[0] !== events[1],
     events[0].ports !== events[1].ports, events[1].ports.length,
     Object.getPrototypeOf(events[0]) === Object.prototype,
     Array.isArray(events[0].ports),
     Object.keys(events[0]).join('+')].join()
  )js"),
            "2,true,true,1,true,true,data+ports");
  Run(R"js(
    pair.port2.emit = function (name, event) {
      log.push(`own emit:${name}:${event.data}`);
    };
    pair.port1.postMessage('x');
  )js");
  EXPECT_EQ(TakeLog(), "own emit:message:x");
}

TEST_F(PortEndTest, BadTransferListsThrowAndChangeNothing) {
  Run(R"js(
    globalThis.a = ports.createPortPair();
    globalThis.b = ports.createPortPair();
    globalThis.c = ports.createPortPair();
    c.port1.close();
  )js");
  struct Case {
    const char* call;
    const char* error;
  };
  // clang-format off
  const Case kCases[] = {
      {"a.port1.postMessage(1, 'nope')",
       "TypeError: The second argument (transfer) must be an array of PortEnd "
       "objects"},
      // A non-port is found before any port is looked at further.
      {"a.port1.postMessage(1, [c.port1, null])",
       "TypeError: Transfer list item 1 is not a PortEnd (second argument, "
       "transfer)"},
      {"a.port1.postMessage(1, [b.port1, a.port1])",
       "Error: Transfer list item 1 is the PortEnd the message is posted on"},
      {"a.port1.postMessage(1, [b.port1, b.port2, b.port1])",
       "Error: Transfer list item 2 is a duplicate."},
      {"a.port1.postMessage(1, [b.port1, c.port1])",
       "Error: Transfer list item 1 is a PortEnd that is closed or was "
       "transferred already."},
      {"a.port1.postMessage(() => 1)",
       "Error: The value could not be cloned."},
      {"a.port1.postMessage.call({}, 1)",
       "TypeError: Illegal invocation: the receiver is not an instance of the "
       "class PortEnd"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(RunExpectingException(c.call), c.error) << c.call;
  // Nothing was sent and the ports named in the failed lists still work.
  Run(R"js(
    record(a.port2, 'a2');
    record(b.port2, 'b2');
    a.port2.start();
    b.port2.start();
    b.port1.postMessage('b still entangled');
  )js");
  EXPECT_EQ(TakeLog(), "b2:b still entangled");
}

TEST_F(PortEndTest, ClosingOneEndClosesTheStartedPeerOnce) {
  Run(R"js(
    globalThis.pair = ports.createPortPair();
    record(pair.port1, 'a');
    record(pair.port2, 'b');
    pair.port2.start();
    pair.port1.close();
    pair.port1.close();
    pair.port1.postMessage('after close');
  )js");
  EXPECT_EQ(TakeLog(), "a:closed|b:closed");
  // A paused end learns of its peer's close only when it starts, after the
  // messages that came before.
  Run(R"js(
    globalThis.second = ports.createPortPair();
    record(second.port2, 'd');
    second.port1.postMessage('last words');
    second.port1.close();
  )js");
  EXPECT_EQ(TakeLog(), "");
  Run("second.port2.start()");
  EXPECT_EQ(TakeLog(), "d:last words|d:closed");
}

// A port keeps what was queued on it when it travels in a message, whether it
// was never started (its pipe moves as it is) or had started (what reaches it
// afterwards is relayed, including a message already on its way).
TEST_F(PortEndTest, TransferredPortsKeepTheirQueuedMessages) {
  Run(R"js(
    globalThis.carrier = ports.createPortPair();
    globalThis.fresh = ports.createPortPair();
    globalThis.used = ports.createPortPair();
    globalThis.received = {};
    carrier.port2.on('message', ({ data, ports: list }) => {
      log.push(`carried ${data} with ${list.length}`);
      record(list[0], data);
      received[data] = list[0];
      list[0].start();
    });
    carrier.port2.start();
    fresh.port1.postMessage('fresh 1');
    carrier.port1.postMessage('fresh', [fresh.port2]);
    fresh.port1.postMessage('fresh 2');
    record(used.port2, 'used before');
    used.port2.start();
    used.port1.postMessage('seen');
  )js");
  EXPECT_EQ(TakeLog(),
            "carried fresh with 1|used before:seen|fresh:fresh 1|"
            "fresh:fresh 2");
  Run(R"js(
    used.port1.postMessage('on its way');
    carrier.port1.postMessage('used', [used.port2]);
    used.port1.postMessage('after transfer');
    // The transferred-away object neither posts nor starts.
    used.port2.postMessage('from a transferred port');
    used.port2.start();
  )js");
  EXPECT_EQ(TakeLog(),
            "carried used with 1|used:on its way|used:after transfer");
  // Replies go back through the relay, and a close passes it too.
  Run(R"js(
    record(used.port1, 'origin');
    used.port1.start();
    received.used.postMessage('reply');
  )js");
  EXPECT_EQ(TakeLog(), "origin:reply");
  Run("received.used.close()");
  EXPECT_EQ(TakeLog(), "used:closed|origin:closed");
}

// A port whose clone bytes are not a valid message closes instead of passing
// anything to script.
TEST_F(PortEndTest, InvalidCloneBytesCloseThePort) {
  auto [ours, theirs] = ScopedEndpoint::CreatePair();
  v8::Local<v8::Object> port;
  ASSERT_TRUE(JsPortEnd::Create(isolate(), std::move(ours)).ToLocal(&port));
  node_env().SetGlobal("lonePort", port);
  Run("record(lonePort, 'lone'); lonePort.start();");
  PortMessageRecord garbage;
  garbage.data = {0xFF, 0x13, 0x42, 0x42};
  theirs.get()->Send(BuildPortMessage(garbage));
  EXPECT_EQ(TakeLog(), "lone:closed");
  EXPECT_TRUE(theirs.get()->peer_closed());
}

}  // namespace
}  // namespace vornelle
