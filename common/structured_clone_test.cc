// Tests of structured-clone messages: round trips, the envelope, uncloneable
// values, bad and hostile bytes and host objects (with a test-only wrapped
// image in place of the native image).
#include "common/structured_clone.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clone_wire_check.h"
#include "common/native_image_clone_hooks.h"
#include "common/node_buffer_span.h"
#include "common/preventable_event.h"
#include "common/test/node_test_environment.h"
#include "engine/base/logging.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// A wrapped object with two internal fields, like the kit's wrappers: field 0
// the type tag, field 1 the native object.
const int kFakeImageTypeTag = 0;
// Both tags hold 0, because a wrapper's type is told by the tag's address and not by its value.
// Two separate constants have two separate addresses, so an object tagged with this one has the
// same layout as a fake image and still fails the check in ImageOf.
const int kOtherNativeTypeTag = 0;

// Wrappers hold a raw pointer to one of these in internal field 1, so a FakeImage must stay at its
// address for as long as its wrapper may be read.
struct FakeImage {
  std::vector<ClonedImageRepresentation> representations;
};

// Stands in for the native image module: images are wrapped FakeImages; a
// bitmap whose bytes start with 'X' does not decode.
class FakeImageHooks : public NativeImageCloneHooks {
 public:
  // Building the object installs it as the process-wide hooks, so declaring one in a test is
  // enough to make images cloneable. Only one can be in force at a time, and a test that wants
  // images must create it before it serialises or reads.
  explicit FakeImageHooks(v8::Isolate* isolate) : isolate_(isolate) {
    v8::Local<v8::ObjectTemplate> object_template =
        v8::ObjectTemplate::New(isolate);
    // Must agree with the count that ImageOf requires: with another number, ImageOf would reject
    // the fake's own images, and Wrap would write past the fields if there were fewer than two.
    object_template->SetInternalFieldCount(2);
    template_.Reset(isolate, object_template);
    SetNativeImageCloneHooks(this);
  }
  // The slot outlives the test and holds a plain pointer, so it is emptied here; otherwise the
  // next test's clones would call into a destroyed object. A test may also empty the slot earlier,
  // as OtherNativeObjectsDoNotTravel does, and this then sets null a second time.
  ~FakeImageHooks() override { SetNativeImageCloneHooks(nullptr); }

  // Makes an object that points at `image` without owning it: the caller keeps the image alive.
  // The tag is a parameter so that a test can build an object of the same shape with a foreign
  // tag. Needs an entered context, since the instance is created in the current one.
  v8::Local<v8::Object> Wrap(const void* tag, FakeImage* image) {
    v8::Local<v8::Object> object =
        template_.Get(isolate_)
            ->NewInstance(isolate_->GetCurrentContext())
            .ToLocalChecked();
    // The cast only satisfies the setter's signature; the tag is compared by address and nothing
    // writes through the pointer. The setter needs an aligned address, which that of an int is.
    object->SetAlignedPointerInInternalField(0, const_cast<void*>(tag));
    object->SetAlignedPointerInInternalField(1, image);
    return object;
  }

  // Serves both the tests, which make originals with it, and CreateImage, which makes the clones.
  // The image goes into `images_` before it is wrapped, so the pointer in the wrapper has an owner
  // from the start.
  v8::Local<v8::Object> NewImage(
      std::vector<ClonedImageRepresentation> representations) {
    images_.push_back(std::make_unique<FakeImage>());
    images_.back()->representations = std::move(representations);
    return Wrap(&kFakeImageTypeTag, images_.back().get());
  }

  // Returns the image behind a wrapper, or null for any other value. The order of the checks
  // matters: the cast needs an object, and internal field 0 may be read only once the object is
  // known to have such a field. Ordinary script objects stop at the field count, and foreign
  // wrappers stop at the tag.
  static FakeImage* ImageOf(v8::Local<v8::Value> value) {
    if (!value->IsObject() ||
        value.As<v8::Object>()->InternalFieldCount() != 2 ||
        value.As<v8::Object>()->GetAlignedPointerFromInternalField(0) !=
            &kFakeImageTypeTag) {
      return nullptr;
    }
    return static_cast<FakeImage*>(
        value.As<v8::Object>()->GetAlignedPointerFromInternalField(1));
  }

  // NativeImageCloneHooks:
  bool GetImageRepresentations(
      v8::Isolate* isolate,
      v8::Local<v8::Object> object,
      std::vector<ClonedImageRepresentation>* representations) override {
    FakeImage* image = ImageOf(object);
    if (!image) {
      // False makes the serialiser's WriteHostObject fall back to the engine's own implementation,
      // which reports the object as uncloneable.
      return false;
    }
    *representations = image->representations;
    return true;
  }
  v8::MaybeLocal<v8::Object> CreateImage(
      v8::Isolate* isolate,
      std::vector<ClonedImageRepresentation> representations) override {
    // Every representation is checked before anything is created, so one bad bitmap fails the
    // image as a whole. An empty bitmap is let through, and it must be tested for before its first
    // byte is looked at.
    for (const auto& representation : representations) {
      if (!representation.bitmap_bytes.empty() &&
          representation.bitmap_bytes[0] == 'X') {
        // The empty result travels up through ReadHostObject and the engine's ReadValue, so the
        // whole message reads as empty, even when the image is nested deep inside another value.
        return {};
      }
    }
    return NewImage(std::move(representations));
  }

 private:
  v8::Isolate* const isolate_;
  v8::Global<v8::ObjectTemplate> template_;
  // Owns originals and clones alike until the hooks are destroyed. The extra indirection matters:
  // when the vector grows it moves the pointers and not the images, so the addresses stored in
  // earlier wrappers stay good.
  std::vector<std::unique_ptr<FakeImage>> images_;
};

