// Script web contents: the page's settings kept by its engine contents
// (real-time connection rules, sound, shortcuts, image animation), the
// operations on its renderer (a crash, its memory figures, a dump of its
// state), its device emulation, the queries of its window and kind, and the
// painting controls of offscreen pages.
#include <cstring>
#include <string>
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_window.h"
#include "browser/api/member_function_template.h"
#include "browser/ui/shell_window_views.h"
#include "browser/web_contents_preferences.h"
#include "browser/web_contents_renderer_settings.h"
#include "common/api/module_function.h"
#include "common/converters/device_emulation_converters.h"
#include "common/converters/generic_value_converters.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/base/file.h"
#include "engine/base/native_path.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/browser/capture_stream_registry.h"
#include "engine/content/browser/memory_instrumentation.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/frame_state_dump.h"
#include "node_buffer.h"

namespace vornelle {

namespace {

// The port range record's keys.
constexpr char kMinPortKey[] = "minPort";
// Both keys serve the getter and the setter of the range, so an object read from one can be passed
// to the other.
constexpr char kMaxPortKey[] = "maxPort";

// Error texts.
constexpr char kImageAnimationPolicyError[] =
    "The image animation policy must be \"animate\", \"animateOnce\" or "
    "\"noAnimation\"";
// Used before any figures are asked for, when there is no live process; the next text is for a
// request that was made and brought no usable record.
constexpr char kNoMemoryDumpError[] =
    "The page has no renderer process to read memory figures of";
constexpr char kMemoryDumpFailedError[] =
    "The renderer's memory figures could not be read";
// Ends in a colon and a space because WriteRendererDump appends the path to it.
constexpr char kDumpFileError[] = "Could not open the dump file: ";
constexpr char kDumpNoFrameError[] = "The page has no main frame to dump";
constexpr char kDumpFrameNotLiveError[] =
    "The page's renderer is not running";
constexpr char kDumpFailedError[] = "The renderer could not write its dump";

// The kinds' names, by Kind value.
constexpr const char* kKindNames[] = {
    "backgroundPage", "window", "browserView", "remote", "webview", "offscreen",
};

// Null contents give null, so callers can pass web_contents_ unchecked and test just the frame.
// The downcast is static: it relies on the main frame being a RenderFrameHostImpl.
engine::RenderFrameHostImpl* MainFrameOf(engine::WebContents* contents) {
  return contents ? static_cast<engine::RenderFrameHostImpl*>(
                        contents->GetPrimaryMainFrame())
                  : nullptr;
}

// The script window whose native window is `window`, or null.
JsWindow* ScriptWindowOf(const ShellWindow* window) {
  if (!window)
    return nullptr;
  // A linear search over the script windows, comparing native pointers; a native window that no
  // script window holds gives null.
  for (JsWindow* candidate : JsWindow::GetAll()) {
    if (candidate->window() == window)
      return candidate;
  }
  return nullptr;
}

// The live native window of a script Window (BrowsingWindow included), or
// null for anything else.
ShellWindow* NativeWindowOfValue(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value) {
  JsWindow* window = nullptr;
  // The order matters: the empty handle is ruled out first, then the wrapper's type is compared,
  // and only a JsWindow wrapper is unwrapped. A JsWindow that no longer has a native window also
  // ends up as null, through window().
  if (value.IsEmpty() ||
      !engine::IsBindingWrapperOfType(value, &JsWindow::kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, value, &window) || !window) {
    return nullptr;
  }
  return window->window();
}

// Reads one port of the range; false when it is missing or not an integer
// from 0 to 2^32 - 1.
bool ReadPort(v8::Isolate* isolate,
              v8::Local<v8::Object> range,
              const char* key,
              uint32_t* out) {
  // Get can run a script getter. If that throws, the result is empty and this returns false with
  // the exception still pending, so the caller has to tell a throw from a merely unsuitable value.
  // The number 8080 passes; -1, 1.5 and the string "8080" do not.
  v8::Local<v8::Value> value;
  if (!range
           ->Get(isolate->GetCurrentContext(),
                 engine::InternalizedStringToScript(isolate, key))
           .ToLocal(&value) ||
      !value->IsUint32()) {
    return false;
  }
  *out = value.As<v8::Uint32>()->Value();
  return true;
}

// Turns the process record into the object the promise resolves with, all figures in KiB. A
// missing record and one without its status part are rejected alike.
void SettleMemoryFigures(ScriptPromiseBase promise,
                         std::optional<engine::ProcessMemoryRecord> record) {
  PromiseSettleScope scope(promise);
  if (!record || !record->has_status) {
    std::ignore = promise.RejectWithErrorMessage(kMemoryDumpFailedError);
    return;
  }
  // The figures are handed over as 32-bit numbers, so a larger value is held at 4294967295 instead
  // of wrapping round to a small one.
  auto saturate = [](uint64_t kib) {
    return kib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kib);
  };
  // Private memory is the dirty and the clean part together, and shared is what remains of the
  // resident size. With 1000 resident, 300 dirty and 100 clean, private is 400 and shared 600.
  const uint64_t private_kib =
      record->private_dirty_kib + record->private_clean_kib;
  engine::BindingDictionary figures =
      engine::BindingDictionary::CreateEmpty(promise.isolate());
  figures.Set("residentSet", saturate(record->resident_kib));
  figures.Set("private", saturate(private_kib));
  // The subtraction is unsigned, so it is made only when the resident size is the larger. With 300
  // resident and 400 private, shared is 0 rather than a huge number.
  figures.Set("shared", saturate(record->resident_kib > private_kib
                                     ? record->resident_kib - private_kib
                                     : 0));
  std::ignore =
      promise.GetResolver()->Resolve(scope.context(), figures.GetHandle());
}

// Final step of WriteRendererDump. A call that got no answer and an answer saying nothing was
// written reject with the same text.
void SettleStateDump(ScriptPromiseBase promise,
                     engine::ipc::CallResult<engine::StateDumpReplyRecord> result) {
  PromiseSettleScope scope(promise);
  if (result.ok() && result.reply.written)
    std::ignore = promise.ResolveWithUndefined();
  else
    std::ignore = promise.RejectWithErrorMessage(kDumpFailedError);
}

}  // namespace

