// The world bridge in real renderers: values passed between a page's main
// world and the preload's isolated world (primitives, objects, arrays, typed
// arrays, promises and functions both ways, errors, cycles, the depth limit,
// identity within one call and copies across calls, document nodes), values
// published on the page's window, and the module's other functions.
#include <string>

#include "engine/base/command_line.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "renderer/test/bridge_page_fixture.h"

namespace vornelle::test {
namespace {

using ::testing::HasSubstr;

struct Case {
  const char* source;
  const char* expected;
};

// Runs each case's source as the body of an async function in `world` and
// expects its result as text; `contains` matches a part of it only.
class BridgeValuesTest : public BridgePageTest {
 protected:
  void ExpectCases(int world, const Case* cases, size_t count,
                   bool contains = false) {
    for (size_t i = 0; i < count; ++i) {
      const std::string answer = Run(
          world, std::string("(async () => String(await (async () => {") +
                     cases[i].source + "})()))()");
      if (contains)
        EXPECT_THAT(answer, HasSubstr(cases[i].expected)) << cases[i].source;
      else
        EXPECT_EQ(answer, cases[i].expected) << cases[i].source;
    }
  }
};

constexpr char kPage[] =
    "<p id=p>text</p><script>var pageGlobal = 1;"
    "window.holder = {};</script>";

// The preload's published API.
constexpr char kPublishApi[] = R"(
  const shared = { n: 1 };
  worldBridge.publishToWorld(0, 'api', {
    num: 5, str: 'a', nul: null, undef: undefined, yes: true,
    sym: Symbol.for('bridge'), big: 10n,
    nested: { a: { b: [1, { c: 'deep' }] } },
    shared: { left: shared, right: shared },
    typed: new Uint8Array([1, 2, 3]),
    date: new Date(0), map: new Map([[1, 'one']]),
    symbolKeyed: { [Symbol.for('k')]: 'by symbol' },
    echo: (v) => v,
    identity: (a, b) => a === b,
    keep: (v) => { globalThis.kept = v; return true; },
    sameAsKept: (v) => v === globalThis.kept,
    call: (callback, ...args) => callback(...args),
    later: (v) => Promise.resolve(v),
    rejectLater: (v) => Promise.reject(v),
    settle: (p) => p.then((v) => 'got ' + v, (e) => 'caught ' + e.message),
    receiver: function () { return this === globalThis ? 'global' : typeof this; },
    fail: () => { throw new TypeError('bad thing'); },
    failWith: (v) => { throw v; },
    selfRef: () => { const o = { name: 'o' }; o.self = o; return o; },
    selfArray: () => { const a = []; a.push(a); return a; },
    deepArray: (n) => { let v = 1; for (let i = 0; i < n; ++i) v = [v]; return v; },
    deepObject: (n) => { let v = 1; for (let i = 0; i < n; ++i) v = { v }; return v; },
    error: () => new RangeError('ranged'),
    getter: () => ({ get g() { return 'got'; } }),
    mapWithFunction: () => new Map([[1, () => 1]]),
    holes: () => { const a = [1, , 3]; a.extra = 1; return a; },
    paragraph: () => document.getElementById('p'),
    isBody: (node) => node === document.body,
    isBlob: (blob) => blob instanceof Blob && !(blob instanceof File),
    tellType: (v) => Object.prototype.toString.call(v),
    hidden: () => Object.defineProperty({ shown: 1 }, 'hidden', { value: 2 }),
  });
  'published'
)";

TEST_F(BridgeValuesTest, ValuesCrossBothWays) {
  ASSERT_TRUE(Load(kPage));
  ASSERT_EQ(RunInPreload(kPublishApi), "published");
  // clang-format off
  const Case kCases[] = {
      // Primitives as they are.
      {"return [api.num, api.str, api.nul, api.undef, api.yes].join(' ')",
          "5 a   true"},
      {"return api.nul === null && api.undef === undefined && 'undef' in api",
          "true"},
      {"return api.sym === Symbol.for('bridge') && api.big === 10n", "true"},
      // Plain objects and arrays rebuilt with the page's prototypes.
      {"return api.nested.a.b[1].c", "deep"},
      {"return Object.getPrototypeOf(api.nested) === Object.prototype &&"
          " Array.isArray(api.nested.a.b)", "true"},
      {"return api.symbolKeyed[Symbol.for('k')]", "by symbol"},
      {"const o = api.hidden(); return o.shown + ' ' + ('hidden' in o)",
          "1 false"},
      // One object met twice in one pass is one copy.
      {"return api.shared.left === api.shared.right", "true"},
      // Structured clones: typed arrays, dates, maps.
      {"return api.typed instanceof Uint8Array && api.typed.join()", "1,2,3"},
      {"return api.date instanceof Date && api.date.getTime()", "0"},
      {"return api.map instanceof Map && api.map.get(1)", "one"},
      {"return api.echo(new Uint16Array([7, 8])).join()", "7,8"},
      // Arguments and results.
      {"return api.echo(7) + api.echo('x')", "7x"},
      {"const o = { x: 1 }; const r = api.echo(o); return r !== o && r.x",
          "1"},
      // Identity within one call, copies across calls.
      {"const o = {}; return api.identity(o, o)", "true"},
      {"const o = {}; api.keep(o); return api.sameAsKept(o)", "false"},
      // Functions both ways; a page function comes back as itself.
      {"return api.call((a, b) => a + b, 2, 3)", "5"},
      {"const f = () => 1; return api.echo(f) === f", "true"},
      {"return api.identity(api.echo, api.echo)", "true"},
      {"return api.echo(api.echo) !== api.echo && api.echo(api.echo)(4)",
          "4"},
      // The receiver is fixed when the proxy is made: the published object.
      {"return api.receiver.call(5)", "object"},
      {"return typeof api.echo + ' ' + (api.echo instanceof Function)",
          "function true"},
      // Promises both ways.
      {"return (await api.later({ v: 2 })).v", "2"},
      {"return api.later(1) instanceof Promise", "true"},
      {"return await api.rejectLater({ reason: 'r' }).catch((e) => e.reason)",
          "r"},
      {"return await api.settle(Promise.resolve(4))", "got 4"},
      {"return await api.settle(Promise.reject(new Error('no')))",
          "caught no"},
      {"return await api.settle(new Promise((r) => setTimeout(() => r(9))))",
          "got 9"},
      // Errors cross as plain Errors with the message.
      {"const e = api.error(); return e.constructor === Error &&"
          " e.message", "ranged"},
      {"try { api.fail(); } catch (e) { return e.constructor === Error &&"
          " e.message; }", "bad thing"},
      {"try { api.echo(Symbol('s')); return 'no'; } catch (e) {"
          " return 'threw'; }", "no"},
      // Cycles: a plain object keeps its cycle.
      {"const o = api.selfRef(); return o.self === o && o.name", "o"},
      // The depth limit: arrays count once a level, objects twice.
      {"return Array.isArray(api.deepArray(999))", "true"},
      {"return typeof api.deepObject(499)", "object"},
      // Getters run once during the pass; holes read as undefined; extra
      // array members stay behind.
      {"return Object.getOwnPropertyDescriptor(api.getter(), 'g').value",
          "got"},
      {"const a = api.holes(); return a.length + ' ' + (1 in a) + ' ' +"
          " a[1] + ' ' + a.extra", "3 true undefined undefined"},
      // Document nodes arrive as the other world's wrapper of the node.
      {"return api.paragraph() === document.getElementById('p')", "true"},
      {"return api.isBody(document.body)", "true"},
      {"return api.tellType(new Date(1))", "[object Date]"},
      // Blobs and files arrive as the other world's blob of the same bytes.
      {"const b = api.echo(new Blob(['bytes'], { type: 'text/plain' }));"
          " return (b instanceof Blob) + ' ' + b.type + ' ' + await b.text()",
          "true text/plain bytes"},
      {"const f = api.echo(new File(['x'], 'a.txt', { lastModified: 5 }));"
          " return (f instanceof File) + ' ' + f.name + ' ' + f.lastModified",
          "true a.txt 5"},
      {"return api.isBlob(new Blob([]))", "true"},
  };
  // clang-format on
  ExpectCases(0, kCases, std::size(kCases));

  // Failures, matched by their text.
  // clang-format off
  const Case kFailures[] = {
      {"try { api.failWith('text'); } catch (e) { return e.message; }",
          "threw a value that is not an Error"},
      {"try { api.failWith(null); } catch (e) { return e.message; }",
          "threw a value that is not an Error"},
      {"try { api.selfArray(); } catch (e) { return e.message; }",
          "nested too deeply"},
      {"try { api.deepArray(1000); } catch (e) { return e.message; }",
          "nested too deeply"},
      {"try { api.deepObject(500); } catch (e) { return e.message; }",
          "nested too deeply"},
      {"try { api.mapWithFunction(); } catch (e) { return e.message; }",
          "could not be cloned"},
      {"let v = 1; for (let i = 0; i < 1000; ++i) v = [v];"
          " try { api.echo(v); } catch (e) { return e.constructor === TypeError"
          " && e.message; }", "nested too deeply"},
      {"let v = 1; for (let i = 0; i < 1000; ++i) v = [v];"
          " return await api.later(v).catch((e) => e.message)",
          "nested too deeply"},
  };
  // clang-format on
  ExpectCases(0, kFailures, std::size(kFailures), /*contains=*/true);
}

// A call whose arguments and result are all primitives takes a shorter road
// than one that meets an object: both must give what a full pass gives.
TEST_F(BridgeValuesTest, PrimitiveAndObjectArgumentsMixInOneCall) {
  ASSERT_TRUE(Load(kPage));
  ASSERT_EQ(RunInPreload(R"(
    worldBridge.publishToWorld(0, 'calls', {
      same: (a, b) => Object.is(a, b),
      codes: (s) => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i)).join(),
      kinds: (...args) => args.map((v) => v === null ? 'null' : typeof v).join(),
      shape: (a, o1, b, o2) => [a, o1 === o2, o1.k, b, Object.getPrototypeOf(o1) === Object.prototype].join(),
      sum: (...args) => args.reduce((t, v) => t + (typeof v === 'object' ? v.v : v), 0),
      wrapped: (v) => Object.prototype.toString.call(v) + ' ' + v.valueOf(),
      pair: (a, b) => ({ a, b }),
      own: function (n) { return n + (this === globalThis ? ' global' : ' ' + typeof this); },
      thrower: (n) => { throw new RangeError('no ' + n); },
      bound: function (n) { return this.base + n; }.bind({ base: 40 }),
    });
    'published'
  )"),
            "published");
  // clang-format off
  const Case kCases[] = {
      // Primitives arrive as they are: -0, NaN, lone surrogates, symbols,
      // big integers, null and undefined.
      {"return [calls.same(-0, -0), calls.same(0, -0), calls.same(NaN, NaN),"
          " Object.is(calls.pair(-0, NaN).a, -0)].join()",
          "true,false,true,true"},
      {"return calls.codes('\\uD800x\\uDFFF')", "55296,120,57343"},
      {"return calls.kinds(1, 'a', true, null, undefined, Symbol('s'), 1n)",
          "number,string,boolean,null,undefined,symbol,bigint"},
      {"const s = Symbol('s'); return calls.same(s, s)", "true"},
      // Primitive wrappers are objects: they cross as copies of their kind.
      {"return calls.wrapped(new Number(-1.5))", "[object Number] -1.5"},
      {"return calls.wrapped(new String('ab'))", "[object String] ab"},
      {"return calls.wrapped(Object(false))", "[object Boolean] false"},
      // Objects among primitives, one copy for one object within the call,
      // and more arguments than are held inline.
      {"const o = { k: 'v' }; return calls.shape(1, o, 'b', o)",
          "1,true,v,b,true"},
      {"return calls.sum(1, 2, 3, 4, 5, 6, 7, 8, 9, { v: 10 }, 11)", "66"},
      {"return calls.kinds(1, 2, 3, 4, 5, 6, 7, 8, 9, 'x', null, {})",
          "number,number,number,number,number,number,number,number,number,"
          "string,null,object"},
      // An object result after primitive arguments is rebuilt in the page.
      {"const r = calls.pair(1, 'x'); return Object.getPrototypeOf(r) ==="
          " Object.prototype && r.a + r.b", "1x"},
      // The receiver and a thrown Error after primitive arguments.
      {"return calls.own(2)", "2 object"},
      {"try { calls.thrower(3); } catch (e) { return e.constructor === Error"
          " && e.message; }", "no 3"},
      {"return calls.bound(2)", "42"},
  };
  // clang-format on
  ExpectCases(0, kCases, std::size(kCases));
}

