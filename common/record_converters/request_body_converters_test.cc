// Request bodies to and from script.
#include "common/record_converters/request_body_converters.h"

#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::NativePath;
using engine::Time;
using engine::TimeDelta;
using engine::UploadBody;
using engine::UploadFileRange;

// Checks the request body converters in both directions and then a round trip of modification
// times. Describe stores the converted body in the script global "body" and returns it as JSON
// text, so outward results are compared as strings and later scripts in the same test can inspect
// that global. Its replacer turns non-finite numbers into strings, since JSON would otherwise
// write them as null. Inward cases run a script literal through ScriptValueToUploadBody and
// flatten the resulting elements into short text.
class RequestBodyConvertersTest : public test::NodeTest {
 protected:
  std::string Describe(const engine::scoped_refptr<UploadBody>& body) {
    node_env().SetGlobal("body", RequestBodyToScriptValue(isolate(), body));
    return RunToString(
        "JSON.stringify(body, (k, v) => typeof v === 'number' && "
        "!isFinite(v) ? String(v) : v)");
  }
};

TEST_F(RequestBodyConvertersTest, ToScript) {
  EXPECT_EQ(Describe(nullptr), "null");
  auto body = engine::MakeRefCounted<UploadBody>();
  EXPECT_EQ(Describe(body), "[]");

  // The trailing zero byte shows that the length comes from the byte count, not from a terminator.
  body->AppendBytes({'h', 'i', 0});
  // The offset lies just above 32 bits, so only its low part, 7, is expected; the two UTF-8 bytes
  // of the accented letter must arrive as one character.
  body->AppendFileRange(NativePath("/tmp/f\xc3\xa9"), (1ull << 32) + 7,
                        UploadFileRange::kToEndOfFile,
                        Time::UnixEpoch() + TimeDelta::FromSeconds(1));
  // The smallest length whose low 32 bits have the sign bit set, paired with a null time that must
  // read 0.
  body->AppendFileRange(NativePath("/a"), 0, 0x80000000u, Time());
  body->AppendFileRange(NativePath("/b"), 0, 1, Time::Max());
  body->AppendFileRange(NativePath("/c"), 0, 1, Time::Min());
  // A time before 1970 with a fraction: -1500 milliseconds must show as -1.5.
  body->AppendFileRange(NativePath("/d"), 0, 1,
                        Time::UnixEpoch() + TimeDelta::FromMilliseconds(-1500));
  EXPECT_EQ(
      Describe(body),
      R"([{"type":"rawData","bytes":{"type":"Buffer","data":[104,105,0]}},)"
      R"({"type":"file","file":"/tmp/fé","filePath":"/tmp/fé","offset":7,)"
      R"("length":-1,"modificationTime":1},)"
      R"({"type":"file","file":"/a","filePath":"/a","offset":0,)"
      R"("length":-2147483648,"modificationTime":0},)"
      R"({"type":"file","file":"/b","filePath":"/b","offset":0,"length":1,)"
      R"("modificationTime":"Infinity"},)"
      R"({"type":"file","file":"/c","filePath":"/c","offset":0,"length":1,)"
      R"("modificationTime":"-Infinity"},)"
      R"({"type":"file","file":"/d","filePath":"/d","offset":0,"length":1,)"
      R"("modificationTime":-1.5}])");
  // The JSON form alone could come from a plain object, so the type is asked of the global that
  // the last Describe call left behind.
  EXPECT_EQ(RunToString("Buffer.isBuffer(body[0].bytes)"), "true");
}

