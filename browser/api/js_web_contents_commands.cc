// The web contents' page commands (editing in the focused field, moving and
// replacing its selection, copying an image), find in page, the page's
// focus and the input a script sends it, and dragging files out of it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/api/member_function_template.h"
#include "browser/api/script_value_converters.h"
#include "browser/ui/drag_files.h"
#include "browser/ui/shell_window.h"
#include "common/api/module_function.h"
#include "common/converters/enum_name_table.h"
#include "common/converters/input_event_converters.h"
#include "common/native_image/image_converter.h"
#include "common/script_arguments.h"
#include "engine/base/time.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/input_event.h"
#include "engine/content/interfaces/frame_command_messages.h"
#include "engine/views/drag_client.h"
#include "engine/views/root_view.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/widget.h"

namespace vornelle {
namespace {

// Thrown at the end of SendInputEvent, both for a type that is not a mouse, keyboard or wheel one
// and for a known type whose members do not convert.
constexpr char kInvalidInputEventMessage[] =
    "Invalid input event: the description must be an object with the type "
    "of a mouse, wheel or keyboard event and its members";
constexpr char kDragIconMissingMessage[] = "The drag item must have an icon";
constexpr char kDragIconTypeMessage[] =
    "The drag item's icon must be a native image or a path to one";
constexpr char kDragNoFilesMessage[] =
    "The drag item must name a file (file) or files (files)";
constexpr char kFindTextEmptyMessage[] = "The text to find must not be empty";
// The number in this text is written by hand, while FindInPage compares with
// engine::kMaxFindTextBytes. Change the two together.
constexpr char kFindTextTooLongMessage[] =
    "The text to find must be at most 4096 bytes long (UTF-8)";

// The actions of stopFindInPage, sorted by name.
constexpr EnumNameTable<3> kStopFindActions = {{
    {"activateSelection", int32_t(engine::StopFindAction::kActivateSelection)},
    {"clearSelection", int32_t(engine::StopFindAction::kClearSelection)},
    {"keepSelection", int32_t(engine::StopFindAction::kKeepSelection)},
}};
// An entry added out of order stops the build here instead of reaching the name lookup in
// StopFindInPage.
static_assert(IsSortedByName(kStopFindActions));

// A failed read, such as a getter that throws, comes back as undefined. Callers therefore get a
// handle they can test at once, and they treat the failure like a missing member.
v8::Local<v8::Value> GetMember(v8::Isolate* isolate,
                               v8::Local<v8::Object> object,
                               const char* name) {
  v8::Local<v8::Value> value;
  if (!object
           ->Get(isolate->GetCurrentContext(),
                 engine::InternalizedStringToScript(isolate, name))
           .ToLocal(&value)) {
    return v8::Undefined(isolate);
  }
  return value;
}

// A member as a flag: `fallback` when absent, else its truthiness.
bool FlagMember(v8::Isolate* isolate,
                v8::Local<v8::Object> object,
                const char* name,
                bool fallback) {
  v8::Local<v8::Value> value = GetMember(isolate, object, name);
  // Undefined alone selects the fallback. With a fallback of true, a missing member gives true,
  // but null, 0 and an empty string give false.
  return value->IsUndefined() ? fallback : value->BooleanValue(isolate);
}

// Takes a number only if it is a whole one in the int32 range, without converting other types: 3
// gives 3, while 1.5, "3", 2147483648 and a missing member give 0.
int32_t IntegerMember(v8::Isolate* isolate,
                      v8::Local<v8::Object> object,
                      const char* name) {
  v8::Local<v8::Value> value = GetMember(isolate, object, name);
  return value->IsInt32() ? value.As<v8::Int32>()->Value() : 0;
}

}  // namespace

// This and the commands after it, down to MoveToEnd, pass straight to the page. Once web_contents_
// is null they do nothing and raise no error, so script can't tell from the call whether the
// command reached a page.
void JsWebContents::Undo() {
  if (web_contents_)
    web_contents_->Undo();
}
void JsWebContents::Redo() {
  if (web_contents_)
    web_contents_->Redo();
}
void JsWebContents::Cut() {
  if (web_contents_)
    web_contents_->Cut();
}
void JsWebContents::Copy() {
  if (web_contents_)
    web_contents_->Copy();
}
void JsWebContents::Paste() {
  if (web_contents_)
    web_contents_->Paste();
}
void JsWebContents::PasteAndMatchStyle() {
  if (web_contents_)
    web_contents_->PasteAndMatchStyle();
}
void JsWebContents::Delete() {
  if (web_contents_)
    web_contents_->Delete();
}
void JsWebContents::SelectAll() {
  if (web_contents_)
    web_contents_->SelectAll();
}
void JsWebContents::Unselect() {
  if (web_contents_)
    web_contents_->Unselect();
}
void JsWebContents::DeleteForward() {
  if (web_contents_)
    web_contents_->DeleteForward();
}
void JsWebContents::MoveToStart() {
  if (web_contents_)
    web_contents_->MoveToStart();
}
void JsWebContents::MoveToEnd() {
  if (web_contents_)
    web_contents_->MoveToEnd();
}

// Never rejects its argument: a missing or non-object value leaves both offsets at 0, and the page
// is still called. For example, {start: 2, end: "5"} passes 2 and 0, because IntegerMember does
// not parse strings.
void JsWebContents::AdjustSelection(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  int32_t start = 0;
  int32_t end = 0;
  if (!value.IsEmpty() && value->IsObject()) {
    start = IntegerMember(isolate, value.As<v8::Object>(), "start");
    end = IntegerMember(isolate, value.As<v8::Object>(), "end");
  }
  if (web_contents_) {
    web_contents_->AdjustSelectionByCharacterOffset(
        start, end, /*show_selection_menu=*/false);
  }
}

void JsWebContents::Replace(const std::u16string& text) {
  if (web_contents_)
    web_contents_->Replace(text);
}

void JsWebContents::ReplaceMisspelling(const std::u16string& text) {
  if (web_contents_)
    web_contents_->ReplaceMisspelling(text);
}

// Checks the types of both arguments first, then the text's content, so findInPage("", 5)
// complains about the options and not about the empty text. The 0 returned after a throw is a
// placeholder, and a refused call uses up no request id.
int32_t JsWebContents::FindInPage(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  // Peeking leaves the cursor on the text, so the Skip below is what moves it on to the options.
  v8::Local<v8::Value> text_value = arguments->PeekNext();
  std::u16string text;
  if (text_value.IsEmpty() || !text_value->IsString() ||
      !engine::ConvertFromScript(isolate, text_value, &text)) {
    ThrowArgumentType(arguments, 0, "text", "a string");
    return 0;
  }
  arguments->Skip();
  v8::Local<v8::Value> options_value = arguments->PeekNext();
  // An explicit undefined counts as no options. Null counts as given and, not being an object, is
  // refused just below.
  const bool options_given =
      !options_value.IsEmpty() && !options_value->IsUndefined();
  if (options_given && !options_value->IsObject()) {
    ThrowArgumentType(arguments, 1, "options", "an object");
    return 0;
  }
  if (text.empty()) {
    arguments->ThrowTypeErrorWithMessage(kFindTextEmptyMessage);
    return 0;
  }
  // The limit is in UTF-8 bytes, not characters, so it is measured on the script string and not on
  // the UTF-16 copy: 2000 characters of three bytes each count as 6000. A text exactly at the
  // limit passes.
  if (text_value.As<v8::String>()->Utf8Length(isolate) >
      int(engine::kMaxFindTextBytes)) {
    arguments->ThrowTypeErrorWithMessage(kFindTextTooLongMessage);
    return 0;
  }
  // Without an options argument the engine's own defaults stand. With one, even {}, the three
  // flags are set here: forward to true, find_next and match_case to false, unless the object says
  // otherwise.
  engine::WebContents::FindOptions options;
  if (options_given) {
    v8::Local<v8::Object> object = options_value.As<v8::Object>();
    options.forward = FlagMember(isolate, object, "forward", true);
    options.find_next = FlagMember(isolate, object, "findNext", false);
    options.match_case = FlagMember(isolate, object, "matchCase", false);
  }
  // Advanced after the options are read, since their getters may run script that calls FindInPage
  // again. The new id is returned even when there is no page to search, in which case no search is
  // started for it.
  const int32_t request_id = ++last_find_request_id_;
  if (web_contents_)
    web_contents_->Find(request_id, text, options);
  return request_id;
}

// Turns the name into a number through kStopFindActions. A missing argument or a name outside the
// table throws and leaves the current search as it is.
void JsWebContents::StopFindInPage(ScriptArguments* arguments) {
  int32_t action = 0;
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() ||
      !ScriptValueToEnumFromTable3(arguments->isolate(), value,
                                   kStopFindActions, &action)) {
    ThrowArgumentType(arguments, 0, "action",
                      "'clearSelection', 'keepSelection' or "
                      "'activateSelection'");
    return;
  }
  // The cast back is sound because the table's numbers were themselves made from StopFindAction
  // values.
  if (web_contents_)
    web_contents_->StopFinding(engine::StopFindAction(action));
}