// ---------------------------------------------------------------------------
// Renderer settings.

std::string JsWebContents::GetWebRtcIpPolicy() const {
  // Without engine contents the answer is the name of policy 0, so the getter does not throw for a
  // page that is gone.
  const uint32_t policy =
      web_contents_ ? web_contents_->GetRendererPreferences().webrtc_ip_policy
                    : 0;
  return std::string(engine::WebRtcIpPolicyToName(policy));
}

// The name is passed on without a check here, and without engine contents the call does nothing.
void JsWebContents::SetWebRtcIpPolicy(const std::string& name) {
  if (web_contents_)
    SetWebRtcIpPolicyOf(web_contents_, name);
}

v8::Local<v8::Value> JsWebContents::GetWebRtcUdpPortRange(
    v8::Isolate* isolate) const {
  // Stays at its default values when there are no engine contents, so the caller gets an object
  // with both ports in every case.
  engine::RendererPreferences preferences;
  if (web_contents_)
    preferences = web_contents_->GetRendererPreferences();
  engine::BindingDictionary range =
      engine::BindingDictionary::CreateEmpty(isolate);
  range.Set(kMinPortKey, uint32_t{preferences.webrtc_udp_min_port});
  range.Set(kMaxPortKey, uint32_t{preferences.webrtc_udp_max_port});
  return range.GetHandle();
}