TEST_F(BridgeValuesTest, PublishedValuesAreFrozenAndReadOnly) {
  ASSERT_TRUE(Load(kPage));
  ASSERT_EQ(RunInPreload(kPublishApi), "published");
  // A graph whose members share each sub-object: 2^40 paths, 41 objects.
  ASSERT_EQ(RunInPreload("let v = { leaf: 1 }; for (let i = 0; i < 40; ++i)"
                         " v = { l: v, r: v };"
                         " worldBridge.publishToWorld(0, 'lattice', v);"
                         " const c = {}; c.c = c;"
                         " worldBridge.publishToWorld(0, 'cyclic', c); 'ok'"),
            "ok");
  // clang-format off
  const Case kCases[] = {
      {"return Object.isFrozen(api) && Object.isFrozen(api.nested.a.b[1]) &&"
          " Object.isFrozen(api.echo) && !Object.isFrozen(api.typed)", "true"},
      {"const d = Object.getOwnPropertyDescriptor(window, 'api');"
          " return [d.writable, d.configurable, d.enumerable].join()",
          "false,false,true"},
      {"delete window.api; window.api = 1; api.nested.x = 1;"
          " return typeof api + ' ' + api.nested.x", "object undefined"},
      {"let v = lattice; while (v.l) v = v.l;"
          " return lattice.l === lattice.r && Object.isFrozen(v) && v.leaf",
          "1"},
      {"return cyclic.c === cyclic && Object.isFrozen(cyclic)", "true"},
  };
  // clang-format on
  ExpectCases(0, kCases, std::size(kCases));
  // A key the window has is refused, and the value is not even read.
  EXPECT_EQ(RunInPreload(
                "try { worldBridge.publishToWorld(0, 'pageGlobal',"
                " { get g() { globalThis.touched = true; } }); 'no' }"
                " catch (e) { e.message + ' ' + typeof touched }"),
            "Cannot publish under a key that the world's global object "
            "already has. undefined");
  EXPECT_EQ(RunInPage("String(pageGlobal)"), "1");
}