// The point is handed to the main frame unchanged. Without a page or a main frame the call does
// nothing.
void JsWebContents::CopyImageAt(int32_t x, int32_t y) {
  engine::RenderFrameHost* main =
      web_contents_ ? web_contents_->GetPrimaryMainFrame() : nullptr;
  // The cast is unchecked, so it relies on the page's main frame really being a
  // RenderFrameHostImpl.
  if (main)
    static_cast<engine::RenderFrameHostImpl*>(main)->CopyImageAt(x, y);
}

void JsWebContents::Focus() {
  // A guest's focus is its embedder's to give.
  if (kind_ != Kind::kGuest && web_contents_)
    web_contents_->Focus();
}

// The view has the last word, but a hidden owner window overrules it with false. A page that has
// no owner window skips that test and is judged by its view alone.
bool JsWebContents::IsFocused() const {
  engine::RenderWidgetHostView* view =
      web_contents_ ? web_contents_->GetRenderWidgetHostView() : nullptr;
  if (!view)
    return false;
  // A page in a hidden window has no focus (a background page has no
  // window to look at).
  if (kind_ != Kind::kBackgroundPage) {
    ShellWindow* window = owner_window();
    if (window && !window->IsVisible())
      return false;
  }
  return view->HasFocus();
}

// CapturePage takes a capture through IncrementCapturerCount before it copies, and FinishCapture
// releases it after settling the promise. The count belongs to the page, so it is not tied to one
// caller.
bool JsWebContents::IsBeingCaptured() const {
  return web_contents_ && web_contents_->GetCapturerCount() > 0;
}