// Works in three steps: read both ports from the script object, make sure the page outlived that
// reading, then let SetWebRtcUdpPortRangeOf judge and apply the pair. The steps cannot be swapped,
// since reading runs script.
void JsWebContents::SetWebRtcUdpPortRange(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> value = arguments->PeekNext();
  uint32_t min_port = 0;
  uint32_t max_port = 0;
  // The members' getters may throw (their error stands) or destroy the page.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  bool read = false;
  {
    // Scoped: the errors thrown below must reach the caller.
    v8::TryCatch try_catch(isolate);
    // minPort is read before maxPort, and a bad minPort ends the chain, so the getter of maxPort
    // is then not run.
    read = !value.IsEmpty() && value->IsObject() &&
           ReadPort(isolate, value.As<v8::Object>(), kMinPortKey, &min_port) &&
           ReadPort(isolate, value.As<v8::Object>(), kMaxPortKey, &max_port);
    // This test comes before the one on read, because a throwing getter also leaves read false.
    // The script's own error is passed on, and returning at once keeps the type error below from
    // replacing it.
    if (try_catch.HasCaught()) {
      try_catch.ReThrow();
      return;
    }
  }
  if (!read) {
    ThrowArgumentType(arguments, 0, "range",
                      "an object with integer minPort and maxPort");
    return;
  }
  // weak has to be tested first: if a getter destroyed this object, web_contents_ is a member of
  // freed memory. A page that went away meanwhile is no error for the caller.
  if (!weak || !web_contents_)
    return;
  // ReadPort lets through any 32-bit value, such as 70000, so the limits of the range are judged
  // here. The two refusals throw plain errors, whereas a wrong shape of the argument was a type
  // error. A new PortRangeCheck value needs its own case.
  switch (SetWebRtcUdpPortRangeOf(web_contents_, min_port, max_port)) {
    case PortRangeCheck::kOk:
      return;
    case PortRangeCheck::kOutOfBounds:
      arguments->ThrowErrorWithMessage(kPortRangeBoundsError);
      return;
    case PortRangeCheck::kUpperBelowLower:
      arguments->ThrowErrorWithMessage(kPortRangeOrderError);
      return;
  }
}

// This page is the source to be captured, and the argument is the page that wants to capture it.
// The result is what the registry returns for the pair, or an empty string when an error was
// thrown or either page has no main frame.
std::string JsWebContents::RegisterCaptureSource(ScriptArguments* arguments) {
  JsWebContents* requester =
      FromScriptValue(arguments->isolate(), arguments->PeekNext());
  if (!requester || !requester->web_contents_) {
    ThrowArgumentType(arguments, 0, "requester", "a live WebContents");
    return std::string();
  }
  engine::RenderFrameHostImpl* source_frame = MainFrameOf(web_contents_);
  engine::RenderFrameHostImpl* requester_frame =
      MainFrameOf(requester->web_contents_);
  if (!source_frame || !requester_frame)
    return std::string();
  engine::CaptureSourceRecord source;
  // The record describes the source by its main frame's process and routing ids; the requester's
  // ids and origin go to the registry beside it. Mixing up the two frames would register the
  // capture the wrong way round.
  source.source_type = engine::CaptureStreamRegistry::kWebContentsSource;
  source.render_process_id = source_frame->GetProcessId();
  source.render_frame_routing_id = source_frame->GetRoutingId();
  source.share_audio = false;
  return engine::CaptureStreamRegistry::Get()->RegisterStream(
      requester_frame->GetProcessId(), requester_frame->GetRoutingId(),
      requester_frame->GetLastCommittedOrigin(), source,
      /*registration_kind=*/1);
}

// ---------------------------------------------------------------------------
// The renderer process.

bool JsWebContents::IsCrashed() const {
  // A page without engine contents counts as not crashed.
  return web_contents_ && web_contents_->IsCrashed();
}

void JsWebContents::ForceCrashRenderer() {
  // Each lookup depends on the one before, so a missing view, widget or process leaves process
  // null and the call does nothing.
  engine::RenderWidgetHostView* view =
      web_contents_ ? web_contents_->GetRenderWidgetHostView() : nullptr;
  engine::RenderWidgetHost* widget =
      view ? web_contents_->GetRenderWidgetHost() : nullptr;
  engine::RenderProcessHost* process =
      widget ? widget->frame()->GetProcess() : nullptr;
  if (!process)
    return;
  // The renderer may be hung: it is ended from outside rather than asked.
  // It is reported gone ("render-process-gone") once it has ended.
  process->Kill();
}

