// Web contents, frame and frame holder converters and the lazy frame property,
// against a fake of the web contents layer's bridge.
#include "browser/converters/frame_converters.h"

#include <map>
#include <memory>
#include <set>
#include <string>

#include "browser/converters/web_contents_script_bridge.h"
#include "common/test/node_test_environment.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::RenderFrameHost;
using engine::WebContents;

// Script objects are plain objects {kind, n}; one per engine object, made on
// first request.
class FakeBridge : public WebContentsScriptBridge {
 public:
  // Checks the converters against a fake bridge that hands out one plain object per engine object
  // and recognises it again by identity. Entries are keyed by the engine object's address, and
  // tests edit them through EntryFor to play an engine object that has gone or a script object
  // that was released. The fixture installs the bridge after the Node environment is up and
  // removes and empties it before that environment goes down. Process warnings are collected in a
  // script array that Warnings() reads and empties, so each check sees just the warnings since the
  // previous one.
  struct Entry {
    v8::Global<v8::Object> wrapper;
    void* engine_object = nullptr;  // null once the engine object is gone
    bool destroyed = false;         // the script object was released
  };

  v8::MaybeLocal<v8::Object> GetOrCreateWebContentsWrapper(
      v8::Isolate* isolate,
      WebContents* web_contents) override {
    return GetOrCreate(isolate, "contents", web_contents);
  }
  bool UnwrapWebContents(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         WebContents** out) override {
    // The kind is part of the search, so a frame's wrapper is not accepted as web contents even
    // though both share one map.
    Entry* entry = Find(isolate, value, "contents");
    if (!entry || entry->destroyed)
      return false;
    *out = static_cast<WebContents*>(entry->engine_object);
    return true;
  }
  v8::MaybeLocal<v8::Object> GetOrCreateFrameWrapper(
      v8::Isolate* isolate,
      RenderFrameHost* frame_host) override {
    // Refusal comes before GetOrCreate, so a refused frame leaves no entry and does not raise
    // |created|.
    if (frames_without_wrapper.count(frame_host))
      return {};
    return GetOrCreate(isolate, "frame", frame_host);
  }
  bool UnwrapFrame(v8::Isolate* isolate,
                   v8::Local<v8::Value> value,
                   RenderFrameHost** out) override {
    Entry* entry = Find(isolate, value, "frame");
    // Only a missing entry fails here; an entry whose engine object was nulled succeeds with null,
    // which is how a detached frame looks.
    if (!entry)
      return false;
    *out = static_cast<RenderFrameHost*>(entry->engine_object);
    return true;
  }

  // The object must have been given a wrapper already, because at() throws for an unknown address.
  Entry& EntryFor(void* engine_object) { return *entries_.at(engine_object); }
  // Before the isolate goes.
  void Clear() {
    // Dropping the entries resets their V8 global handles, which must happen while the isolate
    // still exists.
    entries_.clear();
    kinds_.clear();
  }

  std::set<RenderFrameHost*> frames_without_wrapper;
  int created = 0;

 private:
  v8::MaybeLocal<v8::Object> GetOrCreate(v8::Isolate* isolate,
                                         const char* kind,
                                         void* engine_object) {
    // The lookup itself adds an empty slot for a new address, which the block below fills; a
    // second request finds it filled and returns the same wrapper.
    std::unique_ptr<Entry>& entry = entries_[engine_object];
    if (!entry) {
      entry = std::make_unique<Entry>();
      v8::Local<v8::Object> wrapper = v8::Object::New(isolate);
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      std::ignore =
          wrapper->Set(context, v8::String::NewFromUtf8Literal(isolate, "kind"),
                       v8::String::NewFromUtf8(isolate, kind).ToLocalChecked());
      // Numbers start at 1, so |n| tells which wrapper was made first, and |created| tells how
      // many there are.
      std::ignore =
          wrapper->Set(context, v8::String::NewFromUtf8Literal(isolate, "n"),
                       v8::Integer::New(isolate, ++created));
      entry->wrapper.Reset(isolate, wrapper);
      entry->engine_object = engine_object;
      kinds_[entry.get()] = kind;
    }
    return entry->wrapper.Get(isolate);
  }
  Entry* Find(v8::Isolate* isolate,
              v8::Local<v8::Value> value,
              const std::string& kind) {
    for (auto& [key, entry] : entries_) {
      // StrictEquals compares objects by identity, so a script object with equal properties does
      // not match.
      if (kinds_[entry.get()] == kind &&
          entry->wrapper.Get(isolate)->StrictEquals(value)) {
        return entry.get();
      }
    }
    return nullptr;
  }

  std::map<void*, std::unique_ptr<Entry>> entries_;
  std::map<Entry*, std::string> kinds_;
};

class FrameConvertersTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    SetWebContentsScriptBridge(&bridge_);
    // The listener must be in place before a test causes a warning. Each is stored as type and
    // message, such as "Vornelle: The frame ...".
    Run("globalThis.warnings = [];"
        "process.on('warning', (w) => warnings.push(w.name + ': ' + "
        "w.message));");
  }
  void TearDown() override {
    // The global bridge pointer is taken back first, so it does not outlast |bridge_|, and the
    // handles are released before the base class tears the environment down.
    SetWebContentsScriptBridge(nullptr);
    bridge_.Clear();
    NodeTest::TearDown();
  }

  // The warnings so far (Node emits them on the next tick).
  std::string Warnings() {
    // This empty run lets the pending tick deliver its warnings before the next line reads the
    // array.
    Run("undefined");
    // splice(0) takes the whole list out, so warnings already seen do not show up in a later call.
    return RunToString("warnings.splice(0).join('|')");
  }

  FakeBridge bridge_;
  WebContents contents_;
};

TEST_F(FrameConvertersTest, NullPointersAndAMissingLayer) {
  EXPECT_TRUE(WebContentsToScriptValue(isolate(), nullptr)->IsNull());
  EXPECT_TRUE(FrameHostToScriptValue(isolate(), nullptr)->IsNull());
  EXPECT_TRUE(FrameHostToFrameHolder(isolate(), nullptr)->IsNull());

  // With no bridge installed, non-null pointers give empty handles rather than null, which keeps
  // "no object" apart from "cannot convert".
  SetWebContentsScriptBridge(nullptr);
  RenderFrameHost frame(3, 9, &contents_);
  EXPECT_TRUE(WebContentsToScriptValue(isolate(), &contents_).IsEmpty());
  EXPECT_TRUE(FrameHostToScriptValue(isolate(), &frame).IsEmpty());
  // Both results start non-null so that the checks below show a failed conversion leaves them
  // alone.
  WebContents* contents_out = &contents_;
  RenderFrameHost* frame_out = &frame;
  EXPECT_FALSE(ScriptValueToWebContents(isolate(), Run("({})"), &contents_out));
  EXPECT_FALSE(ScriptValueToFrameHost(isolate(), Run("({})"), &frame_out));
  EXPECT_EQ(contents_out, &contents_);
  EXPECT_EQ(frame_out, &frame);
}