// Gives null in three cases alike: no page, no focused frame, or a frame whose wrapper could not
// be made. Script reads it as the focusedFrame property, not as a method.
v8::Local<v8::Value> JsWebContents::GetFocusedFrame(
    v8::Isolate* isolate) const {
  engine::RenderFrameHost* frame =
      web_contents_ ? web_contents_->GetFocusedFrame() : nullptr;
  v8::Local<v8::Object> wrapper;
  if (frame && JsWebFrame::FromOrCreate(isolate, frame).ToLocal(&wrapper))
    return wrapper;
  return v8::Null(isolate);
}

// Picks a branch by the event's type, converts the description to that kind of event and forwards
// it. A branch returns only after forwarding, so a failed conversion drops out of the branches to
// the one throw at the end.
void JsWebContents::SendInputEvent(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() || arguments->Length() == 0) {
    arguments->ThrowArgumentError();
    return;
  }
  engine::RenderWidgetHostView* view =
      web_contents_ ? web_contents_->GetRenderWidgetHostView() : nullptr;
  engine::RenderWidgetHost* host =
      web_contents_ ? web_contents_->GetRenderWidgetHost() : nullptr;
  // Comes before the description is looked at, so without a view or host even a malformed event is
  // dropped silently.
  if (!view || !host)
    return;
  const int32_t type = InputEventTypeFromScriptObject(isolate, value);
  if (engine::InputEvent::IsMouseType(type)) {
    engine::MouseEvent event;
    if (ScriptValueToMouseEvent(isolate, value, &event)) {
      host->ForwardMouseEvent(event);
      return;
    }
  } else if (engine::InputEvent::IsKeyboardType(type)) {
    engine::NativeKeyboardEvent event;
    // These values are set before the conversion so that the event is complete even where the
    // description is silent. The converter may still replace the type, which is why it is tested
    // again afterwards.
    event.type = engine::InputEvent::kRawKeyDown;
    event.modifiers = engine::InputEvent::kNoModifiers;
    event.time_stamp = engine::TimeTicks::Now();
    if (ScriptValueToNativeKeyboardEvent(isolate, value, &event)) {
      // The page's keydown comes from the raw form.
      if (event.type == engine::InputEvent::kKeyDown)
        event.type = engine::InputEvent::kRawKeyDown;
      host->ForwardKeyboardEvent(event);
      return;
    }
  } else if (type == engine::InputEvent::kMouseWheel) {
    engine::MouseWheelEvent event;
    if (ScriptValueToMouseWheelEvent(isolate, value, &event)) {
      // An offscreen page gets the event just as it was converted, with no phase set here and no
      // closing event after it.
      if (IsOffscreen()) {
        host->ForwardWheelEvent(event);
        return;
      }
      // A scroll begins and ends: the second event carries no delta.
      event.phase = engine::MouseWheelEvent::kPhaseBegan;
      event.dispatch_type = engine::MouseWheelEvent::kBlocking;
      host->ForwardWheelEvent(event);
      // The same event object is sent again, so its other members carry over. The deltas must be
      // cleared or the closing event would repeat the movement: a delta_y of -120 goes out as -120
      // with the began phase, then as 0 with the ended phase.
      event.delta_x = 0;
      event.delta_y = 0;
      event.has_synthetic_phase = true;
      event.phase = engine::MouseWheelEvent::kPhaseEnded;
      event.dispatch_type = engine::MouseWheelEvent::kNonBlocking;
      host->ForwardWheelEvent(event);
      return;
    }
  }
  ErrorThrower(isolate).ThrowError(kInvalidInputEventMessage);
}