// Gives each test a script environment with serialize, deserialize and wireRefusal as globals,
// plus C++ helpers over the same functions, and captures logged errors so that a test can tell a
// refusal by the checker from a failure inside the engine.
class StructuredCloneTest : public test::NodeTest {
 protected:
  void SetUp() override {
    // The base goes first, because SetFunction below needs its context and environment.
    test::NodeTest::SetUp();
    // Refusals are logged as errors: kept for the tests to read, not written.
    engine::SetLogMessageHandler([this](engine::LogSeverity severity,
                                        const char*, int,
                                        std::string_view message) {
      if (severity != engine::LOG_ERROR) {
        return false;
      }
      // Pairs with the lock in TakeLastLoggedError, so that storing a message and taking it cannot
      // overlap if the handler is called on another thread. Only the latest error is kept: a newer
      // one replaces it.
      std::lock_guard<std::mutex> lock(logged_errors_lock_);
      last_logged_error_ = std::string(message);
      return true;
    });
    // Script-side access for the tests: serialize(v) -> Uint8Array,
    // deserialize(bytes) -> value (null for bytes that do not read).
    SetFunction(
        "serialize", [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          engine::StructuredCloneMessage message;
          // On failure SerializeScriptValue has already thrown into the isolate, so returning at
          // once lets the script see that exception. The tests of uncloneable values depend on
          // this.
          if (!SerializeScriptValue(info.GetIsolate(), info[0], &message)) {
            return;
          }
          // The bytes are copied into a buffer that script owns, because `message` and its storage
          // are gone when the callback returns.
          auto buffer = v8::ArrayBuffer::New(info.GetIsolate(), message.size());
          std::copy(message.data(), message.data() + message.size(),
                    static_cast<uint8_t*>(buffer->GetBackingStore()->Data()));
          info.GetReturnValue().Set(
              v8::Uint8Array::New(buffer, 0, message.size()));
        });
    SetFunction(
        "deserialize", [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          // The span looks straight into the script's buffer with no copy, which is enough since
          // DeserializeScriptValue copies what it keeps and makes no views.
          auto bytes = ArrayBufferViewToSpan(info[0].As<v8::ArrayBufferView>());
          v8::Local<v8::Value> value = DeserializeScriptValue(
              info.GetIsolate(), bytes.data(), bytes.size());
          // An empty handle has no script counterpart, so it becomes null. A message that really
          // holds null looks the same from script; RoundTripsKeepTheValue therefore asks
          // wireRefusal before it trusts the result.
          info.GetReturnValue().Set(
              value.IsEmpty()
                  ? v8::Local<v8::Value>(v8::Null(info.GetIsolate()))
                  : value);
        });
    // wireRefusal(bytes) -> why the message checker refuses the bytes, or ''.
    SetFunction(
        "wireRefusal", [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          auto bytes = ArrayBufferViewToSpan(info[0].As<v8::ArrayBufferView>());
          std::string reason;
          if (CheckCloneWire(bytes.data(), bytes.size(), &reason) ==
              CloneWireVerdict::kAccepted) {
            // Accepted bytes give the empty string, which is falsy in script, so callers can write
            // `if (refusal)` or `wireRefusal(bytes) || 'accepted'`.
            reason.clear();
          }
          info.GetReturnValue().Set(
              v8::String::NewFromUtf8(info.GetIsolate(), reason.c_str())
                  .ToLocalChecked());
        });
  }

  // The handler captured `this`, so it has to be removed before the fixture goes away; an error
  // logged later would otherwise write into a dead object.
  void TearDown() override {
    engine::SetLogMessageHandler({});
    test::NodeTest::TearDown();
  }

  std::string TakeLastLoggedError() {
    std::lock_guard<std::mutex> lock(logged_errors_lock_);
    // The returned string is built before the lock guard is destroyed, so the move out of the
    // member still happens under the lock.
    return std::move(last_logged_error_);
  }

  // Counts the engine's own heap, where the elements of a sparse array would be allocated.
  // Contents of array buffers live outside that heap and do not show up here.
  size_t UsedHeapSize() {
    v8::HeapStatistics statistics;
    isolate()->GetHeapStatistics(&statistics);
    return statistics.used_heap_size();
  }

  // A v8::FunctionCallback is a plain function pointer, so the lambdas passed in cannot capture
  // anything; they reach the isolate and the arguments through `info`.
  void SetFunction(std::string_view name, v8::FunctionCallback callback) {
    node_env().SetGlobal(
        name, v8::Function::New(context(), callback).ToLocalChecked());
  }

  std::vector<uint8_t> Serialize(v8::Local<v8::Value> value) {
    engine::StructuredCloneMessage message;
    // An EXPECT rather than an ASSERT, because gtest's fatal assertions work only in functions
    // that return void. After a failure the function still returns whatever the untouched message
    // holds.
    EXPECT_TRUE(SerializeScriptValue(isolate(), value, &message));
    return std::vector<uint8_t>(message.data(),
                                message.data() + message.size());
  }

  // Takes the same path as production callers: first the short road for small primitives, then
  // CheckCloneWire and the engine. Large buffers are copied on this path, so the value does not
  // depend on `bytes` afterwards.
  v8::Local<v8::Value> Deserialize(const std::vector<uint8_t>& bytes) {
    return DeserializeScriptValue(isolate(), bytes.data(), bytes.size());
  }

  // Guards `last_logged_error_`, which the log handler writes and TakeLastLoggedError empties.
  std::mutex logged_errors_lock_;
  std::string last_logged_error_;
};