// Answers at once with a promise that SettleMemoryFigures settles later. Having no process to read
// is a rejection, not a throw.
v8::Local<v8::Value> JsWebContents::GetRendererProcessInfo(
    v8::Isolate* isolate) {
  ScriptPromiseBase promise(isolate);
  // Taken before the promise is moved into the callback, since promise can no longer be used after
  // that.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  engine::RenderFrameHostImpl* frame = MainFrameOf(web_contents_);
  engine::RenderProcessHost* process = frame ? frame->GetProcess() : nullptr;
  // 0 stands for no process at all as well as one that is not alive, which lets the single test
  // below cover both.
  const int pid = process && process->IsAlive() ? process->GetPid() : 0;
  if (pid <= 0) {
    std::ignore = promise.RejectWithErrorMessage(kNoMemoryDumpError);
    return handle;
  }
  engine::MemoryInstrumentation::RequestGlobalDumpForPid(
      pid, engine::BindOnce(&SettleMemoryFigures, std::move(promise)));
  return handle;
}

// A value of the wrong type throws; the later failures reject the returned promise. The file is
// opened in this process, and the renderer is given the open descriptor instead of a path.
v8::Local<v8::Value> JsWebContents::WriteRendererDump(
    ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::string path;
  v8::Local<v8::Value> value = arguments->PeekNext();
  // Null and undefined pass this test but leave path empty, so they end in the rejection for an
  // unopened file instead of a type error.
  if (value.IsEmpty() || !(value->IsString() || value->IsNullOrUndefined())) {
    ThrowArgumentType(arguments, 0, "path", "a string");
    return v8::Undefined(isolate);
  }
  if (value->IsString())
    arguments->GetNext(&path);
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  // Created anew (or emptied), for writing only; never executable.
  engine::File file(engine::NativePath(path),
                    engine::File::kFlagCreateAlways | engine::File::kFlagWrite);
  // The file is opened before the frame is looked at, so the rejections further down come when it
  // has already been created or emptied.
  if (path.empty() || !file.IsValid()) {
    std::ignore = promise.RejectWithErrorMessage(kDumpFileError + path);
    return handle;
  }
  engine::RenderFrameHostImpl* frame = MainFrameOf(web_contents_);
  if (!frame) {
    std::ignore = promise.RejectWithErrorMessage(kDumpNoFrameError);
    return handle;
  }
  // A live frame alone is not enough: the call below goes over the frame's control connection,
  // which must be bound.
  if (!frame->IsRenderFrameLive() || !frame->frame_control().is_bound()) {
    std::ignore = promise.RejectWithErrorMessage(kDumpFrameNotLiveError);
    return handle;
  }
  engine::StateDumpRequestRecord request;
  // Ownership of the descriptor passes from file to the request, so the end of this function does
  // not close it under the pending call.
  request.file = engine::ScopedFd(file.TakePlatformFile());
  frame->frame_control().Call<engine::frame_control::WriteStateDump>(
      std::move(request),
      engine::BindOnce(&SettleStateDump, std::move(promise)));
  return handle;
}

// ---------------------------------------------------------------------------
// Page settings kept by the contents and its preferences.

void JsWebContents::SetWindowShortcutsBypassed(bool bypassed) {
  // The flag is kept in the page's preferences object; for a page without one the call has no
  // effect.
  if (WebContentsPreferences* preferences =
          WebContentsPreferences::FromWebContents(web_contents_)) {
    preferences->set_bypass_window_shortcuts(bypassed);
  }
}

void JsWebContents::SetAudioMuted(bool muted) {
  if (web_contents_)
    web_contents_->SetAudioMuted(muted);
}

bool JsWebContents::IsAudioMuted() const {
  return web_contents_ && web_contents_->IsAudioMuted();
}

bool JsWebContents::IsAudible() const {
  return web_contents_ && web_contents_->IsCurrentlyAudible();
}

v8::Local<v8::Value> JsWebContents::GetLocalScriptPath(
    v8::Isolate* isolate) const {
  WebContentsPreferences* preferences =
      WebContentsPreferences::FromWebContents(web_contents_);
  // Null covers both a page without preferences and one whose preferences hold no script path.
  if (!preferences || !preferences->local_script_path())
    return v8::Null(isolate);
  return engine::StringToScript(isolate, *preferences->local_script_path())
      .ToLocalChecked();
}