// Collects the files first but reports on them last: an item lacking both icon and files gets the
// icon error. Some cases end quietly without a drag: an icon path that loads nothing, an empty
// image, and a page with no window or widget.
void JsWebContents::StartDrag(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty() || !value->IsObject()) {
    ThrowArgumentType(arguments, 0, "item", "an object");
    return;
  }
  v8::Local<v8::Object> item = value.As<v8::Object>();
  std::vector<engine::NativePath> files;
  // Becomes true when "files" is an array and stays true only if its entries all convert. An empty
  // array therefore counts as listed: {files: [], file: "/a"} does not fall back to "file" and
  // ends in the error for no files.
  bool listed = false;
  v8::Local<v8::Value> list = GetMember(isolate, item, "files");
  if (list->IsArray()) {
    v8::Local<v8::Array> array = list.As<v8::Array>();
    listed = true;
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> entry;
      engine::NativePath path;
      if (!array->Get(isolate->GetCurrentContext(), i).ToLocal(&entry) ||
          !entry->IsString() || !ScriptValueToFilePath(isolate, entry, &path)) {
        // One bad entry discards the whole list, including paths already taken, so the fallback
        // starts from nothing: {files: ["/a", 5], file: "/b"} drags only /b.
        listed = false;
        files.clear();
        break;
      }
      files.push_back(std::move(path));
    }
  }
  if (!listed) {
    v8::Local<v8::Value> file = GetMember(isolate, item, "file");
    engine::NativePath path;
    // A "file" that is not a string, does not convert or is empty raises no error here. It leaves
    // the list empty, for the check after the icon to report.
    if (file->IsString() && ScriptValueToFilePath(isolate, file, &path) &&
        !path.empty()) {
      files.push_back(std::move(path));
    }
  }
  v8::Local<v8::Value> icon_value = GetMember(isolate, item, "icon");
  if (icon_value->IsNullOrUndefined()) {
    arguments->ThrowErrorWithMessage(kDragIconMissingMessage);
    return;
  }
  engine::EngineImage icon;
  if (!ScriptValueToImage(isolate, icon_value, &icon)) {
    // A path that loads nothing is an empty image: nothing to drag.
    if (icon_value->IsString())
      return;
    arguments->ThrowTypeErrorWithMessage(kDragIconTypeMessage);
    return;
  }
  // Tested before the file list, so an empty image ends the call without an error even when no
  // file was named.
  if (icon.IsEmpty())
    return;
  if (files.empty()) {
    arguments->ThrowErrorWithMessage(kDragNoFilesMessage);
    return;
  }
  ShellWindow* window = owner_window();
  engine::Widget* widget = window ? window->widget() : nullptr;
  if (widget)
    DragFilesFromView(files, icon, widget->GetRootView());
}