TEST_F(StructuredCloneTest, RoundTripsKeepTheValue) {
  // Each case: an expression, and a check run with `copy` bound to its clone
  // and `original` to the value itself.
  struct Case {
    // A script expression. It is put between parentheses when the script is built, so an object
    // literal needs no care about being parsed as a block.
    const char* value;
    const char* check;
  } cases[] = {
      {"42", "copy === 42"},
      {"-0", "Object.is(copy, -0)"},
      {"NaN", "Number.isNaN(copy)"},
      {"1.5e300", "copy === 1.5e300"},
      {"12345678901234567890n", "copy === 12345678901234567890n"},
      {"true", "copy === true"},
      {"null", "copy === null"},
      {"undefined", "copy === undefined"},
      {"''", "copy === ''"},
      {"'h\\u00e9llo \\u{1F600} \\ud800'", "copy === original"},
      {"'x'.repeat(100000)", "copy === original"},
      {"({a: 1, b: {c: [1, 'two', null]}, 'd e': undefined})",
       "util.isDeepStrictEqual(copy, original) && copy !== original"},
      {"[1, , 3, [4, [5]]]",
       "util.isDeepStrictEqual(copy, original) && !(1 in copy)"},
      {"(() => { const a = []; a[100000] = 1; return a; })()",
       "copy.length === 100001 && copy[100000] === 1"},
      {"Object.assign([1, 2], {p: 'named'})",
       "util.isDeepStrictEqual(copy, original) && copy.p === 'named'"},
      {"Object.assign([1, , 3], {p: 'named'})",
       "util.isDeepStrictEqual(copy, original) && !(1 in copy)"},
      {"new Array(5)", "copy.length === 5 && !(0 in copy)"},
      {"[[], {}, new Map(), new Set(), '']",
       "util.isDeepStrictEqual(copy, original)"},
      {"({'\\u1234 key': '\\u1234', 7: 'seven', [-1]: 'minus', 1.5: 'x'})",
       "util.isDeepStrictEqual(copy, original)"},
      {"new Map([[1, 'a'], ['k', {v: 2}]])",
       "copy instanceof Map && util.isDeepStrictEqual(copy, original)"},
      {"new Set([1, 'a', 3n])",
       "copy instanceof Set && util.isDeepStrictEqual(copy, original)"},
      {"new Uint8Array([1, 2, 255])",
       "copy instanceof Uint8Array && util.isDeepStrictEqual(copy, original)"},
      {"new Float64Array([1.5, -Infinity])",
       "copy instanceof Float64Array && util.isDeepStrictEqual(copy, "
       "original)"},
      {"['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', "
       "'Uint16Array', 'Int32Array', 'Uint32Array', 'Float32Array', "
       "'Float64Array', 'BigInt64Array', 'BigUint64Array'].map((name) => {"
       "  const buffer = new ArrayBuffer(64);"
       "  const Type = globalThis[name];"
       "  return new Type(buffer, Type.BYTES_PER_ELEMENT * 2, 3)"
       "      .fill(name.startsWith('Big') ? 5n : 5); })",
       "copy.length === 11 && copy.every((view, i) => "
       "view.constructor === original[i].constructor && "
       "util.isDeepStrictEqual(view, original[i]) && "
       "view.byteOffset === original[i].byteOffset)"},
      {"(() => { const b = new ArrayBuffer(8); return [new Uint8Array(b), b, "
       "new DataView(b, 3, 2), new Uint16Array(b, 6)]; })()",
       "copy[0].buffer === copy[1] && copy[2].buffer === copy[1] && "
       "copy[3].buffer === copy[1] && copy[2].byteOffset === 3"},
      {"new Uint8Array(0)", "copy instanceof Uint8Array && copy.length === 0"},
      {"new Int32Array(new ArrayBuffer(16), 4, 2).fill(-7)",
       "copy.byteOffset === 4 && copy.length === 2 && copy[1] === -7"},
      {"new DataView(new Uint8Array([9, 8, 7]).buffer, 1)",
       "copy instanceof DataView && copy.getUint8(0) === 8 && copy.byteLength "
       "=== 2"},
      {"new ArrayBuffer(3)",
       "copy instanceof ArrayBuffer && copy.byteLength === 3"},
      {"new Date(1700000000123)",
       "copy instanceof Date && copy.getTime() === 1700000000123"},
      {"/a+b/gi",
       "copy instanceof RegExp && copy.source === 'a+b' && copy.flags === "
       "'gi'"},
      {"new Error('boom')", "copy instanceof Error && copy.message === 'boom'"},
      {"new TypeError('bad type')",
       "copy instanceof TypeError && copy.message === 'bad type'"},
      {"new RangeError('r')",
       "copy instanceof RangeError && copy.message === 'r'"},
      {"[new EvalError('e'), new ReferenceError('f'), new SyntaxError('s'), "
       "new URIError('u')]",
       "copy.every((e, i) => e.constructor === original[i].constructor && "
       "e.message === original[i].message && e.stack === original[i].stack)"},
      {"new Error('with cause', {cause: {code: 7}})",
       "copy.cause.code === 7 && copy.message === 'with cause'"},
      {"(() => { const e = new Error(); e.stack = 'at nowhere'; return e; "
       "})()",
       "copy instanceof Error && copy.stack === 'at nowhere'"},
      {"[new Number(-0), new Boolean(true), new Boolean(false), Object(3n)]",
       "Object.is(copy[0].valueOf(), -0) && copy[1].valueOf() === true && "
       "copy[2].valueOf() === false && copy[3].valueOf() === 3n"},
      {"[-(2n ** 200n), 0n]", "copy[0] === -(2n ** 200n) && copy[1] === 0n"},
      {"[2 ** 31, -(2 ** 31), 4294967295]",
       "util.isDeepStrictEqual(copy, original)"},
      {"/[\\u1234]+/dgimsuy",
       "copy.source === original.source && "
       "copy.flags === original.flags"},
      {"new String('boxed')",
       "copy instanceof String && copy.valueOf() === 'boxed'"},
      {"(() => { const o = {}; o.self = o; o.list = [o]; return o; })()",
       "copy.self === copy && copy.list[0] === copy"},
  };
  // Many of the checks compare with util.isDeepStrictEqual, so the module has to be a global
  // before the first case runs.
  Run("globalThis.util = require('util');");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Each case runs as one script, so `original` and `copy` are in scope together and the check
    // can test identity as well as contents. The bytes go to the checker first, and a refusal is
    // returned as the result: a failing case then prints the checker's reason instead of a bare
    // false.
    EXPECT_EQ(RunToString(std::string("(() => { const original = (") + c.value +
                          "); const bytes = serialize(original);"
                          " const refusal = wireRefusal(bytes);"
                          " if (refusal) return refusal;"
                          " const copy = deserialize(bytes); return " +
                          c.check + "; })()"),
              "true");
  }
}

TEST_F(StructuredCloneTest, DeepestValuesTheSerialiserWritesReadBack) {
  // Nests each kind of container until the serialiser runs out of stack: the
  // deepest message it wrote passes the checker. (The engine's deserialiser
  // may still run out of stack on it, which reads as null too.)
  const char* wrappers[] = {
      "[inner]",
      "({inner})",
      "new Map([[1, inner]])",
      "new Set([inner])",
      "new Error('e', {cause: inner})",
  };
  for (const char* wrapper : wrappers) {
    SCOPED_TRACE(wrapper);
    // Each round wraps the value 50 levels deeper and serialises it again, until the depth reaches
    // the checker's limit or serialize throws. `deepest` is therefore the last message that was
    // really written. `inner` is a fresh constant per level because the wrapper expressions refer
    // to it by that name. Fewer than 500 levels fails the case, so an early throw cannot pass
    // unnoticed.
    EXPECT_EQ(RunToString(std::string(R"((() => {
      let value = 0, depth = 0, deepest = null, deepestDepth = 0;
      while (depth < )") + std::to_string(kMaxCloneNestingDepth) +
                          R"() {
        for (let i = 0; i < 50; ++i) {
          const inner = value;
          value = )" + wrapper +
                          R"(;
        }
        depth += 50;
        try { deepest = serialize(value); deepestDepth = depth; }
        catch { break; }
      }
      if (deepestDepth < 500) return 'only ' + deepestDepth + ' levels';
      deserialize(deepest);
      return wireRefusal(deepest) || 'accepted';
    })())"),
              "accepted");
    // ReadMessage logs when the checker refuses a message but not when the engine fails to read
    // one. No logged error thus means that the deserialize call above got past the checker too,
    // whatever the engine then made of the depth.
    EXPECT_EQ(TakeLastLoggedError(), "");
  }
}

