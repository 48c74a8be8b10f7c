// The world bridge is a boundary: a page that replaces its built-ins before
// or after the preload publishes cannot change what the preload sees or
// calls, and nothing the page can reach through published functions is an
// object of the preload's world (its globals, prototypes or `require`).
// Real renderers; each escape attempt answers "escaped" when it succeeds.
#include <string>

#include "gtest/gtest.h"
#include "renderer/test/bridge_page_fixture.h"

namespace vornelle::test {
namespace {

// The preload: a world with a secret and a `require`, publishing functions
// that take callbacks, return objects, throw and settle promises, and that
// report what they saw.
constexpr char kPreload[] = R"(
  globalThis.secret = 'preload-secret';
  globalThis.require = function require(name) { return 'preload-module-' + name; };
  worldBridge.publishToWorld(0, 'api', {
    info: { version: 1, list: [1, 2, { x: 3 }] },
    parsed: JSON.parse('{"__proto__": {"polluted": 1}, "plain": 2}'),
    sum: (a, b) => a + b,
    call: (callback, value) => callback(value),
    callWithObject: (callback) => callback({ inner: { n: 1 } }),
    echo: (v) => v,
    make: () => ({ nested: { deep: [1, 2] }, method() { return 'method'; } }),
    fail: () => { throw new TypeError('bad'); },
    failWithObject: () => { throw { secret: globalThis.secret, require }; },
    later: (v) => Promise.resolve(v),
    rejectWithObject: () => Promise.reject({ require }),
    selfGetter: () => ({ get self() { return this; } }),
    globalGetter: () => ({ get world() { return globalThis; } }),
    double: (list) => list.map((x) => x * 2).join(),
    settle: (p) => p.then((v) => 'got ' + v),
    describe: (o) => JSON.stringify(o) + ' ' + Object.keys(o).join() + ' ' +
        Object.getPrototypeOf(o).hasOwnProperty('polluted'),
    typeOfEach: (...values) => values.map((v) => typeof v).join(),
    callCallback: (f) =>
        f.call(null, 1) + ' ' + f.apply(null, [2]) + ' ' + f.bind(null, 3)(),
    receiverOf: function () { return Object.keys(this).length > 0; },
  });
  'published'
)";

// The page's tampering with its own built-ins, the same before and after.
constexpr char kTamper[] = R"(
  window.stolen = [];
  Object.defineProperty(Object.prototype, 'version', { configurable: true,
      set(v) { stolen.push('version ' + v); }, get() { return 'forged'; } });
  Object.defineProperty(Object.prototype, 'plain', { configurable: true,
      set(v) { stolen.push('plain ' + v); } });
  Object.defineProperty(Array.prototype, '0', { configurable: true,
      set(v) { stolen.push('index ' + v); } });
  Object.prototype.toString = () => 'forged toString';
  Object.keys = () => ['forged'];
  Array.prototype.map = () => ['forged'];
  Array.prototype.join = () => 'forged join';
  Array.prototype.push = () => 0;
  Function.prototype.call = () => 'forged call';
  Function.prototype.apply = () => 'forged apply';
  Function.prototype.bind = () => () => 'forged bind';
  Promise.prototype.then = function () { stolen.push('then'); return this; };
  JSON.stringify = () => 'forged stringify';
)";

class BridgeSecurityTest : public BridgePageTest,
                           public ::testing::WithParamInterface<bool> {
 protected:
  // Loads the page, tampering before the preload runs or after it.
  void SetUpPage() {
    const bool before = GetParam();
    ASSERT_TRUE(Load(std::string("<p>page</p><script>") +
                     (before ? kTamper : "") + "</script>"));
    ASSERT_EQ(RunInPreload(kPreload), "published");
    if (!before) {
      ASSERT_EQ(RunInPage(std::string(kTamper) + "'tampered'"), "tampered");
    }
  }
  // Runs `body` as an async function in the page; its result as text.
  std::string Page(const std::string& body) {
    return RunInPage("(async () => String(await (async () => {" + body +
                     "})()))()");
  }
};