// static
void JsWebContents::AddCommandMembers(v8::Isolate* isolate,
                                      engine::BindingTemplateBuilder& builder) {
  const char* type_name = kBindingTypeInfo.type_name;
  // Generic because the member pointers have different signatures. It gives each template the same
  // type name.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  builder.SetValue("undo", member(&JsWebContents::Undo))
      .SetValue("redo", member(&JsWebContents::Redo))
      .SetValue("cut", member(&JsWebContents::Cut))
      .SetValue("copy", member(&JsWebContents::Copy))
      .SetValue("paste", member(&JsWebContents::Paste))
      .SetValue("pasteAndMatchStyle",
                member(&JsWebContents::PasteAndMatchStyle))
      .SetValue("delete", member(&JsWebContents::Delete))
      .SetValue("selectAll", member(&JsWebContents::SelectAll))
      .SetValue("unselect", member(&JsWebContents::Unselect))
      .SetValue("deleteForward", member(&JsWebContents::DeleteForward))
      .SetValue("moveToStart", member(&JsWebContents::MoveToStart))
      .SetValue("moveToEnd", member(&JsWebContents::MoveToEnd))
      .SetValue("adjustSelection", member(&JsWebContents::AdjustSelection))
      .SetValue("replace", member(&JsWebContents::Replace))
      .SetValue("replaceMisspelling",
                member(&JsWebContents::ReplaceMisspelling))
      .SetValue("findInPage", member(&JsWebContents::FindInPage))
      .SetValue("stopFindInPage", member(&JsWebContents::StopFindInPage))
      .SetValue("copyImageAt", member(&JsWebContents::CopyImageAt))
      .SetValue("focus", member(&JsWebContents::Focus))
      .SetValue("isFocused", member(&JsWebContents::IsFocused))
      .SetValue("isBeingCaptured", member(&JsWebContents::IsBeingCaptured))
      .SetValue("sendInputEvent", member(&JsWebContents::SendInputEvent))
      .SetValue("startDrag", member(&JsWebContents::StartDrag));
  // Installed as an accessor on the instance template, so reading the property runs
  // GetFocusedFrame anew. No setter is passed, which makes it read-only for script.
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "focusedFrame"),
      member(&JsWebContents::GetFocusedFrame));
}

namespace {

// Records the wheel events a page's widget is sent (test controls only;
// kept for the process's life, so a widget that goes first leaves it
// unread).
class WheelEventRecorder
    : public engine::RenderWidgetHost::InputEventObserver {
 public:
  // Holds plain copies of the wheel event's fields, since the event is lent to the observer by
  // reference for the length of the call.
  struct Record {
    int phase;
    int dispatch_type;
    bool synthetic_phase;
    float delta_y;
  };
  void OnInputEvent(const engine::InputEvent& event) override {
    // Must come before the cast below, which is unchecked and valid for wheel events only.
    if (event.type != engine::InputEvent::kMouseWheel)
      return;
    const auto& wheel = static_cast<const engine::MouseWheelEvent&>(event);
    records.push_back({wheel.phase, wheel.dispatch_type,
                       wheel.has_synthetic_phase, wheel.delta_y});
  }
  std::vector<Record> records;
};

// The list is allocated once and never deleted, so no destructor runs on it at exit. Holding the
// recorders by pointer keeps their addresses fixed when the vector grows, which matters because
// hosts are given those raw addresses. Entries must not be removed or reordered: the script
// functions find their recorder by index.
std::vector<std::unique_ptr<WheelEventRecorder>>& WheelEventRecorders() {
  static auto* recorders =
      new std::vector<std::unique_ptr<WheelEventRecorder>>();
  return *recorders;
}

}  // namespace