TEST_F(StructuredCloneTest, HostileMessagesGiveNullWithoutLargeAllocations) {
  using Bytes = std::vector<uint8_t>;
  // Puts the valid start before a body: the envelope tag and version 19, then the engine's header
  // tag and format version 15. The fault of a case is then in its body. The cases about the header
  // itself spell out all their bytes and do not use this.
  auto message = [](Bytes body) {
    body.insert(body.begin(), {0xFF, 19, 0xFF, 15});
    return body;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
      joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
  };
  // Lengths just under the engine's limit for fast elements (2^25), where a
  // sparse array's declared length becomes a backing store of 256 MB.
  const Bytes kNearFastLimit = {0xFF, 0xFF, 0xFF, 0x0F};
  // A varint carries seven bits per byte, lowest first. Four bytes of 0xFF give 28 bits and 0x0F
  // adds four more, which makes 2^32-1, or 4294967295. The constant above has three such bytes and
  // 0x0F: 21 bits and four more, which makes 2^25-1, or 33554431.
  const Bytes kHuge = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  // Tag 'a' with the declared length, then at once the end tag '@' with a count of 0 properties
  // and the length repeated: 11 bytes. The first case holds two of them, so it takes 4 bytes of
  // header, 2 to open the outer array, 22 for the pair and 3 to close, 31 in all.
  const Bytes sparse = join({{'a'}, kNearFastLimit, {'@', 0}, kNearFastLimit});
  Bytes deep;
  // The loop includes the limit itself, so it opens one object more than the checker allows. Each
  // level is an object tag and the one-letter key 'k', whose value is the next level. Nothing is
  // closed, since the refusal is expected for the depth, before the missing end could matter.
  for (size_t i = 0; i <= kMaxCloneNestingDepth; ++i) {
    deep.insert(deep.end(), {'o', '"', 1, 'k'});
  }

  // clang-format off
  struct Case {
    const char* name;
    // The bodies read tag by tag. In the object case, 'o' opens an object, '"' 1 'a' is a key of
    // one letter, 'T' is its value true, and '{' 5 closes it while claiming five properties where
    // one was read.
    Bytes bytes;
    const char* refusal;  // part of the logged reason
  } cases[] = {
      {"two sparse arrays of 2^25-1 elements in 31 bytes",
       message(join({{'A', 2}, sparse, sparse, {'$', 0, 2}})), "budget"},
      {"a sparse array of 2^32-1 elements",
       message(join({{'a'}, kHuge, {'@', 0}, kHuge})), "budget"},
      {"a sparse array whose end lies about its length",
       message({'a', 2, '@', 0, 3}), "length 3 after declaring 2"},
      {"a dense array longer than the message",
       message(join({{'A'}, kNearFastLimit, {'_'}})), "runs past the end"},
      {"a dense array whose end lies about its properties",
       message({'A', 1, 'T', '$', 4, 1}), "counts 4 properties after 0"},
      {"an object whose end lies about its properties",
       message({'o', '"', 1, 'a', 'T', '{', 5}), "counts 5 properties after 1"},
      {"a map whose end lies about its size",
       message({';', 'T', 'F', ':', 4}), "counts 4 values after 2"},
      {"a set whose end lies about its size",
       message({'\'', 'T', ',', 0}), "counts 0 values after 1"},
      {"a string past the end", message({'"', 0x0A, 'a'}),
       "string of 10 bytes runs past"},
      {"a huge string length", message(join({{'S'}, kHuge})),
       "string of 4294967295 bytes"},
      {"a two-byte string of odd length", message({'c', 3, 1, 2, 3}),
       "two-byte string of 3 bytes"},
      {"a length wider than 32 bits",
       message({'"', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), "wider than 32"},
      {"an array buffer past the end", message(join({{'B'}, kHuge, {0}})),
       "array buffer of 4294967295 bytes"},
      {"a big integer past the end", message({'Z', 0x10, 1}),
       "big integer of 8 bytes"},
      {"a view past its buffer",
       message({'B', 2, 0, 0, 'V', 'B', 1, 2, 0}),
       "view of 2 bytes at offset 1 into a buffer of 2"},
      {"a view at a huge offset",
       message(join({{'B', 2, 0, 0, 'V', 'B'}, kHuge, {0, 0}})),
       "into a buffer of 2"},
      {"a misaligned view",
       message({'B', 4, 0, 0, 0, 0, 'V', 'W', 1, 2, 0}), "whole number"},
      {"a view of an unknown type", message({'B', 1, 0, 'V', 'Z', 0, 1, 0}),
       "unknown view type"},
      {"a view with unknown flags", message({'B', 1, 0, 'V', 'B', 0, 1, 8}),
       "unknown view flags"},
      {"a view without a buffer", message({'V', 'B', 0, 0, 0}),
       "unknown tag 0x56 'V'"},
      {"a view after a reference to an object that is not a buffer",
       message({'A', 2, 'o', '{', 0, '^', 1, 'V', 'B', 0, 0, 0, '$', 0, 2}),
       "0x56 'V' where a property key"},
      {"an image of a huge number of representations",
       message(join({{'\\', 'i'}, kHuge})), "representations runs past"},
      {"an image bitmap past the end",
       message({'\\', 'i', 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 100, 1, 2}),
       "image bitmap of 100 bytes"},
      {"an unknown host object", message({'\\', 'w', 1}),
       "unknown host object"},
      {"a reference to an object not read yet",
       message({'A', 1, '^', 1, '$', 0, 1}), "reference to object 1 when 1"},
      {"a reference before any object", message({'^', 0}),
       "reference to object 0 when 0"},
      {"a huge reference", message(join({{'A', 1, '^'}, kHuge, {'$', 0, 1}})),
       "reference to object 4294967295"},
      {"nesting past the limit", message(deep), "nested deeper"},
      {"an unknown tag", message({'~', 2, 0, 0}), "unknown tag 0x7E '~'"},
      {"an object count tag", message({0xFE, 1, 'T'}), "unknown tag 0xFE"},
      {"a hole outside a dense array",
       message({'o', '"', 1, 'a', '-', '{', 1}), "unknown tag 0x2D '-'"},
      {"an object as a property key", message({'o', 'o', '{', 0, 'T', '{', 1}),
       "property key"},
      {"an unknown error field", message({'r', 'X', '.'}),
       "unknown error field"},
      {"an error message that is not a string",
       message({'r', 'm', 'I', 2, '.'}), "string of an error message"},
      {"a regular expression without a pattern",
       message({'R', 'T', 0}), "string of a regular expression"},
      {"engine format version 16", {0xFF, 19, 0xFF, 16, 'T'},
       "engine format version 16"},
      {"engine format version 12", {0xFF, 19, 0xFF, 12, 'T'},
       "engine format version 12"},
      {"no engine header", {0xFF, 19, 'T'}, "no engine header"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A scope for each case releases its handles before the next, so values from earlier cases do
    // not pile up across the heap measurements.
    v8::HandleScope scope(isolate());
    v8::TryCatch try_catch(isolate());
    const size_t heap_before = UsedHeapSize();
    v8::Local<v8::Value> value = Deserialize(c.bytes);
    const size_t heap_after = UsedHeapSize();
    EXPECT_TRUE(value.IsEmpty());
    // A refusal is reported by the empty result alone. An exception left pending would surface
    // later in whatever code happened to receive the message.
    EXPECT_FALSE(try_catch.HasCaught());
    // Allows 16 MiB of growth, far below the 256 MB that one believed sparse length would cost.
    // The margin is added to the earlier figure instead of subtracting the two, because a
    // collection during the read can leave the heap smaller and an unsigned difference would wrap.
    EXPECT_LT(heap_after, heap_before + (size_t{16} << 20));
    // Kept in a local because two checks need it and taking it moves it out of the fixture.
    const std::string logged = TakeLastLoggedError();
    // An empty result alone would not show who rejected the bytes. This line is logged only for a
    // refusal by the checker, which comes before the engine's deserialiser is even created.
    EXPECT_NE(logged.find("Refused a structured-clone message"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find(c.refusal), std::string::npos) << logged;
  }
}

TEST_F(StructuredCloneTest, LargeBuffersOfHandedOverMessagesAreViews) {
  // Each case: a value, a check with `copy` bound to the clone of an owned
  // message and `original` to the value, and the path to the array buffer
  // whose bytes must (or must not) lie inside the message.
  constexpr size_t kLarge = kViewedArrayBufferLength;
  struct Case {
    // A std::string, unlike the other tables' plain literals, because the sizes are spliced in
    // from kViewedArrayBufferLength.
    std::string value;
    const char* check;
    const char* buffer;
    // True when the contents are long enough and start aligned for a double. In the first case
    // they follow 4 bytes of headers, the 'B' tag and a three-byte length, so they start at offset
    // 8 and can be viewed. With 'a' in front inside an array they start at 13 and are copied. One
    // byte under the limit starts at 8 too, so there the length alone decides.
    bool viewed;
  } cases[] = {
      {"new Uint8Array(" + std::to_string(kLarge) + ").map((_, i) => i)",
       "util.isDeepStrictEqual(copy, original)", "copy.buffer", true},
      {"new ArrayBuffer(" + std::to_string(kLarge) + ")",
       "copy instanceof ArrayBuffer && copy.byteLength === original.byteLength",
       "copy", true},
      // Views, references to the buffer and the objects read after it keep
      // their identities (the leading string puts the contents on an 8-byte
      // boundary of the message).
      {"(() => { const b = new ArrayBuffer(" + std::to_string(kLarge + 16) +
           "); const o = {k: 1}; new Float64Array(b).fill(2.5);"
           " return ['abcd', new Float64Array(b, 8, 4), b, new DataView(b, 3), "
           "o, o,"
           " new Map([[o, b]])]; })()",
       "copy[1].buffer === copy[2] && copy[3].buffer === copy[2] &&"
       " copy[1][3] === 2.5 && copy[1].byteOffset === 8 &&"
       " copy[3].byteOffset === 3 && copy[4] === copy[5] &&"
       " copy[6].get(copy[4]) === copy[2]",
       "copy[2]", true},
      // Several buffers, small ones copied between large ones.
      {"[new Uint8Array(" + std::to_string(kLarge) +
           ").fill(1), new Uint8Array(3).fill(2), 'between',"
           " new Int32Array(" +
           std::to_string(kLarge / 4) + ").fill(-3)]",
       "util.isDeepStrictEqual(copy, original)", "copy[3].buffer", true},
      {"[new Uint8Array(" + std::to_string(kLarge) +
           ").fill(1), new Uint8Array(3).fill(2)]",
       "util.isDeepStrictEqual(copy, original)", "copy[1].buffer", false},
      {"new Uint8Array(" + std::to_string(kLarge - 1) + ").fill(4)",
       "util.isDeepStrictEqual(copy, original)", "copy.buffer", false},
      // Contents that start at an odd byte of the message are copied.
      {"['a', new Uint8Array(" + std::to_string(kLarge) + ").fill(5)]",
       "util.isDeepStrictEqual(copy, original)", "copy[1].buffer", false},
  };
  Run("globalThis.util = require('util');");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> original = Run(c.value);
    engine::StructuredCloneMessage message;
    ASSERT_TRUE(SerializeScriptValue(isolate(), original, &message));
    // Taken before the message is moved away. Moving a vector hands over its storage, so a view's
    // data still lies in this range. When nothing is viewed the storage is freed at the end of the
    // call, so these two serve only as addresses to compare and are not read through.
    const uint8_t* const begin = message.data();
    const uint8_t* const end = begin + message.size();
    v8::Local<v8::Value> copy =
        DeserializeOwnedScriptValue(isolate(), std::move(message));
    ASSERT_FALSE(copy.IsEmpty());
    // The globals keep both values reachable from script, so the collection below cannot free the
    // view that is being tested.
    node_env().SetGlobal("original", original);
    node_env().SetGlobal("copy", copy);
    // The message went with the call: a view must keep its bytes alive.
    node_env().CollectGarbage();
    // Runs after the collection on purpose: it reads the contents through the view, which works
    // only if the view's backing store still holds the message.
    EXPECT_EQ(RunToString(c.check), "true");
    v8::Local<v8::Value> buffer = Run(c.buffer);
    // Must be fatal, since the cast to an array buffer below relies on it.
    ASSERT_TRUE(buffer->IsArrayBuffer());
    const auto* data = static_cast<const uint8_t*>(
        buffer.As<v8::ArrayBuffer>()->GetBackingStore()->Data());
    // Checks both directions. A copied buffer was allocated while the message still held its
    // storage, so its data cannot fall inside the range by chance.
    EXPECT_EQ(data >= begin && data < end, c.viewed);
    // A clone is a copy: writing it leaves the original alone.
    EXPECT_EQ(RunToString("new Uint8Array(" + std::string(c.buffer) +
                          ").fill(9); "
                          "original instanceof ArrayBuffer ? "
                          "new Uint8Array(original)[0] !== 9 : true"),
              "true");
  }
}

TEST_F(StructuredCloneTest, SharedBytesStayWithTheirOwnerWhileViewed) {
  v8::HandleScope scope(isolate());
  v8::Local<v8::Value> original =
      Run("new Uint8Array(" + std::to_string(kViewedArrayBufferLength) +
          ").fill(6)");
  engine::StructuredCloneMessage message;
  ASSERT_TRUE(SerializeScriptValue(isolate(), original, &message));
  auto owner =
      std::make_shared<engine::StructuredCloneMessage>(std::move(message));
  // Watches the owner without keeping it alive, so it expires as soon as the last strong reference
  // is dropped.
  std::weak_ptr<engine::StructuredCloneMessage> watch = owner;
  // Address and size are read first because `owner` is moved into the call and is null afterwards.
  uint8_t* data = owner->owned_encoded_message.data();
  const size_t size = owner->size();
  v8::Local<v8::Value> copy = DeserializeScriptValueSharingBytes(
      isolate(), data, size, std::move(owner));
  ASSERT_FALSE(copy.IsEmpty());
  node_env().SetGlobal("copy", copy);
  node_env().CollectGarbage();
  // The test has given up its reference and the call has returned, so the reference still counted
  // here is the one held by the backing store of the view.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(RunToString(
                "copy.length === " + std::to_string(kViewedArrayBufferLength) +
                " && copy.every((b) => b === 6)"),
            "true");
  // Bytes that do not read give null and hand nothing out.
  std::vector<uint8_t> garbage = {0xFF, 0x13, 0xFF, 0x0F, 'B', 0x7F};
  // Any shared pointer will do as an owner, since it is taken as shared_ptr<void> and only its
  // count matters.
  auto garbage_owner = std::make_shared<int>(0);
  EXPECT_TRUE(DeserializeScriptValueSharingBytes(isolate(), garbage.data(),
                                                 garbage.size(), garbage_owner)
                  .IsEmpty());
  // The call received a copy, which raised the count to two. Owners are handed on only when there
  // is a buffer to view, and these bytes (a buffer claiming 127 bytes with none following) are
  // refused before that, so the count is back to the test's own reference.
  EXPECT_EQ(garbage_owner.use_count(), 1);
  EXPECT_NE(TakeLastLoggedError(), "");
}

