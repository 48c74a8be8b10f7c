// Tests of runtime wrappers: attachment and the post-construction hook,
// brand-checked receivers, destroy and is-destroyed, argument errors of the
// runtime's dispatchers, and deletion by collection unless shutdown is under
// way.
#include "common/script_wrappable_base.h"

#include <string>

#include "common/at_exit_cleanup_base.h"
#include "common/script_arguments.h"
#include "common/script_template_builder.h"
#include "common/test/node_test_environment.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/binding/microtask_runner_marks.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Drives the runtime's script wrappers from script and checks the results, the error texts and the
// native lifetimes. Two native classes of identical shape are exposed as constructors, and the
// fixture installs them as globals next to two look-alike objects that must not pass for runtime
// wrappers. This counter rises in each constructor and falls in each destructor of both classes,
// so it shows whether a native object was really deleted, which script cannot see.
inline int g_live = 0;

// Constructible classes: `new Widget(start)`, and Gadget, of the same shape but
// another class.
template <int kClass>
class Counted : public ScriptWrappableBase {
 public:
  explicit Counted(int start) : total_(start) { ++g_live; }
  ~Counted() override { --g_live; }

  // Returns the new running total, so one script call shows both the converted arguments and the
  // state kept in the native object.
  int Add(int a, int b) { return total_ += a + b; }
  int total() const { return total_; }
  void set_total(int total) { total_ = total; }

  // The argument is converted before anything is allocated, so `new Widget('x')` throws without
  // creating a native object. InitWithArgs() deletes the object when it refuses the receiver, so
  // its result can be ignored only because nothing touches the object afterwards.
  static void Construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ScriptArguments arguments(info);
    int start = 0;
    if (!arguments.GetNext(&start)) {
      arguments.ThrowArgumentError();
      return;
    }
    (new Counted(start))->InitWithArgs(info);
  }

  static v8::Local<v8::FunctionTemplate> MakeClass(v8::Isolate* isolate,
                                                   const char* name) {
    v8::Local<v8::FunctionTemplate> constructor =
        v8::FunctionTemplate::New(isolate, Construct);
    constructor->SetClassName(
        engine::InternalizedStringToScript(isolate, name));
    // Must be exactly one: InitWithArgs() refuses a receiver with any other count, and
    // FromScriptObject() would not recognise the wrapper.
    constructor->InstanceTemplate()->SetInternalFieldCount(1);
    ScriptInvokerOptions accessor;
    accessor.holder_is_first = true;
    accessor.holder_type_name = name;
    // Makes a failed conversion in the setter read "Invalid value for the property." instead of
    // naming an argument index.
    accessor.is_property_accessor = true;
    // The prototype template is filled in place, so the handle returned by Build() can be dropped.
    // "addUnnamed" binds the same method without a type name, to show the shorter receiver error.
    ScriptTemplateBuilder(isolate, constructor->PrototypeTemplate())
        .SetMethod("add", &Counted::Add, name)
        .SetMethod("addUnnamed", &Counted::Add)
        .SetAccessorProperty(
            "total",
            CreateScriptFunctionTemplate(isolate, &Counted::total, accessor),
            CreateScriptFunctionTemplate(isolate, &Counted::set_total,
                                         accessor))
        .Build();
    MakeScriptObjectDestroyable(isolate, constructor);
    return constructor;
  }

 private:
  int total_;
};

using Widget = Counted<1>;
using Gadget = Counted<2>;

// A minimal kit class. Its wrapper has two internal fields, so it serves as the native-backed
// object that the runtime's one-field checks must turn away.
class KitThing : public engine::BindingWrappable {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"KitThing"};
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }
};

class ScriptWrappableBaseTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    // Both classes share the count across tests, so each test starts again from zero.
    g_live = 0;
    node_env().SetGlobal("Widget", Widget::MakeClass(isolate(), "Widget")
                                       ->GetFunction(context())
                                       .ToLocalChecked());
    node_env().SetGlobal("Gadget", Gadget::MakeClass(isolate(), "Gadget")
                                       ->GetFunction(context())
                                       .ToLocalChecked());
    v8::Local<v8::Object> kit_wrapper;
    ASSERT_TRUE((new KitThing())->GetWrapper(isolate()).ToLocal(&kit_wrapper));
    node_env().SetGlobal("kitThing", kit_wrapper);
    // An object of other code with one internal field holding a script value.
    v8::Local<v8::ObjectTemplate> foreign = v8::ObjectTemplate::New(isolate());
    foreign->SetInternalFieldCount(1);
    v8::Local<v8::Object> foreign_object =
        foreign->NewInstance(context()).ToLocalChecked();
    // The field count equals that of a runtime wrapper, so the count alone cannot tell this object
    // apart. FromScriptObject() has to look the field's content up in the registry.
    foreign_object->SetInternalField(0, Str("not a native object"));
    node_env().SetGlobal("foreign", foreign_object);
  }
  // The collection test leaves the shutdown marks set. Without this reset, wrappers collected
  // later would go on leaving their native objects undeleted.
  void TearDown() override {
    engine::ResetMicrotaskRunnerMarksForTesting();
    NodeTest::TearDown();
  }
};