void AddWebContentsCommandsForTest(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports) {
  // recordWheelEventsForTest(contents): a function listing the wheel
  // events the page's main widget is sent from now on, each
  // [phase, dispatchType, syntheticPhase, deltaY].
  SetModuleFunction(
      context, exports, "recordWheelEventsForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments)
          -> v8::Local<v8::Value> {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        // Any argument count other than one leaves this null and so ends in the same TypeError as
        // a value that is no web contents.
        JsWebContents* contents =
            values.size() == 1
                ? JsWebContents::FromScriptValue(isolate, values[0])
                : nullptr;
        engine::RenderWidgetHost* host =
            contents && contents->web_contents()
                ? contents->web_contents()->GetRenderWidgetHost()
                : nullptr;
        if (!host) {
          arguments->ThrowTypeErrorWithMessage(
              "recordWheelEventsForTest(contents) needs a live page");
          return v8::Undefined(isolate);
        }
        auto recorder = std::make_unique<WheelEventRecorder>();
        // The host gets a bare pointer. Ownership passes to the process-wide list just below, and
        // that keeps the recorder alive for as long as the host may call it.
        host->AddInputEventObserver(recorder.get());
        // Taken before the push, so it is the position the new recorder will get: with two already
        // in the list, it is 2.
        const size_t index = WheelEventRecorders().size();
        WheelEventRecorders().push_back(std::move(recorder));
        v8::Local<v8::Function> read;
        if (!v8::Function::New(
                 isolate->GetCurrentContext(),
                 [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                   v8::Isolate* isolate = info.GetIsolate();
                   v8::Local<v8::Context> context =
                       isolate->GetCurrentContext();
                   // The callback is a plain function without captures, so the index reaches it as
                   // the function's data value, stored as an unsigned integer when the function
                   // was made.
                   const size_t index =
                       size_t(info.Data().As<v8::Uint32>()->Value());
                   // Built afresh on each call from the full record. Reading does not clear it, so
                   // a later call returns the earlier events again, followed by the new ones.
                   v8::Local<v8::Array> list = v8::Array::New(isolate);
                   uint32_t i = 0;
                   for (const WheelEventRecorder::Record& record :
                        WheelEventRecorders()[index]->records) {
                     v8::Local<v8::Value> entry[] = {
                         v8::Integer::New(isolate, record.phase),
                         v8::Integer::New(isolate, record.dispatch_type),
                         v8::Boolean::New(isolate, record.synthetic_phase),
                         v8::Number::New(isolate, record.delta_y)};
                     list->Set(context, i++, v8::Array::New(isolate, entry, 4))
                         .Check();
                   }
                   info.GetReturnValue().Set(list);
                 },
                 v8::Integer::NewFromUnsigned(isolate, uint32_t(index)))
                 .ToLocal(&read)) {
          return v8::Undefined(isolate);
        }
        return read;
      });
  // Lists the drags held by the toolkit's drag client, in its order, as objects with "files" (an
  // array of paths) and "name". Together with StartDrag it lets a test see what a drag carried.
  SetModuleFunction(
      context, exports, "dragsForTest", [](v8::Isolate* isolate) {
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Array> list = v8::Array::New(isolate);
        engine::ToolkitState* toolkit = engine::ToolkitState::Get();
        // Without a toolkit the result is an empty array, not an error, so a caller can read its
        // length either way.
        if (!toolkit)
          return list;
        uint32_t index = 0;
        for (const engine::DragClient::DragRecord& drag :
             toolkit->drag_client().drags()) {
          v8::Local<v8::Array> files = v8::Array::New(isolate);
          uint32_t file_index = 0;
          for (const engine::DragFileInfo& file : drag.data.files) {
            files
                ->Set(context, file_index++,
                      engine::StringToScript(isolate, file.path)
                          .ToLocalChecked())
                .Check();
          }
          v8::Local<v8::Object> record = v8::Object::New(isolate);
          record
              ->Set(context,
                    engine::InternalizedStringToScript(isolate, "files"),
                    files)
              .Check();
          // The image's display name is held as UTF-16 and goes through UTF-8 because
          // StringToScript is given UTF-8 text here.
          record
              ->Set(context,
                    engine::InternalizedStringToScript(isolate, "name"),
                    engine::StringToScript(
                        isolate, engine::UTF16ToUTF8(
                                     drag.data.image.display_name))
                        .ToLocalChecked())
              .Check();
          list->Set(context, index++, record).Check();
        }
        return list;
      });
}

}  // namespace vornelle
