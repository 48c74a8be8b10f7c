// Tests of kit wrappers: creation once, methods and properties with their
// errors, unwrapping only of the right class, and deletion by collection unless
// shutdown is under way.
#include "engine/binding/binding_wrappable.h"

#include <string>

#include "engine/binding/binding_template_builder.h"
#include "engine/binding/microtask_runner_marks.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "engine/binding/unwrap_binding_object.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises the wrapper's life from first GetWrapper() to deletion, with two small wrappable
// classes and a fixture that runs script against them. Counter counts its live instances and the
// templates built for it, so tests can observe deletion and template caching from outside. Other
// has its own type constant and serves as the wrong class. Objects are created with new and handed
// to Wrap(), after which the wrapper owns them, except where a test deletes one itself.
class Counter : public BindingWrappable {
 public:
  static constexpr BindingTypeInfo kBindingTypeInfo = {"Counter"};
  static inline int live = 0;
  static inline int templates_built = 0;

  Counter() { ++live; }
  ~Counter() override { --live; }

  const BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // Returns the running total rather than the sum of this call, so successive script calls depend
  // on each other.
  int Add(int a, int b) { return total_ += a + b; }
  int total() const { return total_; }
  void set_total(int total) { total_ = total; }

 protected:
  BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override {
    // GetWrapper() calls this only when the isolate has no cached template for the class, so the
    // count shows whether the cache was used.
    ++templates_built;
    BindingTemplateBuilder builder(isolate, kBindingTypeInfo.type_name);
    builder.SetMethod("add", &Counter::Add)
        .SetProperty("total", &Counter::total, &Counter::set_total)
        .SetProperty("readOnly", &Counter::total)
        .SetMethod(
            "label",
            [](Counter* self, const std::string& prefix, v8::Isolate* isolate) {
              return prefix + std::to_string(self->total_);
            })
        .SetValue("kind", std::string("counter"));
    return builder;
  }

 private:
  int total_ = 0;
};

class Other : public BindingWrappable {
 public:
  static constexpr BindingTypeInfo kBindingTypeInfo = {"Other"};
  const BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }
};

class BindingWrappableTest : public test::BindingTest {
 protected:
  void SetUp() override {
    // The counters are static and outlive a test, so each test starts them again from zero.
    Counter::live = 0;
    Counter::templates_built = 0;
  }
  // The marks are process-wide: left set, they would stop collection from deleting objects in
  // later tests.
  void TearDown() override { ResetMicrotaskRunnerMarksForTesting(); }

  v8::Local<v8::Object> Wrap(BindingWrappable* object) {
    v8::Local<v8::Object> wrapper;
    EXPECT_TRUE(object->GetWrapper(isolate()).ToLocal(&wrapper));
    return wrapper;
  }
};

TEST_F(BindingWrappableTest, WrapperIsCreatedOnceFromOneTemplatePerIsolate) {
  auto* first = new Counter();
  v8::Local<v8::Object> wrapper = Wrap(first);
  EXPECT_TRUE(wrapper->StrictEquals(Wrap(first)));
  EXPECT_TRUE(wrapper->StrictEquals(
      first->GetExistingWrapper(isolate()).ToLocalChecked()));
  auto* second = new Counter();
  EXPECT_FALSE(wrapper->StrictEquals(Wrap(second)));
  // Two objects were wrapped, yet the second found the template cached under Counter's type
  // constant.
  EXPECT_EQ(Counter::templates_built, 1);

  Counter* unwrapped = nullptr;
  ASSERT_TRUE(UnwrapBindingObject(isolate(), wrapper, &unwrapped));
  EXPECT_EQ(unwrapped, first);
  Other* other = nullptr;
  EXPECT_FALSE(UnwrapBindingObject(isolate(), wrapper, &other));
  EXPECT_FALSE(IsBindingWrapperOfType(wrapper, &Other::kBindingTypeInfo));
  EXPECT_TRUE(IsBindingWrapperOfType(wrapper, &Counter::kBindingTypeInfo));
}

TEST_F(BindingWrappableTest, MethodsAndPropertiesConvertTheirArguments) {
  SetGlobal("counter", Wrap(new Counter()));
  EXPECT_EQ(RunToString("counter.add(2, 3)"), "5");
  // The arguments are truncated toward zero to 1 and 0, so the total goes from 5 to 6.
  EXPECT_EQ(RunToString("counter.add(1.9, -0.5)"), "6");
  EXPECT_EQ(RunToString("counter.total = 40; counter.total"), "40");
  EXPECT_EQ(RunToString("counter.label('n=')"), "n=40");
  EXPECT_EQ(RunToString("counter.kind"), "counter");
  // The property has no setter, and sloppy-mode script ignores such an assignment without
  // throwing, so the getter still reports 40.
  EXPECT_EQ(RunToString("counter.readOnly = 1; counter.readOnly"), "40");
}

