// Script menus: the model's questions answered by the wrapper's methods, the
// items script inserts and reads, popups, and the module that exports them.
#include "browser/api/js_menu.h"

#include <string>
#include <utility>

#include "browser/api/handle_event_emission.h"
#include "browser/api/js_menu_views.h"
#include "browser/api/js_window.h"
#include "browser/api/member_function_template.h"
#include "browser/api/script_class_export.h"
#include "common/api/module_function.h"
#include "common/builtin_script.h"
#include "common/call_script_method.h"
#include "common/converters/accelerator_converter.h"
#include "common/converters/enum_converters.h"
#include "common/event_emitter.h"
#include "common/native_image/image_converter.h"
#include "common/preventable_event.h"
#include "common/script_arguments.h"
#include "common/shared_script_function.h"
#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/common/event_flags.h"

namespace vornelle {

namespace {

namespace names = menu_script_names;

// Gives script a menu object whose items live in a native model and whose behaviour lives in
// script. JsMenu owns the model and serves it both as the party it asks and as an observer. Script
// calls fill and read the model by index, each index being checked first; in the other direction,
// questions about a command and the running of it become calls to named methods on the menu's
// wrapper. Those calls use a wrapper that already exists and fall back to false or to doing
// nothing without one. While a menu shows, a strong handle keeps the wrapper alive until the
// closing event has been sent.
constexpr char kMenuNotCreatedError[] = "The menu could not be created";
constexpr char kScriptBundleName[] = "menu";

// What a reading member returns about the item at an index.
enum What {
  // These values select the instances of Read and SetTextOf registered with the class, and arrive
  // in ReadAt and SetText as plain ints. kRole is only written: no reading member is registered
  // for it.
  kCommandId,
  kLabel,
  kToolTip,
  kSublabel,
  kChecked,
  kEnabled,
  kWorksWhenHidden,
  kVisible,
  kAcceleratorText,
  kRole,
};

// The modifier keys of a command run, as the script library reads them.
v8::Local<v8::Object> ModifierFlagsToScriptObject(v8::Isolate* isolate,
                                                  int flags) {
  // Needs an entered context, because the object is made in the current one; ExecuteCommand enters
  // the wrapper's context before calling this.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  const std::pair<const char*, int> keys[] = {
      {"shiftKey", engine::kEventFlagShiftDown},
      {"ctrlKey", engine::kEventFlagControlDown},
      {"altKey", engine::kEventFlagAltDown},
      {"metaKey", engine::kEventFlagCommandDown},
  };
  // Every key is set, pressed or not, so script reads a real boolean each time. With only the
  // shift and control bits in `flags`, shiftKey and ctrlKey are true while altKey and metaKey are
  // false.
  for (const auto& [key, flag] : keys) {
    // Check() ends the process on failure. The object is new and ordinary and the keys differ, so
    // defining a data property on it runs no script and is not refused.
    object
        ->CreateDataProperty(context,
                             engine::InternalizedStringToScript(isolate, key),
                             v8::Boolean::New(isolate, (flags & flag) != 0))
        .Check();
  }
  return object;
}

// Calls `function` without arguments, itself as the receiver, inside its
// creation context. Nothing without an environment.
void CallScriptFunction(v8::Isolate* isolate,
                        const SharedScriptFunction& shared) {
  // This runs from a stored closure, possibly with no handle scope open around it, so it opens its
  // own for the handle made from the shared function.
  v8::HandleScope handle_scope(isolate);
  CallScriptFunctionInItsContext(isolate, shared.NewHandle(isolate),
                                 v8::Local<v8::Object>(), {});
}

// createScriptModule(require, windowBinding): the script half's Menu and
// MenuItem, on this binding.
v8::Local<v8::Value> CreateScriptModule(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  // The size test has to stay first, since it guards the reads of values[0] and values[1].
  if (values.size() < 2 || !values[0]->IsFunction() || !values[1]->IsObject()) {
    arguments->ThrowTypeErrorWithMessage(
        "createScriptModule needs require and the window binding");
    return v8::Undefined(isolate);
  }
  // Names and values are matched by position: the object the call was made on becomes `binding`,
  // followed by `require` and `windowBinding`. A change to one list needs the same change in the
  // other.
  return RunBundleForScript(arguments, kScriptBundleName,
                            {"binding", "require", "windowBinding"},
                            {arguments->GetHolder(), values[0], values[1]},
                            "The menu module's script failed");
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction.

// static
v8::Local<v8::Value> JsMenu::Create(v8::Isolate* isolate) {
  // Checked before the menu is allocated, so throwing here leaves nothing to clean up.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    isolate->ThrowException(v8::Exception::Error(
        engine::StringToScript(isolate, kMenuNotCreatedError)
            .ToLocalChecked()));
    return v8::Undefined(isolate);
  }
  auto* menu = new JsMenuViews(isolate);
  // Taken before wrapping, because GetWrapper() may delete the menu. The test below can then
  // notice a dead menu without touching the raw pointer, even if a wrapper was returned.
  engine::WeakPtr<JsMenu> weak = menu->weak_factory_.GetWeakPtr();
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes an object it cannot wrap.
  if (!menu->GetWrapper(isolate).ToLocal(&wrapper) || !weak) {
    isolate->ThrowException(v8::Exception::Error(
        engine::StringToScript(isolate, kMenuNotCreatedError)
            .ToLocalChecked()));
    return v8::Undefined(isolate);
  }
  // Runs only once the wrapper exists, so the script half initialises a complete object. The
  // result is not looked at, and the wrapper is returned whatever the method gave back.
  CallScriptMethodWithArgs(isolate, wrapper, names::kInit, {});
  return wrapper;
}