v8::Local<v8::Value> JsWebContents::GetLastPreferences(
    v8::Isolate* isolate) const {
  WebContentsPreferences* preferences =
      WebContentsPreferences::FromWebContents(web_contents_);
  v8::Local<v8::Value> value;
  // A conversion that fails is answered with null too, so callers cannot tell it from a page
  // without preferences.
  if (!preferences ||
      !ValueViewToScriptValue(isolate,
                              engine::ValueView(preferences->last_preferences()))
           .ToLocal(&value)) {
    return v8::Null(isolate);
  }
  return value;
}

void JsWebContents::SetImageAnimationPolicy(ScriptArguments* arguments) {
  std::string name;
  if (!arguments->GetNext(&name)) {
    ThrowArgumentType(arguments, 0, "policy", "a string");
    return;
  }
  // The name is checked also for a page without preferences.
  if (!WebContentsPreferences::ImageAnimationPolicyFromName(name)) {
    arguments->ThrowTypeErrorWithMessage(kImageAnimationPolicyError);
    return;
  }
  // Reached with a known name only, so a page without preferences ignores the valid policy
  // silently but has already refused an invalid one.
  if (WebContentsPreferences* preferences =
          WebContentsPreferences::FromWebContents(web_contents_)) {
    preferences->SetImageAnimationPolicy(name);
  }
}

// ---------------------------------------------------------------------------
// Device emulation.

void JsWebContents::EnableDeviceEmulation(ScriptArguments* arguments) {
  // The value is peeked at, not consumed, and converted as a whole. Conversion runs script, so the
  // same order holds as for the port range: convert, pass on a script error, check that the page
  // is still there, apply.
  v8::Local<v8::Value> value = arguments->PeekNext();
  engine::DeviceEmulationParams params;
  // The members' getters may throw (their error stands) or destroy the page.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  bool read = false;
  {
    // Scoped: the error thrown below must reach the caller.
    v8::TryCatch try_catch(arguments->isolate());
    read = !value.IsEmpty() && value->IsObject() &&
           ScriptValueToDeviceEmulationParams(arguments->isolate(), value,
                                              &params);
    if (try_catch.HasCaught()) {
      try_catch.ReThrow();
      return;
    }
  }
  // No exception was caught at this point, so false means the value was not an object or the
  // converter turned it down.
  if (!read) {
    ThrowArgumentType(arguments, 0, "parameters",
                      "an object with a screenPosition of \"desktop\" or "
                      "\"mobile\"");
    return;
  }
  // weak guards the two members read after it. The kind is tested after the argument, so an
  // external page still reports bad parameters but otherwise ignores the call.
  if (!weak || kind_ == Kind::kExternal || !web_contents_)
    return;
  if (engine::RenderWidgetHost* widget = web_contents_->GetRenderWidgetHost())
    widget->EnableDeviceEmulation(params);
}

void JsWebContents::DisableDeviceEmulation() {
  if (kind_ == Kind::kExternal || !web_contents_)
    return;
  if (engine::RenderWidgetHost* widget = web_contents_->GetRenderWidgetHost())
    widget->DisableDeviceEmulation();
}

// ---------------------------------------------------------------------------
// The window, the kind and the page's shape.

v8::Local<v8::Value> JsWebContents::GetNativeWindowHandle(
    v8::Isolate* isolate) const {
  // The handle's bytes in memory order, zero-filled to 8; all zero without
  // a window.
  char bytes[8] = {};
  if (ShellWindow* window = owner_window_.get()) {
    const engine::OsWindowHandle handle = window->GetPlatformHandle();
    static_assert(sizeof(handle) <= sizeof(bytes));
    // Only the handle's own size is copied, and the zeros behind it remain. A 4-byte handle
    // 0x12345678 on a little-endian machine gives 78 56 34 12 00 00 00 00.
    std::memcpy(bytes, &handle, sizeof(handle));
  }
  v8::Local<v8::Object> buffer;
  // Copy gives the buffer its own memory, which it needs because bytes lives on this stack frame.
  if (!node::Buffer::Copy(isolate, bytes, sizeof(bytes)).ToLocal(&buffer))
    return v8::Null(isolate);
  return buffer;
}

