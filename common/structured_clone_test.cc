// Tests of structured-clone messages: round trips, the envelope, uncloneable
// values, bad bytes and host objects (with a test-only wrapped image in place
// of the native image).
#include "common/structured_clone.h"

#include <memory>
#include <string>
#include <vector>

#include "common/native_image_clone_hooks.h"
#include "common/node_buffer_span.h"
#include "common/preventable_event.h"
#include "common/test/node_test_environment.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// A wrapped object with two internal fields, like the kit's wrappers: field 0
// the type tag, field 1 the native object.
const int kFakeImageTypeTag = 0;
const int kOtherNativeTypeTag = 0;

struct FakeImage {
  std::vector<ClonedImageRepresentation> representations;
};

// Stands in for the native image module: images are wrapped FakeImages; a
// bitmap whose bytes start with 'X' does not decode.
class FakeImageHooks : public NativeImageCloneHooks {
 public:
  explicit FakeImageHooks(v8::Isolate* isolate) : isolate_(isolate) {
    v8::Local<v8::ObjectTemplate> object_template =
        v8::ObjectTemplate::New(isolate);
    object_template->SetInternalFieldCount(2);
    template_.Reset(isolate, object_template);
    SetNativeImageCloneHooks(this);
  }
  ~FakeImageHooks() override { SetNativeImageCloneHooks(nullptr); }

  v8::Local<v8::Object> Wrap(const void* tag, FakeImage* image) {
    v8::Local<v8::Object> object =
        template_.Get(isolate_)
            ->NewInstance(isolate_->GetCurrentContext())
            .ToLocalChecked();
    object->SetAlignedPointerInInternalField(0, const_cast<void*>(tag));
    object->SetAlignedPointerInInternalField(1, image);
    return object;
  }

  v8::Local<v8::Object> NewImage(
      std::vector<ClonedImageRepresentation> representations) {
    images_.push_back(std::make_unique<FakeImage>());
    images_.back()->representations = std::move(representations);
    return Wrap(&kFakeImageTypeTag, images_.back().get());
  }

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
      return false;
    }
    *representations = image->representations;
    return true;
  }
  v8::MaybeLocal<v8::Object> CreateImage(
      v8::Isolate* isolate,
      std::vector<ClonedImageRepresentation> representations) override {
    for (const auto& representation : representations) {
      if (!representation.bitmap_bytes.empty() &&
          representation.bitmap_bytes[0] == 'X') {
        return {};
      }
    }
    return NewImage(std::move(representations));
  }

 private:
  v8::Isolate* const isolate_;
  v8::Global<v8::ObjectTemplate> template_;
  std::vector<std::unique_ptr<FakeImage>> images_;
};

class StructuredCloneTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    // Script-side access for the tests: serialize(v) -> Uint8Array,
    // deserialize(bytes) -> value (null for bytes that do not read).
    SetFunction(
        "serialize", [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          engine::StructuredCloneMessage message;
          if (!SerializeScriptValue(info.GetIsolate(), info[0], &message)) {
            return;
          }
          auto buffer = v8::ArrayBuffer::New(info.GetIsolate(), message.size());
          std::copy(message.data(), message.data() + message.size(),
                    static_cast<uint8_t*>(buffer->GetBackingStore()->Data()));
          info.GetReturnValue().Set(
              v8::Uint8Array::New(buffer, 0, message.size()));
        });
    SetFunction(
        "deserialize", [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          auto bytes = ArrayBufferViewToSpan(info[0].As<v8::ArrayBufferView>());
          v8::Local<v8::Value> value = DeserializeScriptValue(
              info.GetIsolate(), bytes.data(), bytes.size());
          info.GetReturnValue().Set(
              value.IsEmpty()
                  ? v8::Local<v8::Value>(v8::Null(info.GetIsolate()))
                  : value);
        });
  }

  void SetFunction(std::string_view name, v8::FunctionCallback callback) {
    node_env().SetGlobal(
        name, v8::Function::New(context(), callback).ToLocalChecked());
  }

  std::vector<uint8_t> Serialize(v8::Local<v8::Value> value) {
    engine::StructuredCloneMessage message;
    EXPECT_TRUE(SerializeScriptValue(isolate(), value, &message));
    return std::vector<uint8_t>(message.data(),
                                message.data() + message.size());
  }

  v8::Local<v8::Value> Deserialize(const std::vector<uint8_t>& bytes) {
    return DeserializeScriptValue(isolate(), bytes.data(), bytes.size());
  }
};