// static
JsMenu* JsMenu::FromScriptValue(v8::Isolate* isolate,
                                v8::Local<v8::Value> value) {
  // Returns null for an empty value, for something that is not a menu, and for a menu whose native
  // object cannot be reached. It throws nothing itself, so the caller reports the error, as
  // InsertSubmenu does.
  JsMenu* menu = nullptr;
  if (value.IsEmpty() ||
      !engine::IsBindingWrapperOfType(value, &kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, value, &menu)) {
    return nullptr;
  }
  return menu;
}

// The model receives this object twice: here as the delegate that answers its questions, and below
// as an observer of showing and closing.
JsMenu::JsMenu(v8::Isolate* isolate)
    : isolate_(isolate), model_(std::make_unique<ShellMenuModel>(this)) {
  model_->AddObserver(this);
}

JsMenu::~JsMenu() {
  // Goes first, so that whatever the following steps set off already sees this menu as gone
  // through its weak pointers.
  weak_factory_.InvalidateWeakPtrs();
  // Has to come before model_.reset(), while there is still a model to unregister from.
  model_->RemoveObserver(this);
  parent_ = nullptr;
  model_.reset();
  pin_.Reset();
}

// Wraps `closed` in a closure that holds the menu's wrapper strongly, so garbage collection cannot
// take the menu before the closure has run. Without a wrapper the result is a null closure and
// `closed` is dropped without running, so the caller must test what it gets.
engine::OnceClosure JsMenu::KeepAliveUntilRun(engine::OnceClosure closed) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper))
    return engine::OnceClosure();
  // The handle goes with the closure: after `closed` when it runs, with the
  // closure when it is dropped unrun.
  auto keep = std::make_unique<v8::Global<v8::Object>>(isolate_, wrapper);
  return engine::BindOnce(
      [](std::unique_ptr<v8::Global<v8::Object>> handle,
         engine::OnceClosure closed) {
        // Holding the handle in a local keeps the wrapper alive for the whole of `closed`, even if
        // script lets go of its last reference meanwhile.
        std::unique_ptr<v8::Global<v8::Object>> held = std::move(handle);
        // A null `closed` is allowed: the closure then does no more than release the handle.
        if (closed)
          std::move(closed).Run();
        held->Reset();
      },
      std::move(keep), std::move(closed));
}

std::u16string JsMenu::GetAcceleratorTextAt(size_t index) const {
  engine::Accelerator accelerator;
  // An item without an accelerator gives the empty string, which is also what script reads from
  // getAcceleratorTextAt for it.
  if (!model_->GetAcceleratorAt(index, true, &accelerator))
    return std::u16string();
  return engine::UTF8ToUTF16(accelerator.GetShortcutText());
}