// The receivers include array buffers and their views because these can carry internal fields
// without being kit wrappers; a matching field count is therefore not enough, and the type pointer
// must match as well.
TEST_F(BindingWrappableTest, BadCallsThrowTypeErrorsAndRunNothing) {
  SetGlobal("counter", Wrap(new Counter()));
  SetGlobal("other", Wrap(new Other()));
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"counter.add(1)", "TypeError: Not enough arguments."},
      {"counter.add()", "TypeError: Not enough arguments."},
      {"counter.add('1', 2)",
       "TypeError: Cannot convert the argument at index 0 (a string)."},
      {"counter.add(1, {})",
       "TypeError: Cannot convert the argument at index 1 (an object)."},
      {"counter.label(null)",
       "TypeError: Cannot convert the argument at index 0 (null)."},
      {"counter.total = 'x'", "TypeError: Invalid value for the property."},
      {"counter.add.call(other, 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an object of class "
       "Counter."},
      {"counter.add.call({}, 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an object of class "
       "Counter."},
      {"counter.add.call(new Uint8Array(4), 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an object of class "
       "Counter."},
      {"counter.add.call(new ArrayBuffer(8), 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an object of class "
       "Counter."},
      {"Object.getOwnPropertyDescriptor(counter, 'total').get.call(7)",
       "TypeError: Illegal invocation: the receiver is not an object of class "
       "Counter."},
      {"new counter.add(1, 2)", "TypeError: counter.add is not a constructor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(RunExpectingException(c.script), c.error);
  }
  // Still zero, so no failing call reached Add() or set_total().
  EXPECT_EQ(RunToString("counter.total"), "0");
}

TEST_F(BindingWrappableTest, CollectionDeletesTheNativeObject) {
  {
    // The inner scope drops the local handles; otherwise they would keep the wrappers alive
    // through the collection.
    v8::HandleScope scope(isolate());
    Wrap(new Counter());
    Wrap(new Counter());
  }
  EXPECT_EQ(Counter::live, 2);
  CollectGarbage();
  EXPECT_EQ(Counter::live, 0);
}

TEST_F(BindingWrappableTest, NothingIsDeletedOnceBothShutdownMarksAreSet) {
  Counter* survivor = new Counter();
  {
    v8::HandleScope scope(isolate());
    Wrap(survivor);
  }
  MarkMicrotaskRunnerCreated();
  CollectGarbage();
  EXPECT_EQ(Counter::live, 0) << "one mark alone is not shutdown";

  survivor = new Counter();
  {
    v8::HandleScope scope(isolate());
    Wrap(survivor);
  }
  // With the second mark set, the second-pass callback returns before its delete, so the object
  // outlives its collected wrapper and the live count stays at 1.
  MarkMicrotaskRunnerDestroyed();
  ASSERT_TRUE(IsScriptShutdownUnderway());
  CollectGarbage();
  EXPECT_EQ(Counter::live, 1);
  // The first pass has already reset the wrapper handle, so the destructor has no wrapper left to
  // clear.
  delete survivor;  // What the at-exit cleanup would do.
}

TEST_F(BindingWrappableTest, DeletingTheObjectFirstLeavesAnEmptyWrapper) {
  auto* counter = new Counter();
  v8::Local<v8::Object> wrapper = Wrap(counter);
  SetGlobal("counter", wrapper);
  // The destructor nulls the wrapper's native field but leaves its type field, so the wrapper
  // still looks like a Counter and unwraps to null.
  delete counter;
  Counter* unwrapped = nullptr;
  EXPECT_FALSE(UnwrapBindingObject(isolate(), wrapper, &unwrapped));
  EXPECT_EQ(RunExpectingException("counter.add(1, 2)"),
            "TypeError: Illegal invocation: the receiver is not an object of "
            "class Counter.");
  Run("counter = null");
  CollectGarbage();  // The collected wrapper no longer leads to a native
                     // object.
  EXPECT_EQ(Counter::live, 0);
}

TEST_F(BindingWrappableTest,
       WithoutBindingDataNoWrapperIsMadeAndTheObjectIsDeleted) {
  DisposeBindingData();
  auto* counter = new Counter();
  // GetWrapper() deletes the object on this path, so the pointer dangles afterwards and only the
  // static count may be checked.
  EXPECT_TRUE(counter->GetWrapper(isolate()).IsEmpty());
  EXPECT_EQ(Counter::live, 0);
}

}  // namespace
}  // namespace engine
