// Referrers and structured-clone messages to and from script.
#include "common/converters/referrer_converters.h"

#include <string>

#include "common/test/node_test_environment.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::CanonicalUrl;
using engine::Referrer;
using engine::ReferrerPolicy;

// Runs the converters against real script values and checks their results in both directions.
// Going to script, a converted value is stored in a global and compared as JSON text; coming from
// script, each table row is evaluated and its referrer compared field by field. The last test
// sends a message through both clone functions, then feeds each of them input it must refuse.
class ReferrerConvertersTest : public test::NodeTest {
 protected:
  std::string Json(v8::Local<v8::Value> value) {
    node_env().SetGlobal("converted", value);
    return RunToString("JSON.stringify(converted)");
  }
};

TEST_F(ReferrerConvertersTest, ReferrerToScript) {
  // JSON.stringify lists string keys in the order they were set, so the expected text also fixes
  // that url comes before policy.
  struct Case {
    Referrer referrer;
    const char* json;
  } cases[] = {
      {{CanonicalUrl("HTTPS://Example.com"), ReferrerPolicy::kNever},
       R"({"url":"https://example.com/","policy":"no-referrer"})"},
      {{CanonicalUrl("https://a.test/p?q"), ReferrerPolicy::kAlways},
       R"({"url":"https://a.test/p?q","policy":"unsafe-url"})"},
      // The engine's default and values from another process that are no
      // policy give the policy the engine applies for them.
      {{CanonicalUrl(), ReferrerPolicy::kDefault},
       R"({"url":"","policy":"strict-origin-when-cross-origin"})"},
      {{CanonicalUrl("x y"), static_cast<ReferrerPolicy>(99)},
       R"({"url":"x y","policy":"strict-origin-when-cross-origin"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Json(ReferrerToScriptValue(isolate(), c.referrer)), c.json);
  }
}

TEST_F(ReferrerConvertersTest, ScriptToReferrer) {
  struct Case {
    // The url and policy columns are read only for rows that convert; in the other rows they are
    // fillers.
    const char* script;
    bool converts;
    const char* url;
    ReferrerPolicy policy;
  } cases[] = {
      {"({url: 'https://A.test/x', policy: 'origin'})", true,
       "https://a.test/x", ReferrerPolicy::kOrigin},
      {"({url: 'https://a.test/', policy: 'Same-Origin'})", true,
       "https://a.test/", ReferrerPolicy::kSameOrigin},
      // Inherited keys count; any string is a URL.
      {"Object.create({url: '', policy: 'no-referrer'})", true, "",
       ReferrerPolicy::kNever},
      {"({url: 'not a url', policy: 'unsafe-url'})", true, "not a url",
       ReferrerPolicy::kAlways},
      {"({url: 'https://a.test/'})", false, "", ReferrerPolicy::kDefault},
      {"({url: 'https://a.test/', policy: 'default'})", false, "",
       ReferrerPolicy::kDefault},
      {"({url: 'https://a.test/', policy: 4})", false, "",
       ReferrerPolicy::kDefault},
      {"({url: new URL('https://a.test/'), policy: 'origin'})", false, "",
       ReferrerPolicy::kDefault},
      {"({policy: 'origin'})", false, "", ReferrerPolicy::kDefault},
      {"({get url() { throw new Error('no'); }, policy: 'origin'})", false, "",
       ReferrerPolicy::kDefault},
      {"'https://a.test/'", false, "", ReferrerPolicy::kDefault},
      {"null", false, "", ReferrerPolicy::kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // No row yields this URL or this policy, so a converter that wrote one field before failing on
    // the other would show. The row with a valid url and no policy tests just that.
    Referrer referrer{CanonicalUrl("https://before.test/"),
                      ReferrerPolicy::kStrictOrigin};
    // Opened before the script runs, so it sees an exception that escapes from the evaluation or
    // the conversion. The row whose url getter throws must give false and still leave nothing
    // caught here.
    v8::TryCatch try_catch(isolate());
    EXPECT_EQ(ScriptValueToReferrer(isolate(), Run(c.script), &referrer),
              c.converts);
    EXPECT_FALSE(try_catch.HasCaught());
    if (c.converts) {
      EXPECT_EQ(referrer.url.spec(), c.url);
      EXPECT_EQ(referrer.policy, c.policy);
    } else {
      EXPECT_EQ(referrer, (Referrer{CanonicalUrl("https://before.test/"),
                                    ReferrerPolicy::kStrictOrigin}));
    }
  }
}

TEST_F(ReferrerConvertersTest, CloneableMessagesRoundTripAndRefuseBadInput) {
  engine::StructuredCloneMessage message;
  // The Date and the Map make this more than a JSON copy: JSON would turn the one into a string
  // and the other into {}.
  ASSERT_TRUE(ScriptValueToCloneableMessage(
      isolate(), Run("({a: [1, 'x', new Date(0)], b: new Map([[1, 2]])})"),
      &message));
  node_env().SetGlobal("back",
                       CloneableMessageToScriptValue(isolate(), message));
  // back.b.get(1) works only if a real Map with a number as its key came back. The Date prints as
  // the epoch because it was made from 0.
  EXPECT_EQ(RunToString("JSON.stringify(back.a) + ':' + back.b.get(1)"),
            R"([1,"x","1970-01-01T00:00:00.000Z"]:2)");

  // A function cannot be cloned: the message is untouched and the error is
  // left for the calling method.
  engine::StructuredCloneMessage untouched;
  {
    // The block ends this TryCatch, which drops the caught clone error before the garbage message
    // is tried.
    v8::TryCatch try_catch(isolate());
    EXPECT_FALSE(
        ScriptValueToCloneableMessage(isolate(), Run("() => 1"), &untouched));
    EXPECT_TRUE(try_catch.HasCaught());
  }
  EXPECT_EQ(untouched.size(), 0u);

  // Bytes from outside that are no message give nothing.
  engine::StructuredCloneMessage garbage;
  garbage.TakeOwnedBytes({0xFF, 0x13, 0xFF, 0x0F, 'o', 0x7F});
  v8::TryCatch try_catch(isolate());
  EXPECT_TRUE(CloneableMessageToScriptValue(isolate(), garbage).IsEmpty());
  EXPECT_FALSE(try_catch.HasCaught());
}

}  // namespace
}  // namespace vornelle