TEST_F(StructuredCloneTest, EnvelopeLeadsTheEngineHeader) {
  v8::HandleScope scope(isolate());
  std::vector<uint8_t> bytes = Serialize(v8::Number::New(isolate(), 42));
  // Fatal because the next lines index into the bytes. The message for 42 has six: the envelope
  // 0xFF 19, the header 0xFF 15, the tag 'I' and the zigzag value 84.
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 19);
  EXPECT_EQ(bytes[2], 0xFF);  // the engine's own header tag
  EXPECT_EQ(Deserialize(bytes)->NumberValue(context()).FromJust(), 42);

  engine::StructuredCloneMessage message;
  ASSERT_TRUE(
      SerializeScriptValue(isolate(), v8::Number::New(isolate(), 1), &message));
  // The message must point at its own storage. DeserializeOwnedScriptValue compares exactly these
  // two and falls back to copying when they differ.
  EXPECT_EQ(message.data(), message.owned_encoded_message.data());
  EXPECT_EQ(message.sender_id,
            engine::StructuredCloneMessage::EmbedderSenderId());
}

// Small primitives are written without the engine's serialiser: their bytes
// must be exactly the engine's (so that any reader takes them), and what the
// engine writes for them must read back the same.
TEST_F(StructuredCloneTest, SmallPrimitivesHaveTheEnginesBytes) {
  v8::HandleScope scope(isolate());
  // The values sit on the edges between encodings. -1 is zigzagged to 1, and -2147483648 to
  // 2^32-1, the longest varint at five bytes. 2147483648 no longer fits an int32 and -0 is not
  // one, so both are written as doubles. Strings of 256 one-byte characters take the short road,
  // while 257 characters or a character outside Latin-1 go through the engine.
  const char* values[] = {"undefined",
                          "null",
                          "true",
                          "false",
                          "0",
                          "7",
                          "-1",
                          "2147483647",
                          "-2147483648",
                          "2147483648",
                          "-0",
                          "0.5",
                          "NaN",
                          "-Infinity",
                          "''",
                          "'a message'",
                          "'caf\u00e9'",
                          "'x'.repeat(256)",
                          "'x'.repeat(257)",
                          "'\u4e2d'",
                          "'a' + 'b'.repeat(10)"};
  for (const char* source : values) {
    SCOPED_TRACE(source);
    v8::Local<v8::Value> value = Run(source);
    std::vector<uint8_t> ours = Serialize(value);

    // A bare serialiser with no delegate serves as the reference, given the same envelope by hand
    // as SerializeThroughEngine writes.
    v8::ValueSerializer serializer(isolate());
    serializer.WriteRawBytes(&kStructuredCloneEnvelopeTag, 1);
    serializer.WriteUint32(kStructuredCloneEnvelopeVersion);
    serializer.WriteHeader();
    ASSERT_TRUE(serializer.WriteValue(context(), value).FromJust());
    std::pair<uint8_t*, size_t> engine_bytes = serializer.Release();
    std::vector<uint8_t> engines(engine_bytes.first,
                                 engine_bytes.first + engine_bytes.second);
    // With no delegate to supply memory, the serialiser grows its buffer with realloc and Release
    // hands it to the caller, so it is released with free once the bytes are copied.
    free(engine_bytes.first);
    EXPECT_EQ(ours, engines);

    v8::Local<v8::Value> copy = Deserialize(engines);
    ASSERT_FALSE(copy.IsEmpty());
    // SameValue, unlike strict equality, tells -0 from 0 and treats NaN as equal to itself, and
    // both are among the values.
    EXPECT_TRUE(copy->SameValue(value));
    EXPECT_TRUE(Deserialize(ours)->SameValue(value));
  }
}