v8::Local<v8::Value> JsWebContents::GetOwnerWindowObject(
    v8::Isolate* isolate) const {
  // Goes from the native owner to the script window and on to its existing wrapper; a gap at any
  // of these steps gives null.
  JsWindow* window = ScriptWindowOf(owner_window_.get());
  v8::Local<v8::Object> wrapper;
  if (!window || !window->GetExistingWrapper(isolate).ToLocal(&wrapper))
    return v8::Null(isolate);
  return wrapper;
}

void JsWebContents::SetOwnerWindowFromScript(ScriptArguments* arguments) {
  // Anything but a live window clears the owner.
  v8::Local<v8::Value> value = arguments->PeekNext();
  SetOwnerWindow(NativeWindowOfValue(arguments->isolate(), value));
}

void JsWebContents::AdoptOwnerWindowOf(ScriptArguments* arguments) {
  v8::Local<v8::Value> value = arguments->PeekNext();
  // Null leaves everything as it is, including the view. Undefined is not let off here but goes on
  // to FromScriptValue.
  if (value.IsEmpty() || value->IsNull())
    return;
  JsWebContents* other = FromScriptValue(arguments->isolate(), value);
  if (!other) {
    ThrowArgumentType(arguments, 0, "contents", "a WebContents or null");
    return;
  }
  // If the other page has no owner window, this page keeps its present one instead of losing it;
  // the view is hidden and shown in either case.
  ShellWindow* window = other->owner_window_.get();
  if (window)
    SetOwnerWindow(window);
  // The page's view is shown again, for its new window.
  if (engine::RenderWidgetHostView* view =
          web_contents_ ? web_contents_->GetRenderWidgetHostView() : nullptr) {
    view->Hide();
    view->Show();
  }
}

v8::Local<v8::Value> JsWebContents::GetDebugger(v8::Isolate* isolate) {
  // Made on the first read and kept, so repeated reads give the same object and properties that
  // script puts on it stay.
  if (debugger_handle_.IsEmpty())
    debugger_handle_.Reset(isolate, v8::Object::New(isolate));
  return debugger_handle_.Get(isolate);
}

std::string JsWebContents::GetKindName() const {
  // The table is indexed by the enum's number, so value 1 gives "window". Its order must follow
  // Kind; a value past its end gives an empty string rather than a read outside the table.
  const auto index = static_cast<size_t>(kind_);
  return index < std::size(kKindNames) ? kKindNames[index] : std::string();
}

uint32_t JsWebContents::GetFrameCount() const {
  uint32_t count = 0;
  if (web_contents_) {
    // The callback counts through a pointer to the local variable, so it may run only while this
    // function is active. Without engine contents the count stays 0.
    web_contents_->ForEachRenderFrameHost(engine::BindRepeating(
        [](uint32_t* count, engine::RenderFrameHost*) { ++*count; }, &count));
  }
  return count;
}

// ---------------------------------------------------------------------------
// Painting of offscreen pages. No page is offscreen yet: these answer false
// and 0 and change nothing; invalidate has nothing to repaint.

void JsWebContents::StartPainting() {}
void JsWebContents::StopPainting() {}
bool JsWebContents::IsPainting() const {
  return false;
}
// The rate is not stored: after setFrameRate(30), getFrameRate still answers 0.
void JsWebContents::SetFrameRate(int32_t rate) {}
int32_t JsWebContents::GetFrameRate() const {
  return 0;
}
void JsWebContents::Invalidate() {}

// ---------------------------------------------------------------------------