TEST_F(ScriptWrappableBaseTest,
       ConstructionAttachesAndCallsThePostConstructionHook) {
  Run("globalThis.hookCalls = [];"
      "Widget.prototype._init = function(...args) { hookCalls.push([this, "
      "args.length]); };"
      "globalThis.w = new Widget(5);");
  // The && chain yields its last operand, so "0" proves one call, the right receiver and no
  // arguments at once. A failed condition would print "false".
  EXPECT_EQ(
      RunToString(
          "hookCalls.length === 1 && hookCalls[0][0] === w && hookCalls[0][1]"),
      "0");
  v8::Local<v8::Value> wrapper = Run("w");
  Widget* widget = ScriptWrappableBase::FromScriptObjectAs<Widget>(wrapper);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->total(), 5);
  EXPECT_TRUE(widget->GetWrapper()->StrictEquals(wrapper));
  // Gadget has the same shape and is registered in the same way, so it is the dynamic_cast that
  // returns null here.
  EXPECT_EQ(ScriptWrappableBase::FromScriptObjectAs<Gadget>(wrapper), nullptr);

  // A hook that is not a function is ignored.
  Run("Gadget.prototype._init = 42; globalThis.g = new Gadget(1);");
  EXPECT_EQ(RunToString("g.total"), "1");
  // An exception of the hook reaches the constructor's caller.
  EXPECT_EQ(RunExpectingException(
                "Widget.prototype._init = () => { throw new Error('hook'); };"
                "new Widget(1)"),
            "Error: hook");
}

TEST_F(ScriptWrappableBaseTest, ConstructorCalledAsAFunctionAttachesNothing) {
  Run("globalThis.w = new Widget(4);");
  // Each form passes a valid number because Construct() converts its argument first; without one,
  // the argument error would hide the receiver check.
  for (const char* call :
       {"Widget.call({}, 1)", "Widget.call(w, 1)", "Widget(1)",
        "Reflect.apply(Widget, foreign, [1])"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(RunExpectingException(call), "TypeError: Illegal constructor");
  }
  // Each refused call created a Widget and InitWithArgs() deleted it again, so only the one
  // attached to w is left.
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(RunToString("w.total"), "4");
  // A subclass instance reaches the native constructor through a construct call with a fresh
  // one-field receiver, so it is attached normally. Its total goes from 2 to 4 with add(1, 1).
  Run("class Sub extends Widget {}; globalThis.sub = new Sub(2);");
  EXPECT_EQ(RunToString("sub.add(1, 1) + ' ' + sub.isDestroyed()"), "4 false");
  Run("sub.destroy()");
  EXPECT_EQ(g_live, 1);
}

TEST_F(ScriptWrappableBaseTest, PredicatesTellTheKindsOfWrapperApart) {
  v8::Local<v8::Value> widget = Run("new Widget(1)");
  v8::Local<v8::Value> kit = Run("kitThing");
  struct Case {
    const char* name;
    v8::Local<v8::Value> value;
    bool runtime_wrapper;
    bool kit_wrapper;
  } cases[] = {
      {"runtime wrapper", widget, true, false},
      {"kit wrapper", kit, false, true},
      {"foreign one-field object", Run("foreign"), false, false},
      {"plain object", Run("({})"), false, false},
      {"number", Run("7"), false, false},
      {"typed array", Run("new Uint8Array(2)"), false, false},
  };
  // The two predicates exclude each other by field count: one field for runtime wrappers, two for
  // kit wrappers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScriptWrappableBase::FromScriptObject(c.value) != nullptr,
              c.runtime_wrapper);
    EXPECT_EQ(IsWrapperOfType(c.value, &KitThing::kBindingTypeInfo),
              c.kit_wrapper);
  }
  // The same kit wrapper tested against another type info must fail, so having two fields is not
  // enough.
  static constexpr engine::BindingTypeInfo kOtherClass = {"Other"};
  EXPECT_FALSE(IsWrapperOfType(kit, &kOtherClass));
}