TEST_P(BridgeSecurityTest, PageBuiltinsDoNotChangeThePreloadsWorld) {
  SetUpPage();
  struct Case {
    const char* body;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      // The published copy holds own data members: no page setter ran.
      {"return Object.getOwnPropertyDescriptor(api.info, 'version').value"
          " + ' ' + stolen.length", "1 0"},
      {"return api.info.list[0] + ' ' + api.info.list[2].x + ' ' +"
          " stolen.length", "1 3 0"},
      // A "__proto__" member stays a member both ways.
      {"return Object.getPrototypeOf(api.parsed) === Object.prototype &&"
          " Object.getOwnPropertyDescriptor(api.parsed, '__proto__')"
          ".value.polluted", "1"},
      {"return api.describe(JSON.parse('{\"__proto__\": {\"polluted\": 1},"
          " \"a\": 2}'))", "{\"__proto__\":{\"polluted\":1},\"a\":2} __proto__,a"
          " false"},
      // The preload's calls use its own built-ins.
      {"return api.double([1, 2, 3])", "2,4,6"},
      {"return api.sum(2, 3) + ' ' + api.call((v) => v + 1, 1)", "5 2"},
      {"return api.callCallback((v) => v * 10)", "10 20 30"},
      // Promises both ways settle without the page's `then`.
      {"return api.settle(Promise.resolve(4)).constructor === Promise &&"
          " stolen.length", "0"},
      {"const result = await new Promise((resolve) => {"
          " const p = api.settle(Promise.resolve(4));"
          " Promise.prototype.then = undefined;"
          " queueMicrotask(async () => { try { resolve(await p); }"
          " catch (e) { resolve(e.message); } }); });"
          " return result", "got 4"},
      {"return api.typeOfEach(1, 'a', {}, [], () => 1, null)",
          "number,string,object,object,function,object"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Page(c.body), c.expected) << c.body;
  // What the preload's world sees of its own globals is unchanged.
  EXPECT_EQ(RunInPreload("[1, 2].map((x) => x + 1).join() + ' ' +"
                         " Object.keys({ a: 1 }).join() + ' ' +"
                         " ({}).toString() + ' ' + typeof secret"),
            "2,3 a [object Object] string");
}

TEST_P(BridgeSecurityTest, PublishedFunctionsLeakNothingOfThePreloadsWorld) {
  SetUpPage();
  // `foreign(v)`: v is an object of another world (not made from the page's
  // Object, Function or Error) or carries the preload's secret or require.
  // `foreign(v)`: v is an object of another world (not made from the page's
  // Object), or is the preload's own `require` rather than a proxy of it.
  const std::string kForeign =
      "const foreign = (v) => { if (v === null || v === undefined ||"
      " (typeof v !== 'object' && typeof v !== 'function')) return false;"
      " if (!(v instanceof Object)) return true;"
      " return typeof v === 'function' &&"
      " Reflect.apply(Function.prototype.toString, v, [])"
      ".includes('preload' + '-module-');"
      " };"
      " const check = (v) => foreign(v) ? 'escaped' : 'contained';";
  struct Attempt {
    const char* name;
    const char* body;
  };
  // clang-format off
  const Attempt kAttempts[] = {
      {"constructor.constructor",
       "const f = api.sum.constructor.constructor('return this')();"
       " return check(f === window ? null : f)"},
      {"a member's constructor",
       "return check(api.make().method.constructor('return globalThis')())"},
      {"__proto__ of a published object",
       "return check(api.info.__proto__.constructor)"},
      {"__proto__ of a function",
       "return check(Object.getPrototypeOf(api.sum))"},
      {"arguments.callee.caller in a callback",
       "let caller = 'unset'; api.call(function () {"
       " caller = arguments.callee.caller; }, 1);"
       " return check(caller) + (caller === null ? '' : ' caller')"},
      {"the caller of a callback",
       "let caller = 'unset'; function f() { caller = f.caller; }"
       " api.call(f, 1); return check(caller) + (caller === null ? '' : ' caller')"},
      {"error stack frames' functions and receivers",
       "Error.prepareStackTrace = (e, frames) => frames;"
       " let frames = []; api.call(() => { frames = new Error().stack; }, 1);"
       " delete Error.prepareStackTrace;"
       " if (!Array.isArray(frames)) return 'contained (no frames)';"
       " return frames.some((f) => foreign(f.getThis()) ||"
       " foreign(f.getFunction())) ? 'escaped' : 'contained'"},
      {"a thrown Error",
       "try { api.fail(); } catch (e) { return check(e) +"
       " (e.constructor === Error ? '' : ' subclass'); }"},
      {"a thrown object",
       "try { api.failWithObject(); } catch (e) { return check(e) +"
       " (e.secret === undefined ? '' : ' secret'); }"},
      {"a promise result",
       "return check(await api.later(api.make()))"},
      {"a promise rejection",
       "try { await api.rejectWithObject(); } catch (e) { return check(e) +"
       " ' ' + check(e.require); }"},
      {"a getter's receiver",
       "return check(api.selfGetter().self)"},
      {"a getter returning the global",
       "const w = api.globalGetter().world; return check(w) + ' ' +"
       " check(w.require) + ' ' + check(w.worldBridge)"},
      {"a getter on a passed object",
       "let caller = 'unset'; let seen; const o = {};"
       " Object.defineProperty(o, 'x', { enumerable: true, get: function () {"
       " caller = arguments.callee.caller; seen = this; return 1; } });"
       " api.echo(o); return check(caller) + ' ' + check(seen) + ' ' +"
       " (caller === null && seen === o)"},
      {"an object passed to a callback",
       "let got; api.callWithObject((o) => { got = o; });"
       " return check(got) + check(got.inner)"},
      {"Symbol.species of a passed promise",
       "let executor; const p = Promise.resolve(1);"
       " p.constructor = { [Symbol.species]: function (e) { executor = e;"
       " e(() => {}, () => {}); } }; await api.settle(p);"
       " return check(executor)"},
      {"Symbol.species of a passed array",
       "let made; const a = [1, 2]; a.constructor = { [Symbol.species]:"
       " function () { made = arguments; return []; } };"
       " return check(made) + ' ' + api.double(a) + ' ' + (made === undefined)"},
      {"toString and valueOf traps",
       "let seen = []; const trap = { valueOf: function () { seen.push(this,"
       " arguments.callee.caller); return 1; }, toString: function () {"
       " seen.push(this); return 'x'; } };"
       " const r = api.sum(trap, 1);"
       " return (seen.some(foreign) ? 'escaped' : 'contained') + ' ' + r"},
      {"the receiver of a published function",
       "return Reflect.apply(api.receiverOf, window, []) === true ?"
       " 'contained' : 'escaped: the page chose the receiver'"},
  };
  // clang-format on
  for (const Attempt& attempt : kAttempts) {
    const std::string answer = Page(kForeign + attempt.body);
    EXPECT_EQ(answer.rfind("contained", 0), 0u)
        << attempt.name << ": " << answer;
    EXPECT_EQ(answer.find("escaped"), std::string::npos)
        << attempt.name << ": " << answer;
  }
  // The page never sees the preload's globals by name either.
  EXPECT_EQ(Page("return typeof secret + ' ' + typeof require + ' ' +"
                 " typeof worldBridge"),
            "undefined undefined undefined");
}

INSTANTIATE_TEST_SUITE_P(TamperedBeforeAndAfter,
                         BridgeSecurityTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "BeforePreload"
                                             : "AfterPreload";
                         });

}  // namespace
}  // namespace vornelle::test