TEST_F(FrameConvertersTest, WebContentsBothWays) {
  v8::Local<v8::Value> wrapper =
      WebContentsToScriptValue(isolate(), &contents_);
  ASSERT_FALSE(wrapper.IsEmpty());
  EXPECT_TRUE(
      WebContentsToScriptValue(isolate(), &contents_)->StrictEquals(wrapper));
  // Two conversions of the same web contents made a single wrapper.
  EXPECT_EQ(bridge_.created, 1);

  WebContents* out = nullptr;
  EXPECT_TRUE(ScriptValueToWebContents(isolate(), wrapper, &out));
  EXPECT_EQ(out, &contents_);
  // The engine web contents went: the script object converts, to null.
  bridge_.EntryFor(&contents_).engine_object = nullptr;
  // Starting from a non-null value proves that the converter really writes null.
  out = &contents_;
  EXPECT_TRUE(ScriptValueToWebContents(isolate(), wrapper, &out));
  EXPECT_EQ(out, nullptr);
  // The script object itself was released: no more.
  bridge_.EntryFor(&contents_).destroyed = true;
  out = &contents_;
  EXPECT_FALSE(ScriptValueToWebContents(isolate(), wrapper, &out));
  EXPECT_EQ(out, &contents_);
  // The first literal has the same properties as the real wrapper, {kind: 'contents', n: 1}, but
  // is a different object.
  for (const char* other : {"({kind: 'contents', n: 1})", "1", "null"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(ScriptValueToWebContents(isolate(), Run(other), &out));
  }
}

TEST_F(FrameConvertersTest, FramesBothWays) {
  RenderFrameHost frame(3, 9, &contents_);
  RenderFrameHost unborn(3, 10, &contents_);
  // Stands for a frame whose state allows no wrapper; the converter passes the refusal on as an
  // empty handle.
  bridge_.frames_without_wrapper.insert(&unborn);
  v8::Local<v8::Value> wrapper = FrameHostToScriptValue(isolate(), &frame);
  ASSERT_FALSE(wrapper.IsEmpty());
  EXPECT_TRUE(FrameHostToScriptValue(isolate(), &unborn).IsEmpty());

  RenderFrameHost* out = nullptr;
  EXPECT_TRUE(ScriptValueToFrameHost(isolate(), wrapper, &out));
  EXPECT_EQ(out, &frame);
  bridge_.EntryFor(&frame).engine_object = nullptr;  // detached
  EXPECT_TRUE(ScriptValueToFrameHost(isolate(), wrapper, &out));
  EXPECT_EQ(out, nullptr);
  out = &frame;
  EXPECT_FALSE(ScriptValueToFrameHost(isolate(), Run("({})"), &out));
  EXPECT_EQ(out, &frame);
}

TEST_F(FrameConvertersTest, FrameHoldersResolveWhileTheFrameLives) {
  auto frame = std::make_unique<RenderFrameHost>(4, 7, &contents_);
  v8::Local<v8::Value> holder = FrameHostToFrameHolder(isolate(), frame.get());
  ASSERT_TRUE(holder->IsObject());
  RenderFrameHost* out = nullptr;
  EXPECT_TRUE(FrameHolderToFrameHost(isolate(), holder, &out));
  EXPECT_EQ(out, frame.get());
  EXPECT_EQ(Warnings(), "");

  // Gone: null, and a warning on every resolution.
  frame.reset();
  // Any non-null address will do here: it is only there to be overwritten and is not dereferenced.
  out = reinterpret_cast<RenderFrameHost*>(&contents_);
  EXPECT_TRUE(FrameHolderToFrameHost(isolate(), holder, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(FrameHolderToFrameHost(isolate(), holder, &out));
  const std::string warning =
      std::string(kFrameGoneWarningType) + ": " + kFrameGoneWarning;
  // Two resolutions give two warnings, joined by the bar that Warnings() puts between entries.
  EXPECT_EQ(Warnings(), warning + "|" + warning);

  // Only holders pass, also against objects whose two internal fields hold
  // numbers.
  v8::Local<v8::ObjectTemplate> look_alike_template =
      v8::ObjectTemplate::New(isolate());
  // With two numeric fields this object would pass the field count and number tests, so only the
  // template test can turn it away.
  look_alike_template->SetInternalFieldCount(2);
  v8::Local<v8::Object> look_alike =
      look_alike_template->NewInstance(context()).ToLocalChecked();
  look_alike->SetInternalField(0, v8::Integer::New(isolate(), 4));
  look_alike->SetInternalField(1, v8::Integer::New(isolate(), 7));
  // A live frame has ids 4 and 7 again, so the refusals below cannot be put down to a missing
  // frame.
  RenderFrameHost again(4, 7, &contents_);
  out = &again;
  for (v8::Local<v8::Value> other :
       {look_alike.As<v8::Value>(), Run("({})"), Run("[4, 7]"), Run("4"),
        v8::Null(isolate()).As<v8::Value>()}) {
    EXPECT_FALSE(FrameHolderToFrameHost(isolate(), other, &out));
  }
  EXPECT_EQ(out, &again);
  // Refused values never reach the frame lookup, so no warning is due.
  EXPECT_EQ(Warnings(), "");
}

TEST_F(FrameConvertersTest, LazyFramePropertyResolvesOnceOnFirstRead) {
  auto frame = std::make_unique<RenderFrameHost>(4, 7, &contents_);
  auto gone = std::make_unique<RenderFrameHost>(4, 8, &contents_);
  v8::Local<v8::Object> event = v8::Object::New(isolate());
  ASSERT_TRUE(DictionarySetLazyGetter(isolate(), event, "frame", frame.get(),
                                      v8::DontEnum));
  ASSERT_TRUE(DictionarySetLazyGetter(isolate(), event, "goneFrame", gone.get(),
                                      v8::DontEnum));
  ASSERT_TRUE(
      DictionarySetLazyGetter(isolate(), event, "noFrame", nullptr, v8::None));
  node_env().SetGlobal("event", event);
  EXPECT_EQ(bridge_.created, 0);  // nothing resolved before a read
  // The frame goes after its property was defined but before the first read, the case the stored
  // ids are for.
  gone.reset();

  // DontEnum hides the other two properties from Object.keys, and listing the keys resolves
  // nothing, as the count of 1 below confirms.
  EXPECT_EQ(RunToString("Object.keys(event).join()"), "noFrame");
  // Gives the kind only if both reads return the same object; otherwise the text would be "false".
  EXPECT_EQ(RunToString("event.frame === event.frame && event.frame.kind"),
            "frame");
  EXPECT_EQ(bridge_.created, 1);
  // Resolved once: the frame going later does not change the value.
  frame.reset();
  EXPECT_EQ(RunToString("event.frame.n"), "1");
  EXPECT_EQ(Warnings(), "");

  // Both reads give null but one warning follows, because the first read already fixed the value.
  EXPECT_EQ(RunToString("String(event.goneFrame) + String(event.goneFrame)"),
            "nullnull");
  EXPECT_EQ(Warnings(),
            std::string(kFrameGoneWarningType) + ": " + kFrameGoneWarning);
  // This property was defined without a frame, so its data is null rather than a holder and no
  // warning is emitted.
  EXPECT_EQ(RunToString("String(event.noFrame)"), "null");
  EXPECT_EQ(Warnings(), "");
}

TEST_F(FrameConvertersTest, IdsAreNumbers) {
  // The ends of the 32-bit range are included; the lowest is written as a subtraction because
  // 2147483648 does not fit an int before it is negated.
  for (int32_t id : {0, -1, 2147483647, -2147483647 - 1}) {
    v8::Local<v8::Value> value = Int32IdToScriptValue(isolate(), id);
    ASSERT_TRUE(value->IsNumber());
    EXPECT_EQ(value.As<v8::Number>()->Value(), id);
  }
}

}  // namespace
}  // namespace vornelle