TEST_F(ScriptWrappableBaseTest, DestroyAndIsDestroyed) {
  Run("globalThis.w = new Widget(1);");
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(RunToString("w.isDestroyed()"), "false");
  Run("w.destroy()");
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(RunToString("w.isDestroyed()"), "true");
  Run("w.destroy()");  // A second destroy does nothing.
  EXPECT_EQ(RunExpectingException("w.add(1, 2)"),
            "TypeError: Object has been destroyed");
  EXPECT_EQ(RunExpectingException("w.total"),
            "TypeError: Object has been destroyed");
  // isDestroyed has no signature and checks no brand, so it accepts any receiver. An object
  // without internal fields counts as destroyed, while the kit wrapper's field 0 is not null and
  // gives false.
  EXPECT_EQ(RunToString("w.isDestroyed.call({})"), "true");
  EXPECT_EQ(RunToString("w.isDestroyed.call(kitThing)"), "false");

  // No receiver but a live object of the class itself is destroyed; nothing is
  // cast.
  Run("globalThis.g = new Gadget(2); globalThis.destroy = "
      "Widget.prototype.destroy;");
  // The signature of destroy is tied to Widget's constructor template, so V8 refuses these
  // receivers before the callback runs. That includes g, although it is a live runtime wrapper
  // with the same field count.
  for (const char* receiver :
       {"g", "kitThing", "foreign", "({})", "7", "undefined"}) {
    SCOPED_TRACE(receiver);
    EXPECT_EQ(
        RunExpectingException(std::string("destroy.call(") + receiver + ")"),
        "TypeError: Illegal invocation");
  }
  // The Widget was destroyed above, so the one remaining object is the Gadget.
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(RunToString("g.isDestroyed()"), "false");
}

TEST_F(ScriptWrappableBaseTest, MethodsRefuseReceiversOfOtherClasses) {
  Run("globalThis.w = new Widget(0); globalThis.g = new Gadget(0);");
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"w.add.call(g, 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an instance of the "
       "class Widget"},
      {"w.add.call(kitThing, 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an instance of the "
       "class Widget"},
      {"w.add.call(foreign, 1, 2)",
       "TypeError: Illegal invocation: the receiver is not an instance of the "
       "class Widget"},
      {"w.addUnnamed.call(g, 1, 2)", "TypeError: Illegal invocation"},
      // Without internal fields an object (or a primitive's wrapper) reads as
      // destroyed.
      {"w.add.call({}, 1, 2)", "TypeError: Object has been destroyed"},
      {"w.add.call(7, 1, 2)", "TypeError: Object has been destroyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(RunExpectingException(c.script), c.error);
  }
  // Had one of the calls run, it would have added 3 to a total, so a sum of 0 shows that the
  // refused calls had no effect.
  EXPECT_EQ(RunToString("w.total + g.total"), "0");
}

TEST_F(ScriptWrappableBaseTest, ArgumentErrorsNameTheFailingArgument) {
  Run("globalThis.w = new Widget(0);");
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"w.add()", "TypeError: Not enough arguments."},
      {"w.add(1)", "TypeError: Not enough arguments."},
      {"w.add('1', 2)",
       "TypeError: Cannot convert the argument at index 0 (a string)."},
      {"w.add(1, null)",
       "TypeError: Cannot convert the argument at index 1 (null)."},
      {"w.total = 'many'", "TypeError: Invalid value for the property."},
      {"new Widget('x')",
       "TypeError: Cannot convert the argument at index 0 (a string)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(RunExpectingException(c.script), c.error);
  }
  // 3.9 is truncated to 3, and the total is still 0 after the failed calls above, so the result is
  // 0 + 2 + 3 = 5.
  EXPECT_EQ(RunToString("w.add(2, 3.9)"), "5");
  EXPECT_EQ(RunToString("w.total = 1e300; w.total"),
            "2147483647");  // Saturated.
  // The total was 2147483647 just before, so 0 shows that NaN was converted and stored, not
  // ignored.
  EXPECT_EQ(RunToString("w.total = NaN; w.total"), "0");
}

TEST_F(ScriptWrappableBaseTest, CollectionDeletesUnlessShutdownIsUnderway) {
  // The trailing undefined keeps the script's result from being the second wrapper, whose handle
  // would hold it alive through the collection.
  Run("new Widget(1); new Widget(2); undefined");
  node_env().CollectGarbage();
  EXPECT_EQ(g_live, 0);

  // Created and then destroyed is the state that counts as shutdown under way, in which the second
  // weak callback returns without deleting.
  engine::MarkMicrotaskRunnerCreated();
  engine::MarkMicrotaskRunnerDestroyed();
  Widget* survivor = nullptr;
  {
    // The inner scope drops the handle to the script's result, so only the raw native pointer is
    // kept and the wrapper can be collected.
    v8::HandleScope scope(isolate());
    survivor =
        ScriptWrappableBase::FromScriptObjectAs<Widget>(Run("new Widget(3)"));
  }
  node_env().CollectGarbage();
  // This has to be an ASSERT: if the collection had deleted the object, going on would delete it
  // twice. The first weak callback has already reset the wrapper handle, so the destructor no
  // longer touches the wrapper.
  ASSERT_EQ(g_live, 1);
  delete survivor;  // The at-exit cleanup's part.
}

}  // namespace
}  // namespace vornelle