// Cut or padded small values are refused as any broken message is.
TEST_F(StructuredCloneTest, BrokenSmallValuesGiveNull) {
  v8::HandleScope scope(isolate());
  // 300 is zigzagged to 600 and written as the varint 0xD8 0x04. Cutting one byte leaves 0xD8,
  // whose top bit promises another byte that is not there.
  std::vector<uint8_t> number = Serialize(Run("300"));
  std::vector<uint8_t> text = Serialize(Run("'abc'"));
  std::vector<uint8_t> real = Serialize(Run("0.25"));
  auto cut = [](std::vector<uint8_t> bytes, size_t by) {
    bytes.resize(bytes.size() - by);
    return bytes;
  };
  auto padded = [](std::vector<uint8_t> bytes) {
    bytes.push_back(0);
    return bytes;
  };
  std::vector<uint8_t> long_length = text;
  // The message ends in the length byte 3 and the three letters, so the fourth byte from the end
  // is the length.
  long_length[long_length.size() - 4] = 9;  // says 9 bytes, holds 3
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"varint cut", cut(number, 1)},
      {"string cut", cut(text, 1)},
      {"string longer than its bytes", long_length},
      {"double cut", cut(real, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v8::TryCatch try_catch(isolate());
    // The short road declines such bytes without an error and passes them on, so this also shows
    // that the full road does not accept them either.
    EXPECT_TRUE(Deserialize(c.bytes).IsEmpty());
  }
  // What follows a value is the engine's to judge, as for any message: it
  // skips padding.
  EXPECT_EQ(Deserialize(padded(number))->NumberValue(context()).FromJust(),
            300);
}