// ---------------------------------------------------------------------------
// The model's questions, answered by script.

bool JsMenu::AskScript(const char* name, int command_id) const {
  // Shared by all the yes or no questions below. The answer follows script truthiness: 1 or any
  // non-empty string counts as true, while undefined, 0 and the empty string count as false.
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  // Looks only for an existing wrapper and never makes one. A menu without one answers false to
  // everything, so its commands count as unchecked, disabled and invisible.
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper))
    return false;
  v8::Local<v8::Value> arguments[] = {v8::Integer::New(isolate_, command_id)};
  return CallScriptMethodWithArgs(isolate_, wrapper, name, {arguments, 1})
      ->BooleanValue(isolate_);
}

bool JsMenu::IsCommandIdChecked(int command_id) const {
  return AskScript(names::kIsCommandChecked, command_id);
}

bool JsMenu::IsCommandIdEnabled(int command_id) const {
  return AskScript(names::kIsCommandEnabled, command_id);
}

bool JsMenu::IsCommandIdVisible(int command_id) const {
  return AskScript(names::kIsCommandVisible, command_id);
}

bool JsMenu::ShouldRegisterAccelerator(int command_id) const {
  return AskScript(names::kShouldRegisterAccelerator, command_id);
}

// The model's general command flag carries the "works when hidden" answer here; ReadAt reads the
// same flag back for kWorksWhenHidden.
bool JsMenu::GetCommandFlag(int command_id) const {
  return AskScript(names::kWorksWhenHidden, command_id);
}

bool JsMenu::GetAcceleratorForCommand(int command_id,
                                      bool use_default_accelerator,
                                      engine::Accelerator* accelerator) const {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper))
    return false;
  v8::Local<v8::Value> arguments[] = {
      v8::Integer::New(isolate_, command_id),
      v8::Boolean::New(isolate_, use_default_accelerator)};
  v8::Local<v8::Value> result = CallScriptMethodWithArgs(
      isolate_, wrapper, names::kGetAccelerator, {arguments, 2});
  // Parsed into a local first, so `*accelerator` is written only on success. An answer that does
  // not convert means the command has no accelerator.
  engine::KeyboardAccelerator parsed;
  if (!ScriptValueToAccelerator(isolate_, result, &parsed))
    return false;
  *accelerator = engine::Accelerator::FromKeyboardAccelerator(parsed);
  return true;
}

void JsMenu::ExecuteCommand(int command_id, int event_flags) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper))
    return;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context))
    return;
  // Must be entered before the arguments are built, since the modifier object is created in the
  // current context.
  v8::Context::Scope context_scope(context);
  // Script receives the modifiers first and the command id second, the reverse of this method's
  // own parameters.
  v8::Local<v8::Value> arguments[] = {
      ModifierFlagsToScriptObject(isolate_, event_flags),
      v8::Integer::New(isolate_, command_id)};
  CallScriptMethodWithArgs(isolate_, wrapper, names::kExecuteCommand,
                           {arguments, 2});
}

// Calls a method of the menu's script half, whereas OnMenuShowing emits an event for listeners.
// `source` is not passed on.
void JsMenu::MenuWillShow(engine::ListMenuModel* source) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (GetExistingWrapper(isolate_).ToLocal(&wrapper))
    CallScriptMethodWithArgs(isolate_, wrapper, names::kMenuWillShow, {});
}

void JsMenu::OnMenuShowing() {
  {
    // The inner block closes this scope before the event goes out; EmitWithEvent opens its own.
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Object> wrapper;
    if (GetExistingWrapper(isolate_).ToLocal(&wrapper)) {
      // A strong handle, so the menu survives garbage collection while it shows, even if script
      // kept no reference to it. It is set before the event, so listeners already run with the
      // menu pinned.
      pin_.Reset();
      pin_.Reset(isolate_, wrapper);
    }
  }
  EmitWithEvent(names::kShowingEvent);
}