TEST_F(StructuredCloneTest, RoundTripsKeepTheValue) {
  // Each case: an expression, and a check run with `copy` bound to its clone
  // and `original` to the value itself.
  struct Case {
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
      {"new Map([[1, 'a'], ['k', {v: 2}]])",
       "copy instanceof Map && util.isDeepStrictEqual(copy, original)"},
      {"new Set([1, 'a', 3n])",
       "copy instanceof Set && util.isDeepStrictEqual(copy, original)"},
      {"new Uint8Array([1, 2, 255])",
       "copy instanceof Uint8Array && util.isDeepStrictEqual(copy, original)"},
      {"new Float64Array([1.5, -Infinity])",
       "copy instanceof Float64Array && util.isDeepStrictEqual(copy, "
       "original)"},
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
      {"new String('boxed')",
       "copy instanceof String && copy.valueOf() === 'boxed'"},
      {"(() => { const o = {}; o.self = o; o.list = [o]; return o; })()",
       "copy.self === copy && copy.list[0] === copy"},
  };
  Run("globalThis.util = require('util');");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RunToString(
                  std::string("(() => { const original = (") + c.value +
                  "); const copy = deserialize(serialize(original)); return " +
                  c.check + "; })()"),
              "true");
  }
}

TEST_F(StructuredCloneTest, EnvelopeLeadsTheEngineHeader) {
  v8::HandleScope scope(isolate());
  std::vector<uint8_t> bytes = Serialize(v8::Number::New(isolate(), 42));
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 19);
  EXPECT_EQ(bytes[2], 0xFF);  // the engine's own header tag
  EXPECT_EQ(Deserialize(bytes)->NumberValue(context()).FromJust(), 42);

  engine::StructuredCloneMessage message;
  ASSERT_TRUE(
      SerializeScriptValue(isolate(), v8::Number::New(isolate(), 1), &message));
  EXPECT_EQ(message.data(), message.owned_encoded_message.data());
  EXPECT_EQ(message.sender_id,
            engine::StructuredCloneMessage::EmbedderSenderId());
}

TEST_F(StructuredCloneTest, EnvelopeVersionsAndTrailer) {
  v8::HandleScope scope(isolate());
  std::vector<uint8_t> body = Serialize(v8::Number::New(isolate(), 7));
  body.erase(body.begin(), body.begin() + 2);  // the engine's header and value
  auto with_envelope = [&](std::vector<uint8_t> prefix) {
    prefix.insert(prefix.end(), body.begin(), body.end());
    return prefix;
  };
  std::vector<uint8_t> with_trailer = {0xFF, 21, 0xFE};
  with_trailer.insert(with_trailer.end(), 12, 0x55);

  struct Case {
    const char* name;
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
    EXPECT_EQ(!value.IsEmpty(), c.valid);
    if (c.valid) {
      EXPECT_EQ(value->NumberValue(context()).FromJust(), 7);
    }
  }
}

TEST_F(StructuredCloneTest, UncloneableValuesThrowTheCloneError) {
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
  };
  for (const char* value : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunExpectingException(std::string("serialize(") + value + ")"),
              std::string("Error: ") + kCouldNotCloneMessage);
  }
  // The message to fill is left as it was.
  v8::HandleScope scope(isolate());
  engine::StructuredCloneMessage message;
  message.TakeOwnedBytes({1, 2, 3});
  v8::TryCatch try_catch(isolate());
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
      "/x/g});");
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
    v8::TryCatch try_catch(isolate());
    EXPECT_TRUE(
        Deserialize(Serialize(hooks.NewImage({{1.0, {1}}, {2.0, {'X', 1}}})))
            .IsEmpty());
  }
}

TEST_F(StructuredCloneTest, OtherNativeObjectsDoNotTravel) {
  FakeImageHooks hooks(isolate());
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
    v8::HandleScope scope(isolate());
    auto [event_wrapper, event] = PreventableEvent::Create(isolate());
    ASSERT_TRUE(event);
    node_env().SetGlobal("event", event_wrapper);
  }
  EXPECT_EQ(RunExpectingException("serialize([1, event])"),
            std::string("Error: ") + kCouldNotCloneMessage);
  // Without the image module's hooks, images do not travel either.
  node_env().SetGlobal("image", hooks.NewImage({{1.0, {1}}}));
  Run("globalThis.imageBytes = serialize(image);");
  SetNativeImageCloneHooks(nullptr);
  EXPECT_EQ(RunExpectingException("serialize(image)"),
            std::string("Error: ") + kCouldNotCloneMessage);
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
  ASSERT_NE(at, good.end());
  const size_t offset = static_cast<size_t>(at - good.begin());

  auto patched = [&](std::vector<uint8_t> replacement) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + offset);
    bytes.insert(bytes.end(), replacement.begin(), replacement.end());
    bytes.insert(bytes.end(), good.begin() + offset + record.size(),
                 good.end());
    return bytes;
  };
  struct Case {
    const char* name;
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
  ASSERT_FALSE(Deserialize(patched(record)).IsEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v8::TryCatch try_catch(isolate());
    EXPECT_TRUE(Deserialize(patched(c.record)).IsEmpty());
    EXPECT_FALSE(try_catch.HasCaught());
  }
}

}  // namespace
}  // namespace vornelle