TEST_F(StructuredCloneTest, EnvelopeVersionsAndTrailer) {
  v8::HandleScope scope(isolate());
  std::vector<uint8_t> body = Serialize(v8::Number::New(isolate(), 7));
  // Two bytes are the whole envelope here, since version 19 fits in a single varint byte.
  body.erase(body.begin(), body.begin() + 2);  // the engine's header and value
  auto with_envelope = [&](std::vector<uint8_t> prefix) {
    prefix.insert(prefix.end(), body.begin(), body.end());
    return prefix;
  };
  // The twelve bytes after the tag 0xFE are a locator that is skipped, so any filler does. The
  // body must start right after them, at offset 15.
  std::vector<uint8_t> with_trailer = {0xFF, 21, 0xFE};
  with_trailer.insert(with_trailer.end(), 12, 0x55);

  struct Case {
    const char* name;
    // The varints of the less plain cases: 0x94 0x00 is 20 with a needless second byte, still
    // below 21 and so without a trailer. 0xAC 0x02 is 44 plus 2 times 128, or 300, which requires
    // one. With version 21 and no trailer, the engine's header tag 0xFF stands where 0xFE is
    // required. The bare body would have its header 0xFF 15 read as an envelope, leaving no header
    // after it.
    std::vector<uint8_t> bytes;
    bool valid;
  } cases[] = {
      {"version 19", with_envelope({0xFF, 19}), true},
      {"any version below 21", with_envelope({0xFF, 0}), true},
      {"two-byte varint version", with_envelope({0xFF, 0x94, 0x00}), true},
      {"version 21 with trailer", with_envelope(with_trailer), true},
      {"version 21 without trailer", with_envelope({0xFF, 21}), false},
      {"version 300 with a wrong trailer tag",
       with_envelope({0xFF, 0xAC, 0x02, 0xFD}), false},
      {"no envelope", body, false},
      {"wrong tag", with_envelope({0xFE, 19}), false},
      {"empty", {}, false},
      {"tag only", {0xFF}, false},
      {"unterminated varint", {0xFF, 0x80, 0x80}, false},
      {"envelope only", {0xFF, 19}, false},
      {"header only", {0xFF, 19, 0xFF, 0x0F}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v8::TryCatch try_catch(isolate());
    v8::Local<v8::Value> value = Deserialize(c.bytes);
    // Only the version 19 case starts with the bytes that the short road knows; the other
    // envelopes do not match its prefix and are judged by the full road.
    EXPECT_EQ(!value.IsEmpty(), c.valid);
    if (c.valid) {
      EXPECT_EQ(value->NumberValue(context()).FromJust(), 7);
    }
  }
}

TEST_F(StructuredCloneTest, UncloneableValuesThrowTheCloneError) {
  // Each entry fails inside the engine's WriteValue for its own reason, including a getter that
  // throws its own error. SerializeThroughEngine then throws one fixed Error in place of whatever
  // was pending, so one expected text covers the whole table.
  const char* cases[] = {
      "() => 1",
      "Symbol('s')",
      "({f() {}})",
      "[1, Symbol.iterator]",
      "new Map([[1, function() {}]])",
      "new WeakMap()",
      "Promise.resolve(1)",
      "new Proxy({}, {})",
      "({get boom() { throw new Error('getter'); }})",
      // Shared and detached memory never becomes a message, so no message of
      // the engine's format carries either.
      "new SharedArrayBuffer(4)",
      "new Int32Array(new SharedArrayBuffer(8))",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script.
      "(() => { const b = new ArrayBuffer(4); structuredClone(b, {transfer: "
      "[b]}); return b; })()",
      "(() => { const b = new ArrayBuffer(4); const view = new Uint8Array(b, "
      "1); structuredClone(b, {transfer: [b]}); return view; })()",
  };
  for (const char* value : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunExpectingException(std::string("serialize(") + value + ")"),
              std::string("Error: ") + kCouldNotCloneMessage);
  }
  // The message to fill is left as it was.
  v8::HandleScope scope(isolate());
  engine::StructuredCloneMessage message;
  // Three recognisable bytes, so that both a cleared and an overwritten message would change the
  // size checked at the end.
  message.TakeOwnedBytes({1, 2, 3});
  v8::TryCatch try_catch(isolate());
  // The message is handed its bytes only after the whole value has been written, so a failure on
  // the way cannot leave it half filled.
  EXPECT_FALSE(SerializeScriptValue(isolate(), Run("Symbol()"), &message));
  EXPECT_TRUE(try_catch.HasCaught());
  EXPECT_EQ(message.size(), 3u);
}

TEST_F(StructuredCloneTest, CorruptBytesGiveNullWithoutCrashing) {
  // Every prefix and every single-byte corruption of a rich message reads or
  // fails cleanly.
  Run("globalThis.rich = serialize({a: [1, 2.5, 'str', 10n], m: new Map([[1, "
      "new Set([2])]]),"
      " t: new Uint16Array([1, 2]), d: new Date(0), e: new Error('x'), r: "
      "/x/g, s: [1, , '\\u1234'], b: [new Boolean(true), new Number(1), "
      "new String('s'), Object(1n)], v: new DataView(new ArrayBuffer(4), 1), "
      "c: new Error('c', {cause: [1]})});");
  // The first loop counts the proper prefixes, from 0 bytes to one short of the whole, and each of
  // them must read as null. The second puts five byte values at each position in turn, on a fresh
  // copy so that a single byte differs. Its results are ignored: a corrupted message may still
  // read as some value, and what counts is that the process survives. The final read shows that
  // the original bytes were left intact.
  EXPECT_EQ(RunToString(R"((() => {
    let failures = 0;
    for (let n = 0; n < rich.length; ++n) {
      if (deserialize(rich.subarray(0, n)) === null) failures++;
    }
    for (let i = 0; i < rich.length; ++i) {
      for (const b of [0x00, 0x7f, 0xff, 0x5c, 0x3f]) {
        const copy = rich.slice();
        copy[i] = b;
        deserialize(copy);
      }
    }
    return failures === rich.length && deserialize(rich).a[3] === 10n;
  })())"),
            "true");
}