void JsMenu::OnMenuClosing() {
  // The pin goes after the event: a listener still sees a live menu.
  engine::WeakPtr<JsMenu> alive = weak_factory_.GetWeakPtr();
  // Listeners run arbitrary script, which may end this menu. No member may be touched after this
  // call until `alive` has been tested.
  EmitWithEvent(names::kClosingEvent);
  if (alive)
    pin_.Reset();
}

void JsMenu::EmitWithEvent(const char* name) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  // Without a wrapper there is no object to emit on, and without its creation context nothing can
  // be entered, so the event is silently left out.
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // Nothing reads the event after it has been emitted, so a listener that prevents it does not
  // change what happens here.
  v8::Local<v8::Object> event = PreventableEvent::Create(isolate_).first;
  if (event.IsEmpty())
    return;
  EmitEventWithHandleArg(isolate_, wrapper, name, event);
}

// ---------------------------------------------------------------------------
// Script members.

bool JsMenu::CheckIndex(ScriptArguments* arguments,
                        int32_t index,
                        bool for_insertion) const {
  // With 3 items, reading accepts 0 to 2 and insertion also accepts 3, which appends; an empty
  // menu accepts only 0, and only for insertion. The sign is tested before the cast, which would
  // turn -1 into a huge count. On false a RangeError is pending, so the caller must return without
  // calling further into script.
  const size_t count = model_->GetItemCount();
  if (index >= 0 && (static_cast<size_t>(index) < count ||
                     (for_insertion && static_cast<size_t>(index) == count))) {
    return true;
  }
  std::string message = "The index " + std::to_string(index) +
                        " is out of range: the menu has " +
                        std::to_string(count) + " items";
  arguments->isolate()->ThrowException(v8::Exception::RangeError(
      engine::StringToScript(arguments->isolate(), message).ToLocalChecked()));
  return false;
}

void JsMenu::InsertItem(ScriptArguments* arguments,
                        int32_t index,
                        int32_t command_id,
                        std::u16string label) {
  // Passing true lets the index equal the item count. After the check the index is not negative,
  // so handing it to the model as an unsigned position is sound; the other insert members rely on
  // the same check.
  if (CheckIndex(arguments, index, true))
    model_->InsertItemAt(index, command_id, std::move(label));
}

void JsMenu::InsertCheckItem(ScriptArguments* arguments,
                             int32_t index,
                             int32_t command_id,
                             std::u16string label) {
  if (CheckIndex(arguments, index, true))
    model_->InsertCheckItemAt(index, command_id, std::move(label));
}

void JsMenu::InsertRadioItem(ScriptArguments* arguments,
                             int32_t index,
                             int32_t command_id,
                             std::u16string label,
                             int32_t group_id) {
  if (CheckIndex(arguments, index, true))
    model_->InsertRadioItemAt(index, command_id, std::move(label), group_id);
}

void JsMenu::InsertSeparator(ScriptArguments* arguments, int32_t index) {
  if (CheckIndex(arguments, index, true))
    model_->InsertSeparatorAt(index);
}

void JsMenu::InsertSubmenu(ScriptArguments* arguments,
                           int32_t index,
                           int32_t command_id,
                           std::u16string label,
                           v8::Local<v8::Value> submenu_value) {
  // The submenu is examined before the index, so a call with both wrong reports the submenu.
  JsMenu* submenu = FromScriptValue(arguments->isolate(), submenu_value);
  if (!submenu) {
    arguments->ThrowTypeErrorWithMessage(
        "The fourth argument (submenu) must be a Menu");
    return;
  }
  if (!CheckIndex(arguments, index, true))
    return;
  // Set only after both checks, so a refused call leaves the submenu's parent as it was.
  submenu->parent_ = this;
  // The item refers to the model that the submenu's own JsMenu owns; no copy of the items is made
  // by this method, and ownership stays there.
  model_->InsertSubMenuAt(index, command_id, std::move(label),
                          submenu->model());
}

void JsMenu::SetIcon(ScriptArguments* arguments,
                     int32_t index,
                     v8::Local<v8::Value> image_value) {
  engine::EngineImage image;
  // Conversion comes before the index check, so a bad image is reported first. The model changes
  // only when both pass.
  if (!ScriptValueToImage(arguments->isolate(), image_value, &image)) {
    arguments->ThrowTypeErrorWithMessage(
        "The second argument (image) must be a NativeImage, a path or null");
    return;
  }
  if (CheckIndex(arguments, index, false))
    model_->SetIcon(index, std::move(image));
}