TEST_F(BridgeValuesTest, ModuleFunctions) {
  ASSERT_TRUE(Load(kPage));
  // clang-format off
  const Case kCases[] = {
      // A function runs in the page's world from its source text.
      {"return worldBridge.runFunctionInWorld(0, { callee: function (a, b) {"
          " return typeof pageGlobal + ' ' + a.x + b; }, args: [{ x: 2 }, 3] })",
          "number 23"},
      {"const r = worldBridge.runFunctionInWorld(0, { callee: () => ({ a: 1 }) });"
          " return Object.getPrototypeOf(r) === Object.prototype && r.a", "1"},
      {"const f = worldBridge.runFunctionInWorld(0,"
          " { callee: () => () => typeof pageGlobal }); return f()", "number"},
      {"return worldBridge.runFunctionInWorld(0, { callee: () => 1 })", "1"},
      // Failures are Errors of the calling world.
      {"try { worldBridge.runFunctionInWorld(0, { callee: () => {"
          " throw new Error('inside'); } }); } catch (e) {"
          " return (e instanceof Error) + ' ' + e.message; }",
          "true Error: inside"},
      // Values set on the page's window at a path.
      {"worldBridge.replaceMainWorldValue(['holder', 'value'], { n: 3 }, false);"
          " return worldBridge.runFunctionInWorld(0, { callee: () =>"
          " holder.value.n + ' ' + (holder.value instanceof Object) })",
          "3 true"},
      {"worldBridge.replaceMainWorldValue(['missing', 'value'], { n: 3 }, false);"
          " return worldBridge.runFunctionInWorld(0,"
          " { callee: () => typeof missing })", "undefined"},
      {"worldBridge.replaceMainWorldValue([], { n: 3 }, false); return 'ok'",
          "ok"},
      // With keepAccessors the getter runs on each read, in this world.
      {"let count = 0; worldBridge.replaceMainWorldValue(['holder', 'live'],"
          " { get now() { return ++count + typeof pageGlobal; } }, true);"
          " return worldBridge.runFunctionInWorld(0, { callee: () =>"
          " holder.live.now + ' ' + holder.live.now + ' ' +"
          " Object.getOwnPropertyDescriptor(holder.live, 'now').enumerable })",
          "1undefined 2undefined false"},
      // Accessors at a path.
      {"return worldBridge.defineMainWorldAccessor([], () => 1, null)", "false"},
      {"return worldBridge.defineMainWorldAccessor(['missing', 'x'], () => 1,"
          " null)",
          "false"},
      {"const defined = worldBridge.defineMainWorldAccessor(['holder', 'acc'],"
          " () => 'acc ' + typeof pageGlobal, undefined);"
          " return defined + ' ' + worldBridge.runFunctionInWorld(0, { callee:"
          " () => { const d = Object.getOwnPropertyDescriptor(holder, 'acc');"
          " return holder.acc + ' ' + d.enumerable + d.configurable +"
          " typeof d.set; } })", "true acc undefined falsefalseundefined"},
      {"let stored; worldBridge.defineMainWorldAccessor(['holder', 'both'],"
          " () => stored, (v) => { stored = v.n; });"
          " worldBridge.runFunctionInWorld(0, { callee: () => {"
          " holder.both = { n: 6 }; } }); return stored", "6"},
  };
  // clang-format on
  ExpectCases(kPreloadWorld, kCases, std::size(kCases));

  // clang-format off
  const Case kFailures[] = {
      {"const local = 1; try { worldBridge.runFunctionInWorld(0,"
          " { callee: () => local }); } catch (e) { return e.message; }",
          "local is not defined"},
      {"try { worldBridge.runFunctionInWorld(0); } catch (e) {"
          " return e.message; }", "must be an options object"},
      {"try { worldBridge.runFunctionInWorld(0, 5); } catch (e) {"
          " return e.message; }", "must be an options object"},
      {"try { worldBridge.runFunctionInWorld(0, {}); } catch (e) {"
          " return e.message; }", "a function under 'callee'"},
      {"try { worldBridge.runFunctionInWorld(0, { callee: () => 1, args: 5 });"
          " } catch (e) { return e.message; }", "must be an array"},
      {"try { worldBridge.runFunctionInWorld(-1, { callee: () => 1 }); }"
          " catch (e) { return e.message; }", "No context of world -1"},
      {"try { worldBridge.runFunctionInWorld(0, { callee: Math.max }); }"
          " catch (e) { return e.message; }", "SyntaxError"},
      {"try { worldBridge.runFunctionInWorld(0, { callee: () => 1,"
          " args: [() => 1, new Map([[1, () => 1]])] }); } catch (e) {"
          " return e.message; }", "argument at index 1"},
      {"try { worldBridge.publishToWorld(-5, 'k', 1); } catch (e) {"
          " return e.message; }", "No context of world -5"},
      {"try { worldBridge.publishToWorld('0', 'k', 1); } catch (e) {"
          " return e.constructor.name; }", "TypeError"},
      {"try { worldBridge.replaceMainWorldValue('holder', {}, false); } catch"
          " (e) { return e.constructor.name; }", "TypeError"},
  };
  // clang-format on
  ExpectCases(kPreloadWorld, kFailures, std::size(kFailures),
              /*contains=*/true);
}