TEST_F(StructuredCloneTest, NativeImagesTravelByValue) {
  FakeImageHooks hooks(isolate());
  v8::HandleScope scope(isolate());

  struct Case {
    const char* name;
    // The cases cover a bitmap of 300 bytes, whose length needs a two-byte varint, a scale of 0,
    // which the reader accepts because it rejects only negative and non-finite ones, and an image
    // with a count of 0.
    std::vector<ClonedImageRepresentation> representations;
  } cases[] = {
      {"two scales",
       {{1.0, {1, 2, 3, 4}}, {2.0, std::vector<uint8_t>(300, 9)}}},
      {"base scale stored as 0", {{0.0, {5}}}},
      {"empty image", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Serialize(hooks.NewImage(c.representations));
    v8::Local<v8::Value> copy = Deserialize(bytes);
    FakeImage* image = FakeImageHooks::ImageOf(copy);
    ASSERT_TRUE(image);
    // Fatal, because the loop below indexes the clone's list by the original's size.
    ASSERT_EQ(image->representations.size(), c.representations.size());
    for (size_t i = 0; i < c.representations.size(); ++i) {
      EXPECT_EQ(image->representations[i].scale, c.representations[i].scale);
      EXPECT_EQ(image->representations[i].bitmap_bytes,
                c.representations[i].bitmap_bytes);
    }
  }

  // Inside other values too.
  node_env().SetGlobal("image", hooks.NewImage({{1.0, {7}}}));
  EXPECT_EQ(
      RunToString("deserialize(serialize({list: [image, 1]})).list.length"),
      "2");

  // A bitmap that does not decode fails the whole read.
  {
    // The first bitmap is good and the second starts with 'X', so the image hooks refuse only
    // after all the representations have been read, and the valid one is dropped along with the
    // rest.
    v8::TryCatch try_catch(isolate());
    EXPECT_TRUE(
        Deserialize(Serialize(hooks.NewImage({{1.0, {1}}, {2.0, {'X', 1}}})))
            .IsEmpty());
  }
}

TEST_F(StructuredCloneTest, OtherNativeObjectsDoNotTravel) {
  FakeImageHooks hooks(isolate());
  // Only its address is stored in the wrapper. The tag check stops ImageOf before it follows that
  // pointer.
  FakeImage not_an_image;
  node_env().SetGlobal("wrapped",
                       hooks.Wrap(&kOtherNativeTypeTag, &not_an_image));
  EXPECT_EQ(RunExpectingException("serialize(wrapped)"),
            std::string("Error: ") + kCouldNotCloneMessage);
  EXPECT_EQ(RunExpectingException("serialize({inner: [wrapped]})"),
            std::string("Error: ") + kCouldNotCloneMessage);
  // A real kit wrapper (the event object every emission carries) does not
  // travel either.
  {
    // The global set below keeps the event's wrapper alive, so the local handles may go with this
    // scope.
    v8::HandleScope scope(isolate());
    auto [event_wrapper, event] = PreventableEvent::Create(isolate());
    ASSERT_TRUE(event);
    node_env().SetGlobal("event", event_wrapper);
  }
  EXPECT_EQ(RunExpectingException("serialize([1, event])"),
            std::string("Error: ") + kCouldNotCloneMessage);
  // Without the image module's hooks, images do not travel either.
  node_env().SetGlobal("image", hooks.NewImage({{1.0, {1}}}));
  // Written while the hooks are still installed, so that the read at the end fails for want of
  // hooks and not because the bytes are bad.
  Run("globalThis.imageBytes = serialize(image);");
  SetNativeImageCloneHooks(nullptr);
  EXPECT_EQ(RunExpectingException("serialize(image)"),
            std::string("Error: ") + kCouldNotCloneMessage);
  // The record in these bytes is well formed; ReadHostObject gives up when it finds no hooks to
  // build the image with.
  EXPECT_EQ(RunToString("deserialize(imageBytes)"), "null");
}

TEST_F(StructuredCloneTest, HostObjectSizesFromOutsideAreBounded) {
  FakeImageHooks hooks(isolate());
  v8::HandleScope scope(isolate());
  std::vector<uint8_t> good = Serialize(hooks.NewImage({{1.0, {1, 2, 3}}}));
  // Find the image record: tag 'i' then count 1, scale 1.0 as a little-endian
  // double.
  const std::vector<uint8_t> record = {'i', 1,    0,    0, 0, 0, 0,
                                       0,   0xF0, 0x3F, 3, 1, 2, 3};
  auto at = std::search(good.begin(), good.end(), record.begin(), record.end());
  // Everything below splices at this position, so the test cannot go on if the record is not
  // found.
  ASSERT_NE(at, good.end());
  const std::ptrdiff_t offset = at - good.begin();

  // Builds a message in which the 14 bytes of the record are replaced and everything around them
  // is kept, including the host-object tag in front. The replacement may have a different length.
  auto patched = [&](std::vector<uint8_t> replacement) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + offset);
    bytes.insert(bytes.end(), replacement.begin(), replacement.end());
    bytes.insert(
        bytes.end(),
        good.begin() + offset + static_cast<std::ptrdiff_t>(record.size()),
        good.end());
    return bytes;
  };
  struct Case {
    const char* name;
    // The last two bytes of a scale carry its sign and exponent: 0xF0 0x3F is 1.0, 0xF0 0xBF is
    // -1.0 and 0xF8 0x7F is NaN. The count of 2 is followed by data for one representation only,
    // so the second would start past the end.
    std::vector<uint8_t> record;
  } cases[] = {
      {"huge count", {'i', 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"count beyond the data",
       {'i', 2, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 3, 1, 2, 3}},
      {"huge length",
       {'i', 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"length beyond the data",
       {'i', 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 100, 1, 2, 3}},
      {"negative scale", {'i', 1, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 3, 1, 2, 3}},
      {"NaN scale", {'i', 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F, 3, 1, 2, 3}},
      {"other host tag", {'w', 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 3, 1, 2, 3}},
      {"cut in the scale", {'i', 1, 0, 0}},
  };
  // Putting the record back unchanged must still read. This shows that the splicing is sound and
  // that the failures below come from the altered records.
  ASSERT_FALSE(Deserialize(patched(record)).IsEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v8::TryCatch try_catch(isolate());
    EXPECT_TRUE(Deserialize(patched(c.record)).IsEmpty());
    EXPECT_FALSE(try_catch.HasCaught());
  }
}

TEST_F(StructuredCloneTest, PortHostObjectsNameTheMessagesPorts) {
  v8::HandleScope scope(isolate());
  // [1, <port i>]: envelope, header, a dense array of two elements.
  auto message = [](uint8_t index) {
    return std::vector<uint8_t>{0xFF, 0x13, 0xFF, 0x0F,  'A', 2, 'I',
                                2,    '\\', 'p',  index, '$', 0, 2};
  };
  const std::vector<v8::Local<v8::Object>> ports = {v8::Object::New(isolate()),
                                                    v8::Object::New(isolate())};
  std::string reason;
  std::vector<uint8_t> second = message(1);
  // The checker is not given the ports, so it can accept the form of a port record but cannot
  // judge the index. That bound is enforced in ReadHostObject.
  EXPECT_EQ(CheckCloneWire(second.data(), second.size(), &reason),
            CloneWireVerdict::kAccepted)
      << reason;
  v8::Local<v8::Value> value = DeserializeScriptValueWithPorts(
      isolate(), second.data(), second.size(), ports);
  ASSERT_FALSE(value.IsEmpty());
  ASSERT_TRUE(value->IsArray());
  v8::Local<v8::Value> item =
      value.As<v8::Array>()->Get(context(), 1).ToLocalChecked();
  // The clone must hold the very object that was passed in. Port 1 of two is used so that an index
  // read wrongly as 0 would be noticed.
  EXPECT_TRUE(item->StrictEquals(ports[1]));
  // Past the ports, or read where no ports are given: the bytes do not read.
  v8::TryCatch try_catch(isolate());
  // Two ports have the indexes 0 and 1, so 2 is the first one out of range.
  std::vector<uint8_t> third = message(2);
  EXPECT_TRUE(DeserializeScriptValueWithPorts(isolate(), third.data(),
                                              third.size(), ports)
                  .IsEmpty());
  // The same bytes that read above fail here, because this path passes no ports at all and the
  // record then has nothing to stand for.
  EXPECT_TRUE(Deserialize(second).IsEmpty());
  EXPECT_FALSE(try_catch.HasCaught());
}

}  // namespace
}  // namespace vornelle