void JsMenu::SetText(ScriptArguments* arguments,
                     int32_t index,
                     std::u16string text,
                     int which) {
  if (!CheckIndex(arguments, index, false))
    return;
  // The model has three numbered text slots: sublabel goes to the first, tooltip to the third, and
  // everything else, in practice the role, to the second. ReadAt uses the same slots, so the two
  // must be changed together.
  if (which == kSublabel)
    model_->SetFirstTextAt(index, std::move(text));
  else if (which == kToolTip)
    model_->SetThirdTextAt(index, std::move(text));
  else
    model_->SetSecondTextAt(index, std::move(text));
}

void JsMenu::Clear() {
  model_->Clear();
}

int32_t JsMenu::GetIndexOfCommandId(int32_t command_id) const {
  size_t index = 0;
  // The result of the search decides, not `index`: it starts at 0, which is also a valid position,
  // so a missing command has to become -1.
  return model_->GetIndexOfCommandId(command_id, &index)
             ? static_cast<int32_t>(index)
             : -1;
}

int32_t JsMenu::GetItemCount() const {
  return static_cast<int32_t>(model_->GetItemCount());
}

v8::Local<v8::Value> JsMenu::ReadAt(ScriptArguments* arguments,
                                    int32_t index,
                                    int what) {
  v8::Isolate* isolate = arguments->isolate();
  // The undefined returned here only fills the return value; script sees the RangeError that
  // CheckIndex threw.
  if (!CheckIndex(arguments, index, false))
    return v8::Undefined(isolate);
  // ToLocalChecked() ends the process if the text cannot be turned into a script string, so no
  // empty handle reaches the caller.
  auto text = [isolate](const std::u16string& value) -> v8::Local<v8::Value> {
    return engine::ConvertToScript(isolate, value).ToLocalChecked();
  };
  switch (what) {
    case kCommandId:
      return v8::Integer::New(isolate, model_->GetCommandIdAt(index));
    case kLabel:
      return text(model_->GetLabelAt(index));
    case kToolTip:
      return text(model_->GetThirdTextAt(index));
    case kSublabel:
      return text(model_->GetFirstTextAt(index));
    case kChecked:
      return v8::Boolean::New(isolate, model_->IsItemCheckedAt(index));
    case kEnabled:
      return v8::Boolean::New(isolate, model_->IsEnabledAt(index));
    case kWorksWhenHidden:
      return v8::Boolean::New(isolate, model_->GetCommandFlagAt(index));
    case kVisible:
      return v8::Boolean::New(isolate, model_->IsVisibleAt(index));
    case kAcceleratorText:
      return text(GetAcceleratorTextAt(index));
  }
  // Reached only by a value without a case above, such as kRole.
  return v8::Undefined(isolate);
}

void JsMenu::Popup(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  // Pads a short call with undefined and drops arguments beyond the sixth, so values[0] to
  // values[5] can be read without further size tests. A call with fewer than six arguments still
  // throws, at the latest at the callback test.
  values.resize(6, v8::Undefined(isolate));
  JsWindow* window = nullptr;
  if (!engine::IsBindingWrapperOfType(values[0], &JsWindow::kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, values[0], &window) || !window) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (window) must be a live Window");
    return;
  }
  int32_t numbers[3] = {};
  const char* kNumberNames[] = {"x", "y", "positioningItem"};
  // The window takes place 0, so the numbers start at values[1]. For i = 2 the value is values[3],
  // named positioningItem, and the same i + 1 = 3 is passed to the error as its place.
  for (int i = 0; i < 3; ++i) {
    if (!engine::ConvertFromScript(isolate, values[i + 1], &numbers[i])) {
      ThrowArgumentType(arguments, size_t(i) + 1, kNumberNames[i], "a number");
      return;
    }
  }
  int32_t source_type = 0;
  if (!ScriptValueToMenuSourceType(isolate, values[4], &source_type)) {
    arguments->ThrowTypeErrorWithMessage(
        "The fifth argument (sourceType) must be the name of a menu source "
        "type");
    return;
  }
  // The last check: everything that can throw for a bad argument comes before the popup is
  // started, so a refused call shows nothing.
  if (!values[5]->IsFunction()) {
    arguments->ThrowTypeErrorWithMessage(
        "The sixth argument (callback) must be a function");
    return;
  }
  // A local handle would not outlast this call, and the closure below may run later, so the
  // function is stored in a shared holder that the closure owns.
  SharedScriptFunction callback =
      SharedScriptFunction::Create(isolate, values[5].As<v8::Function>());
  ShowPopup(window, numbers[0], numbers[1], numbers[2],
            static_cast<engine::MenuSourceType>(source_type),
            engine::BindOnce(
                [](v8::Isolate* isolate, const SharedScriptFunction& function) {
                  CallScriptFunction(isolate, function);
                },
                isolate, std::move(callback)));
}