// Renderers started with the writable-exports feature on.
class WritableExportsClient : public engine::ContentBrowserClient {
 public:
  void AppendExtraCommandLineSwitches(engine::ProcessCommandLine* command_line,
                                      int child_process_id) override {
    command_line->AppendSwitchASCII(engine::switches::kEnableFeatures,
                                    kWritableBridgeExportsName);
  }
  static constexpr char kWritableBridgeExportsName[] = "WritableBridgeExports";
};

class BridgeWritableExportsTest : public BridgeValuesTest {
 protected:
  void SetUp() override {
    engine::ContentClientInitializer::SetBrowser(&content_, &client_);
    engine::SetContentClient(&content_);
    BridgeValuesTest::SetUp();
  }
  void TearDown() override {
    BridgeValuesTest::TearDown();
    engine::SetContentClient(nullptr);
  }

  WritableExportsClient client_;
  engine::ContentClient content_;
};

TEST_F(BridgeWritableExportsTest, PublishedValuesArePlainProperties) {
  ASSERT_TRUE(Load(kPage));
  ASSERT_EQ(RunInPreload("worldBridge.publishToWorld(0, 'openApi',"
                         " { n: { m: 1 }, f: () => 'f' }); 'ok'"),
            "ok");
  // clang-format off
  const Case kCases[] = {
      {"const d = Object.getOwnPropertyDescriptor(window, 'openApi');"
          " return [d.writable, Object.isFrozen(openApi),"
          " Object.isFrozen(openApi.n), openApi.f()].join()",
          "true,false,false,f"},
      {"openApi.n.m = 2; openApi.extra = 3;"
          " return openApi.n.m + openApi.extra", "5"},
      {"window.openApi = 'replaced'; return openApi", "replaced"},
  };
  // clang-format on
  ExpectCases(0, kCases, std::size(kCases));
}

}  // namespace
}  // namespace vornelle::test