// static
void JsWebContents::AddQueryMembers(v8::Isolate* isolate,
                                    engine::BindingTemplateBuilder& builder) {
  const char* type_name = kBindingTypeInfo.type_name;
  // Wraps a method as a function template tagged with the wrapper's type name, so that each entry
  // below is made in the same way.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  // The strings are the names script sees, and some differ from the methods behind them: getType
  // calls GetKindName, getOwnerWindow calls GetOwnerWindowObject and setOwnerWindow calls
  // SetOwnerWindowFromScript. Renaming a method leaves scripts unaffected; changing a string does
  // not.
  builder.SetValue("isCrashed", member(&JsWebContents::IsCrashed))
      .SetValue("forceCrashRenderer",
                member(&JsWebContents::ForceCrashRenderer))
      .SetValue("enableDeviceEmulation",
                member(&JsWebContents::EnableDeviceEmulation))
      .SetValue("disableDeviceEmulation",
                member(&JsWebContents::DisableDeviceEmulation))
      .SetValue("setWindowShortcutsBypassed",
                member(&JsWebContents::SetWindowShortcutsBypassed))
      .SetValue("setAudioMuted", member(&JsWebContents::SetAudioMuted))
      .SetValue("isAudioMuted", member(&JsWebContents::IsAudioMuted))
      .SetValue("isAudible", member(&JsWebContents::IsAudible))
      .SetValue("getFrameCount", member(&JsWebContents::GetFrameCount))
      .SetValue("startPainting", member(&JsWebContents::StartPainting))
      .SetValue("stopPainting", member(&JsWebContents::StopPainting))
      .SetValue("isPainting", member(&JsWebContents::IsPainting))
      .SetValue("setFrameRate", member(&JsWebContents::SetFrameRate))
      .SetValue("getFrameRate", member(&JsWebContents::GetFrameRate))
      .SetValue("invalidate", member(&JsWebContents::Invalidate))
      .SetValue("getType", member(&JsWebContents::GetKindName))
      .SetValue("getLocalScriptPath",
                member(&JsWebContents::GetLocalScriptPath))
      .SetValue("getLastPreferences",
                member(&JsWebContents::GetLastPreferences))
      .SetValue("getOwnerWindow", member(&JsWebContents::GetOwnerWindowObject))
      .SetValue("adoptOwnerWindowOf",
                member(&JsWebContents::AdoptOwnerWindowOf))
      .SetValue("getNativeWindowHandle",
                member(&JsWebContents::GetNativeWindowHandle))
      .SetValue("setWebRtcIpPolicy", member(&JsWebContents::SetWebRtcIpPolicy))
      .SetValue("setWebRtcUdpPortRange",
                member(&JsWebContents::SetWebRtcUdpPortRange))
      .SetValue("registerCaptureSource",
                member(&JsWebContents::RegisterCaptureSource))
      .SetValue("getWebRtcIpPolicy", member(&JsWebContents::GetWebRtcIpPolicy))
      .SetValue("getWebRtcUdpPortRange",
                member(&JsWebContents::GetWebRtcUdpPortRange))
      .SetValue("writeRendererDump",
                member(&JsWebContents::WriteRendererDump))
      .SetValue("setImageAnimationPolicy",
                member(&JsWebContents::SetImageAnimationPolicy))
      .SetValue("getRendererProcessInfo",
                member(&JsWebContents::GetRendererProcessInfo))
      .SetValue("setOwnerWindow",
                member(&JsWebContents::SetOwnerWindowFromScript));
  // An accessor, not a function: script reads the property and GetDebugger runs as its getter. No
  // setter is given.
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "debugger"),
      member(&JsWebContents::GetDebugger));
}

void AddWebContentsQueriesTestFunctions(v8::Local<v8::Context> context,
                                        v8::Local<v8::Object> exports) {
  // rendererPreferencesPushesForTest(contents): how often the page's
  // renderer preferences were pushed.
  SetModuleFunction(
      context, exports, "rendererPreferencesPushesForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        JsWebContents* contents =
            JsWebContents::FromScriptValue(isolate, arguments->PeekNext());
        // Both the wrapper and its engine contents must exist, since the count is read from the
        // latter.
        if (!contents || !contents->web_contents()) {
          arguments->ThrowTypeErrorWithMessage(
              "rendererPreferencesPushesForTest(contents): a live page");
          return v8::Undefined(isolate);
        }
        return v8::Integer::New(
            isolate,
            contents->web_contents()->renderer_preferences_push_count());
      });
}

}  // namespace vornelle