// ---------------------------------------------------------------------------
// The class and the module.

// static
v8::Local<v8::FunctionTemplate> JsMenu::GetClassTemplate(v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

// Forwards to the static builder, so the template asked for through an instance has the same
// members as one built from the class alone.
engine::BindingTemplateBuilder JsMenu::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsMenu::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = GetTypeName();
  // Generic because the members have different signatures; each method pointer is turned into a
  // function template carrying the class name.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  // clang-format off
  builder
      .SetValue("insertItem", member(&JsMenu::InsertItem))
      .SetValue("insertCheckItem", member(&JsMenu::InsertCheckItem))
      .SetValue("insertRadioItem", member(&JsMenu::InsertRadioItem))
      .SetValue("insertSeparator", member(&JsMenu::InsertSeparator))
      .SetValue("insertSubmenu", member(&JsMenu::InsertSubmenu))
      .SetValue("setIcon", member(&JsMenu::SetIcon))
      .SetValue("setToolTip", member(&JsMenu::SetTextOf<kToolTip>))
      .SetValue("setSublabel", member(&JsMenu::SetTextOf<kSublabel>))
      .SetValue("setRole", member(&JsMenu::SetTextOf<kRole>))
      .SetValue("clear", member(&JsMenu::Clear))
      .SetValue("getIndexOfCommandId", member(&JsMenu::GetIndexOfCommandId))
      .SetValue("getItemCount", member(&JsMenu::GetItemCount))
      .SetValue("getCommandIdAt", member(&JsMenu::Read<kCommandId>))
      .SetValue("getLabelAt", member(&JsMenu::Read<kLabel>))
      .SetValue("getToolTipAt", member(&JsMenu::Read<kToolTip>))
      .SetValue("getSublabelAt", member(&JsMenu::Read<kSublabel>))
      .SetValue("isItemCheckedAt", member(&JsMenu::Read<kChecked>))
      .SetValue("isEnabledAt", member(&JsMenu::Read<kEnabled>))
      .SetValue("worksWhenHiddenAt", member(&JsMenu::Read<kWorksWhenHidden>))
      .SetValue("isVisibleAt", member(&JsMenu::Read<kVisible>))
      .SetValue("popup", member(&JsMenu::Popup))
      .SetValue("closePopup", member(&JsMenu::ClosePopup))
      .SetValue("getAcceleratorTextAt",
                member(&JsMenu::Read<kAcceleratorText>));
  // clang-format on
  return builder;
}

void InitializeMenuModule(v8::Local<v8::Object> exports,
                          v8::Local<v8::Value> module,
                          v8::Local<v8::Context> context,
                          void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // The factory ignores its arguments: a menu starts empty and is filled through the insert
  // members.
  SetModuleFunction(context, exports, "createMenu",
                    [](v8::Isolate* isolate, ScriptArguments*) {
                      return JsMenu::Create(isolate);
                    });
  // The object this function is called on becomes the bundle's `binding`, which is how the script
  // half gets at the other exports.
  SetModuleFunction(context, exports, "createScriptModule",
                    &CreateScriptModule);
  ExportScriptClass<JsMenu>(isolate, context, exports, "Menu");
}

}  // namespace vornelle