TEST_F(RequestBodyConvertersTest, FromScript) {
  // The elements text is compared for failing cases too, because a failed conversion keeps what it
  // had already appended.
  struct Case {
    const char* script;
    bool converts;
    // The elements appended, described as text.
    const char* elements;
  } cases[] = {
      {"[]", true, ""},
      {"[{type: 'file', filePath: '/x'}]", true, "file /x 0 -1 null;"},
      {"[{type: 'file', filePath: '/x', offset: 5, length: 10, "
       "modificationTime: 1.5}, {type: 'rawData', bytes: Buffer.from('ab')}]",
       true, "file /x 5 10 1.5;bytes 2;"},
      // Non-integer offsets and lengths count as absent.
      {"[{type: 'file', filePath: '/x', offset: 1.5, length: '3', "
       "modificationTime: 'soon'}]",
       true, "file /x 0 -1 null;"},
      {"[{type: 'file', filePath: '/x', length: 0}, {type: 'blob'}, "
       "{type: 'rawData', bytes: new Uint8Array([1, 2, 3])}]",
       true, "file /x 0 0 null;bytes 3;"},
      {"[{type: 'file', filePath: '/x', modificationTime: 1e300}]", true,
       "file /x 0 -1 max;"},
      {"[{type: 'file', filePath: '/x', modificationTime: -1e300}]", true,
       "file /x 0 -1 min;"},
      // Failures keep the entries before them.
      {"[{type: 'rawData', bytes: Buffer.from('a')}, {type: 'file'}]", false,
       "bytes 1;"},
      {"[{type: 'file', filePath: 7}]", false, ""},
      {"[{type: 'file', filePath: '/x', offset: -1}]", false, ""},
      {"[{type: 'file', filePath: '/x', length: -2}]", false, ""},
      {"[{type: 'file', filePath: '/x', length: -1}, {type: 'rawData'}]", false,
       "file /x 0 -1 null;"},
      {"[{type: 'rawData', bytes: 'ab'}]", false, ""},
      {"[{}]", false, ""},
      {"[{type: 1}]", false, ""},
      {"['file']", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Starts null, so the assertion after the call proves that a new body was made even when the
    // conversion reports failure. The scripts in the table are all arrays, which is what makes
    // this hold.
    engine::scoped_refptr<UploadBody> body;
    EXPECT_EQ(ScriptValueToUploadBody(isolate(), Run(c.script), &body),
              c.converts);
    ASSERT_TRUE(body);
    std::string elements;
    for (const auto& element : body->elements()) {
      if (const auto* bytes = std::get_if<engine::UploadBytes>(&element)) {
        elements += "bytes " + std::to_string(bytes->bytes.size()) + ";";
        continue;
      }
      // Script cannot build stream elements, so whatever is not bytes has to be a file range;
      // std::get would fail on any other kind.
      const auto& file = std::get<UploadFileRange>(element);
      Time time = file.expected_modification_time;
      // Null and infinite times are named before the epoch is subtracted. For the rest, script
      // does the division so that the number is printed the short way: 1500000 / 1e6 gives 1.5,
      // where std::to_string on a double would give 1.500000.
      std::string when =
          time.is_null()  ? "null"
          : time.is_max() ? "max"
          : time.is_min()
              ? "min"
              : RunToString(std::to_string(
                                (time - Time::UnixEpoch()).InMicroseconds()) +
                            " / 1e6");
      elements += "file " + file.path.value() + " " +
                  std::to_string(file.offset) + " " +
                  (file.length == UploadFileRange::kToEndOfFile
                       ? std::string("-1")
                       : std::to_string(file.length)) +
                  " " + when + ";";
    }
    EXPECT_EQ(elements, c.elements);
  }
  // Not an array: the body is not replaced.
  for (const char* script : {"'file'", "({type: 'file'})", "null"}) {
    auto body = engine::MakeRefCounted<UploadBody>();
    // The raw pointer serves only as an identity to compare; an equal address afterwards means the
    // converter left the caller's reference alone.
    UploadBody* before = body.get();
    EXPECT_FALSE(ScriptValueToUploadBody(isolate(), Run(script), &body));
    EXPECT_EQ(body.get(), before);
  }
}

TEST_F(RequestBodyConvertersTest, ModificationTimeRoundTrips) {
  // The seconds stay text so that the same literal both builds the entry and checks the result.
  // The last one uses all six decimals, the finest step that whole microseconds can hold.
  for (const char* seconds : {"1", "1.5", "-86400.25", "1700000000.123456"}) {
    SCOPED_TRACE(seconds);
    engine::scoped_refptr<UploadBody> body;
    ASSERT_TRUE(ScriptValueToUploadBody(
        isolate(),
        Run(std::string("[{type: 'file', filePath: '/x', modificationTime: ") +
            seconds + "}]"),
        &body));
    node_env().SetGlobal("back",
                         RequestBodyElementsToScriptValue(isolate(), body));
    // Strict equality allows no rounding drift: -86400.25 becomes -86400250000 microseconds and
    // must divide back to the same double.
    EXPECT_EQ(
        RunToString(std::string("back[0].modificationTime === ") + seconds),
        "true");
  }
}

}  // namespace
}  // namespace vornelle
