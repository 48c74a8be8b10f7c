// The main world's window members for top-level windows: open, opener,
// closed, close, name, focus, blur and postMessage, and the stand-in of an
// opener that lives in another renderer (closed, close, postMessage and
// location, through the main process).
//
// A window open() makes in this renderer starts with its initial empty
// document, which has its opener's origin (so the opener scripts it at once)
// and asks the main process for its first URL itself. Messages between
// windows of this renderer are structured clones delivered from a task
// (array buffers in the transfer list travel in the clone and are detached
// at the sender); their target origin is checked when they arrive. Script of
// another origin reaches a window only through the members windows share
// across origins (InstallCrossOriginAccess).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_message_event.h"
#include "engine/content/renderer/dom_message_port.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "v8.h"

namespace engine {
namespace {

enum class WindowMember {
  kOpen,
  kClose,
  kClosed,
  kOpener,
  kSetOpener,
  kFocus,
  kBlur,
  kPostMessage,
  // The stand-in of an opener in another renderer.
  kRemoteClosed,
  kRemoteClose,
  kRemotePostMessage,
  kRemoteLocation,
  kRemoteSetLocation,
  kRemoteLocationAssign,
  kRemoteFocus,
  // Members reached from script of another origin.
  kCrossOriginLocationAssign,
};

constexpr char kCloseRefused[] =
    "Scripts may close only the windows that were opened by them.";

// Whether the features string asks for no opener: a "noopener" or
// "noreferrer" token, alone or with a value other than no, false or 0.
bool FeaturesSuppressOpener(const std::string& features) {
  // Walks the tokens between commas. For "width=300, NoOpener" the second token becomes the name
  // "noopener" with an empty value, which gives true. For "noopener=0" the token is passed over
  // and the walk goes on, so "noopener=0,noreferrer" still gives true.
  size_t at = 0;
  while (at < features.size()) {
    size_t end = features.find(',', at);
    if (end == std::string::npos)
      end = features.size();
    std::string token = features.substr(at, end - at);
    // For the last token `end` is the string's size, so `at` ends up one past it and the loop
    // stops.
    at = end + 1;
    std::string name;
    std::string value;
    const size_t equals = token.find('=');
    // Without an equals sign the count is npos, so the whole token is the name and the value stays
    // empty.
    name = token.substr(0, equals);
    if (equals != std::string::npos)
      value = token.substr(equals + 1);
    // Drops whitespace wherever it stands in the text, not just at the ends, and lowers ASCII
    // letters only.
    auto trim_lower = [](std::string text) {
      std::string out;
      for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
          continue;
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
      }
      return out;
    };
    name = trim_lower(name);
    value = trim_lower(value);
    if (name != "noopener" && name != "noreferrer")
      continue;
    // An empty value counts as on, so "noopener" and "noopener=" both suppress the opener, as does
    // "noopener=yes".
    if (value != "no" && value != "false" && value != "0")
      return true;
  }
  return false;
}

// The structured clone of `value` in `context`; false with a DataCloneError
// thrown.
bool CloneMessage(v8::Local<v8::Context> context,
                  v8::Local<v8::Value> value,
                  const std::vector<v8::Local<v8::ArrayBuffer>>& transfer,
                  std::vector<uint8_t>* bytes) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Context::Scope scope(context);
  v8::ValueSerializer serializer(isolate);
  // The header has to come before the value, because DispatchMessageEvent reads and checks it
  // first when it unpacks the bytes.
  serializer.WriteHeader();
  bool written = false;
  std::string failure = "The value could not be cloned.";
  {
    // Catches what WriteValue throws so that two cases can be told apart: the serialiser refusing
    // a value such as a function, and the page's own getters throwing while the value is walked.
    v8::TryCatch try_catch(isolate);
    if (serializer.WriteValue(context, value).To(&written) && written) {
      // cloned
    } else if (try_catch.HasCaught() && !try_catch.HasTerminated()) {
      v8::Local<v8::Value> exception = try_catch.Exception();
      v8::Local<v8::Value> message;
      std::string text;
      // The serialiser's refusal is known only by its message text: a native error whose message
      // contains "could not be cloned". That text is kept for the DOMException. Reading "message"
      // can run script, so a failed read also counts as the page's own exception.
      if (exception->IsNativeError() &&
          exception.As<v8::Object>()
              ->Get(context, ToV8(isolate, "message"))
              .ToLocal(&message) &&
          ConvertToUtf8(context, message, &text) &&
          text.find("could not be cloned") != std::string::npos) {
        failure = text;
      } else {
        // What the value's own getters threw goes on as it is.
        try_catch.ReThrow();
        return false;
      }
    } else if (try_catch.HasCaught()) {
      // Reached when execution is being terminated. The termination is passed on and no
      // DOMException replaces it.
      try_catch.ReThrow();
      return false;
    }
  }
  // Thrown only after the TryCatch block has ended. Inside the block the new exception would be
  // caught there and would not reach the page.
  if (!written) {
    // The serialiser's own error, as the DOMException pages expect.
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kDataCloneError, failure));
    return false;
  }
  // Release() hands the buffer over to the caller. V8 allocates it with realloc unless a delegate
  // does so, and none is given here, so free() is the matching call once the bytes are copied.
  std::pair<uint8_t*, size_t> buffer = serializer.Release();
  bytes->assign(buffer.first, buffer.first + buffer.second);
  free(buffer.first);
  // Detaching comes last, so a clone that fails leaves the sender's buffers usable. The serialiser
  // was not told of the transfer list, so it wrote the buffers' contents into the clone as
  // ordinary data, and that must happen while they are still attached.
  for (v8::Local<v8::ArrayBuffer> moved : transfer)
    moved->Detach();
  return true;
}

// The target origin of postMessage(message, targetOrigin, transfer) or
// postMessage(message, {targetOrigin, transfer}): "*", or a serialised
// origin ("/" is the sender's), and the array buffers to move. False with
// the exception thrown.
bool ReadTargetOrigin(v8::Local<v8::Context> context,
                      const v8::FunctionCallbackInfo<v8::Value>& info,
                      const std::string& sender_origin,
                      std::string* target_origin,
                      std::vector<v8::Local<v8::ArrayBuffer>>* transfer_list,
                      std::vector<v8::Local<v8::Object>>* ports = nullptr) {
  v8::Isolate* isolate = context->GetIsolate();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Failed to execute 'postMessage': 1 argument required.")));
    return false;
  }
  // With no second argument, or with options that have no targetOrigin, the message is meant for
  // the sender's own origin.
  std::string target = "/";
  // V8 gives undefined for arguments that were not passed, so info[1] and info[2] can be read
  // without a length check.
  v8::Local<v8::Value> transfer = info[2];
  v8::Local<v8::Value> second = info[1];
  // A String object is taken as the origin's text and not as an options object.
  if (second->IsObject() && !second->IsStringObject()) {
    v8::Local<v8::Object> options = second.As<v8::Object>();
    v8::Local<v8::Value> origin;
    // These reads can run getters of the page, so either may throw. In this form `transfer` is
    // overwritten, which means a third argument is ignored.
    if (!options->Get(context, ToV8(isolate, "targetOrigin")).ToLocal(&origin) ||
        !options->Get(context, ToV8(isolate, "transfer")).ToLocal(&transfer)) {
      return false;
    }
    if (!origin->IsUndefined() && !ConvertToUtf8(context, origin, &target))
      return false;
  } else if (!second->IsUndefined() &&
             !ConvertToUtf8(context, second, &target)) {
    return false;
  }
  if (!transfer->IsNullOrUndefined()) {
    // Only a real array is accepted. Undefined or null means nothing to transfer, while other
    // iterables such as a Set give a TypeError.
    if (!transfer->IsArray()) {
      isolate->ThrowException(v8::Exception::TypeError(ToV8(
          isolate, "Failed to execute 'postMessage': the transfer list is "
                   "not an array.")));
      return false;
    }
    // Array buffers move: the message carries their bytes and the sender's
    // buffers are detached once it is cloned. Message ports move only to
    // windows of this renderer (`ports` given); SerializeWithPorts checks
    // them.
    v8::Local<v8::Array> list = transfer.As<v8::Array>();
    // The length is read again on each turn because list->Get can run a getter that changes the
    // array.
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item;
      if (!list->Get(context, i).ToLocal(&item))
        return false;
      const char* problem = nullptr;
      if (ports && IsMessagePortWrapper(item)) {
        ports->push_back(item.As<v8::Object>());
        continue;
      }
      if (!item->IsArrayBuffer()) {
        problem = IsMessagePortWrapper(item)
                      ? "Message ports cannot be sent to a window in "
                        "another process."
                      : "Only array buffers and message ports can be "
                        "transferred.";
      } else {
        v8::Local<v8::ArrayBuffer> buffer = item.As<v8::ArrayBuffer>();
        // A buffer that V8 marks as not detachable could not be moved later, so it is refused here
        // with the same message as a detached one.
        if (buffer->WasDetached() || !buffer->IsDetachable())
          problem = "An array buffer that was detached cannot be transferred.";
        // Compares by identity with the buffers accepted so far. For [b, b] the first entry is
        // kept and the second raises the error, so CloneMessage gets a buffer once at most.
        for (v8::Local<v8::ArrayBuffer> listed : *transfer_list) {
          if (listed->StrictEquals(buffer))
            problem = "An array buffer is listed twice in the transfer list.";
        }
        if (!problem)
          transfer_list->push_back(buffer);
      }
      // Nothing has been detached at this point. This function only collects, so an error on a
      // late entry leaves the earlier buffers as they were.
      if (problem) {
        ThrowDomException(isolate,
                          DomStatus(DomExceptionCode::kDataCloneError, problem));
        return false;
      }
    }
  }
  if (target == "*") {
    *target_origin = target;
    return true;
  }
  // Resolved to the sender's origin now, because the receiver sees only the resulting string and
  // could not tell whose "/" it was.
  if (target == "/") {
    *target_origin = sender_origin;
    return true;
  }
  // Any other target has to parse as a URL. It is then reduced to its serialised origin, so a path
  // or query in it plays no part in the comparison on arrival.
  CanonicalUrl url(target);
  if (!url.is_valid()) {
    // A malformed target is reported to the caller at once, whereas an origin that merely does not
    // match drops the message silently on arrival.
    ThrowDomException(
        isolate, DomStatus(DomExceptionCode::kSyntaxError,
                           "Invalid target origin '" + target +
                               "' in a call to 'postMessage'."));
    return false;
  }
  *target_origin = UrlOrigin::Create(url).Serialize();
  return true;
}

// Whether a message for `target_origin` may reach a document of `origin`.
bool TargetOriginMatches(const std::string& target_origin,
                         const std::string& origin) {
  // "null" matches nothing, not even another "null": unrelated opaque origins all serialise to
  // that word, so equal text proves nothing. A document with origin "null" can therefore be
  // reached only with "*".
  return target_origin == "*" ||
         (target_origin != "null" && target_origin == origin);
}


}  // namespace

// Connects the messages of the main process to their handlers. The handlers are bound to weak
// pointers, so the bindings do not keep the frame alive.
void RendererFrame::RegisterWindowControl() {
  namespace m = frame_control;
  control_.On<m::SetRemoteOpener>(BindRepeating(
      &RendererFrame::OnSetRemoteOpener, weak_factory_.GetWeakPtr()));
  control_.On<m::DeliverMessage>(BindRepeating(
      &RendererFrame::OnDeliverMessage, weak_factory_.GetWeakPtr()));
  control_.On<m::OpenedWindowClosed>(BindRepeating(
      &RendererFrame::OnOpenedWindowClosed, weak_factory_.GetWeakPtr()));
}

// Gives the context the token that decides which windows may script each other freely. Contexts
// with equal tokens pass SameOriginWindowAccess, the others get only the cross-origin members.
void RendererFrame::SetMainWorldSecurityToken(v8::Local<v8::Context> context) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Value> token;
  if (document_origin_ != "null") {
    // Internalised, so that equal origins yield the same string object. V8 compares tokens by
    // identity first and calls the access check callback only when they differ.
    token = v8::String::NewFromUtf8(isolate_,
                                    ("origin " + document_origin_).c_str(),
                                    v8::NewStringType::kInternalized)
                .ToLocalChecked();
  } else {
    // A symbol equals only itself, so two frames with origin "null" stay apart unless one was
    // given the other's symbol by SetOpenedByScript. It is made on first need and then reused for
    // this frame.
    if (opaque_security_token_.IsEmpty())
      opaque_security_token_.Reset(isolate_, v8::Symbol::New(isolate_));
    token = opaque_security_token_.Get(isolate_);
  }
  context->SetSecurityToken(token);
}

// OpenWindow calls this straight after the page is made and before it asks for the new window's
// main world, so that origin, token, name and opener are in place by then.
void RendererFrame::SetOpenedByScript(RendererFrame* opener,
                                      std::string name,
                                      const std::string& url) {
  opened_by_script_ = true;
  opener_ = opener ? opener->GetWeakPtr() : WeakPtr<RendererFrame>();
  // "_blank" is a keyword and not a name. It is stored as empty, so a later open() cannot find
  // this window by it.
  window_name_ = ToLowerASCII(name) == "_blank" ? std::string() : std::move(name);
  if (opener) {
    document_origin_ = opener->document_origin_;
    // With an opaque origin the document_origin_ text alone would not make the two windows match.
    // Sharing the opener's symbol is what lets them script each other.
    if (!opener->opaque_security_token_.IsEmpty()) {
      opaque_security_token_.Reset(isolate_,
                                   opener->opaque_security_token_.Get(isolate_));
    }
  }
  if (url != "about:blank")
    document_->set_url_for_embedder(url);
}

// Defines the members as own properties of this context's global. The functions are created in
// this context, and that is how WindowCallback finds its window again: the current context inside
// a native function is the one it was made in.
void RendererFrame::InstallWindowMembers(v8::Local<v8::Context> context) {
  v8::HandleScope scope(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> global = context->Global();
  auto function = [&](WindowMember member) {
    return v8::Function::New(context, &RendererFrame::WindowCallback,
                             v8::Integer::New(isolate_, int(member)))
        .ToLocalChecked();
  };
  struct Method {
    const char* name;
    WindowMember member;
  };
  constexpr Method kMethods[] = {
      {"open", WindowMember::kOpen},   {"close", WindowMember::kClose},
      {"focus", WindowMember::kFocus}, {"blur", WindowMember::kBlur},
      {"postMessage", WindowMember::kPostMessage},
  };
  for (const Method& method : kMethods) {
    global->Set(context, ToV8(isolate_, method.name), function(method.member))
        .Check();
  }
  // MessageEvent, an Event with the message's fields.
  InstallMessageEventInterface(context);
  // Only a getter is given, so an assignment to `closed` has no effect, or throws in strict mode.
  global->SetAccessorProperty(ToV8(isolate_, "closed"),
                              function(WindowMember::kClosed));
  // The setter does not simply store the value. It treats null apart from other values, as
  // kSetOpener in WindowCallback shows.
  global->SetAccessorProperty(ToV8(isolate_, "opener"),
                              function(WindowMember::kOpener),
                              function(WindowMember::kSetOpener));
  // name: the window's members of every world (dom_window_members.cc).
}

// static
void RendererFrame::WindowCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // The function's own context: the window whose member it is.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The frame is looked up on each call and not kept in the function, because script can hold on
  // to the function after its window or document has gone.
  DomScriptContext* script_context = DomScriptContext::From(context);
  RendererFrame* frame =
      script_context ? FromScriptContext(script_context) : nullptr;
  const auto member =
      static_cast<WindowMember>(info.Data()->Int32Value(context).FromMaybe(0));
  // No exception is thrown here. Members other than those answered below return undefined and do
  // nothing.
  if (!frame) {
    // The window went (its page closed, or its document was replaced).
    if (member == WindowMember::kClosed ||
        member == WindowMember::kRemoteClosed) {
      info.GetReturnValue().Set(true);
    } else if (member == WindowMember::kOpener ||
               member == WindowMember::kOpen) {
      info.GetReturnValue().SetNull();
    }
    return;
  }
  switch (member) {
    case WindowMember::kOpen:
      info.GetReturnValue().Set(frame->OpenWindow(context, info));
      return;
    case WindowMember::kClose:
      frame->CloseFromScript();
      return;
    case WindowMember::kClosed:
      // True as soon as CloseFromScript has run, without waiting for the main process to take the
      // window down.
      info.GetReturnValue().Set(frame->closing_);
      return;
    case WindowMember::kOpener:
      info.GetReturnValue().Set(frame->OpenerValue(context));
      return;
    case WindowMember::kSetOpener:
      if (info[0]->IsNull()) {
        // The window lets its opener go for good.
        frame->opener_ = WeakPtr<RendererFrame>();
        frame->has_remote_opener_ = false;
        frame->remote_opener_proxy_.Reset();
      } else {
        // Replaces the accessor with a plain data property: after `opener = 5` the page reads 5.
        // The frame's own record of its opener is untouched, so CrossOriginGetter still answers
        // from OpenerValue.
        context->Global()
            ->CreateDataProperty(context, ToV8(isolate, "opener"), info[0])
            .FromMaybe(false);
      }
      return;
    case WindowMember::kFocus:
    case WindowMember::kBlur:
      // One message serves both members. Its flag is true for focus and false for blur.
      frame->host_.Send<frame_host_channel::FocusWindow>(
          WindowFocusRecord{member == WindowMember::kFocus});
      return;
    case WindowMember::kPostMessage:
      frame->PostMessageFromScript(context, info);
      return;
    case WindowMember::kRemoteClosed:
      info.GetReturnValue().Set(!frame->has_remote_opener_);
      return;
    case WindowMember::kRemoteClose:
      // The opener was not opened by this window's script.
      frame->AddConsoleMessage(ConsoleMessageLevel::kWarning, kCloseRefused,
                               0, frame->GetDocumentUrl());
      return;
    case WindowMember::kRemoteFocus:
      return;  // the opener's window is not this page's to raise
    case WindowMember::kCrossOriginLocationAssign:
      frame->NavigateFromOtherWindow(context, info[0]);
      return;
    case WindowMember::kRemotePostMessage: {
      std::string target_origin;
      std::vector<v8::Local<v8::ArrayBuffer>> transfer;
      std::vector<uint8_t> bytes;
      if (!ReadTargetOrigin(context, info, frame->document_origin_,
                            &target_origin, &transfer) ||
          !CloneMessage(isolate->GetIncumbentContext(), info[0], transfer,
                        &bytes)) {
        return;
      }
      // Tested after reading and cloning, because the page's getters can run in those steps and
      // set `opener` to null. When the opener is gone, bad arguments have still thrown and listed
      // buffers are still detached.
      if (frame->has_remote_opener_) {
        frame->host_.Send<frame_host_channel::PostMessageToOpener>(
            RoutedMessageRecord{std::move(bytes), target_origin});
      }
      return;
    }
    // A new object is built on each read, so two reads of `location` do not compare equal.
    case WindowMember::kRemoteLocation: {
      // Only navigating it is allowed: a stand-in with assign and replace.
      v8::Local<v8::Object> location = v8::Object::New(isolate);
      for (const char* name : {"assign", "replace"}) {
        location
            ->Set(context, ToV8(isolate, name),
                  v8::Function::New(
                      context, &RendererFrame::WindowCallback,
                      v8::Integer::New(
                          isolate, int(WindowMember::kRemoteLocationAssign)))
                      .ToLocalChecked())
            .Check();
      }
      // The getter is left empty, so script can set `href` but reads undefined from it and learns
      // nothing of the opener's address.
      location->SetAccessorProperty(
          ToV8(isolate, "href"), v8::Local<v8::Function>(),
          v8::Function::New(
              context, &RendererFrame::WindowCallback,
              v8::Integer::New(isolate, int(WindowMember::kRemoteSetLocation)))
              .ToLocalChecked());
      info.GetReturnValue().Set(location);
      return;
    }
    case WindowMember::kRemoteSetLocation:
    case WindowMember::kRemoteLocationAssign: {
      std::string target;
      if (!ConvertToUtf8(context, info[0], &target))
        return;
      // Relative addresses resolve against this window's document, because the opener's URL is not
      // known here.
      CanonicalUrl url = CanonicalUrl(frame->GetDocumentUrl()).Resolve(target);
      if (!url.is_valid()) {
        ThrowDomException(isolate,
                          DomStatus(DomExceptionCode::kSyntaxError,
                                    "'" + target + "' is not a valid URL"));
        return;
      }
      // Ignored without an exception or a console message, unlike the file: case below, which is
      // logged.
      if (url.SchemeIs("javascript"))
        return;
      if (url.SchemeIs("file") &&
          !CanonicalUrl(frame->GetDocumentUrl()).SchemeIs("file")) {
        frame->AddConsoleMessage(
            ConsoleMessageLevel::kError,
            "Not allowed to load local resource: " + url.spec(), 0,
            frame->GetDocumentUrl());
        return;
      }
      if (frame->has_remote_opener_) {
        frame->host_.Send<frame_host_channel::NavigateOpener>(
            OpenerNavigationRecord{url.spec()});
      }
      return;
    }
  }
}

// Returns the window's global, or null when nothing was opened, the opener is suppressed or an
// exception is pending. It checks the URL first, then looks for an existing window by keyword or
// name, and only then asks the main process for a new one.
v8::Local<v8::Value> RendererFrame::OpenWindow(
    v8::Local<v8::Context> context,
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> null = v8::Null(isolate_);
  std::string target;
  std::string name;
  std::string features;
  // Arguments are converted from left to right, and the first conversion that throws stops the
  // rest. An undefined argument leaves its string empty, while null is converted like any other
  // value.
  if ((!info[0]->IsUndefined() && !ConvertToUtf8(context, info[0], &target)) ||
      (!info[1]->IsUndefined() && !ConvertToUtf8(context, info[1], &name)) ||
      (!info[2]->IsUndefined() &&
       !ConvertToUtf8(context, info[2], &features))) {
    return null;  // a conversion threw
  }
  // Relative URLs resolve against the document, or for a window's initial
  // empty document against its creator's.
  std::string base_url = GetDocumentUrl();
  // The initial empty document has no useful address of its own for resolving a relative URL, so
  // the creator's is used as long as that frame still exists.
  if (initial_empty_ && opener_)
    base_url = opener_->GetDocumentUrl();
  CanonicalUrl url("about:blank");
  // An empty target keeps about:blank for a new window. For an existing one it means no navigation
  // at all, so open("", "x") just returns window "x" if there is one.
  if (!target.empty()) {
    url = CanonicalUrl(base_url).Resolve(target);
    if (!url.is_valid()) {
      ThrowDomException(
          isolate_, DomStatus(DomExceptionCode::kSyntaxError,
                              "'" + target + "' is not a valid URL"));
      return null;
    }
  }
  if (url.SchemeIs("javascript"))
    return null;  // not run: there are no javascript: URLs here
  if (url.SchemeIs("file") && !CanonicalUrl(base_url).SchemeIs("file")) {
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "Not allowed to load local resource: " + url.spec(), 0,
                      GetDocumentUrl());
    return null;
  }
  const bool suppressed = FeaturesSuppressOpener(features);
  // Also true when script names about:blank itself. The initial empty document then stays, and no
  // first navigation is sent.
  const bool blank_url = url.spec() == "about:blank";
  // An object URL's document lives in this renderer: only a window this
  // document may show it in gets it, with its first navigation.
  std::optional<std::string> object_url_document;
  // The object URL is read here, before any window is looked up or made, so a refused one leaves
  // no empty window behind. The content is kept until the first navigation.
  if (url.SchemeIs("blob") &&
      !ReadObjectUrlForNavigation(url, &object_url_document)) {
    return null;
  }

  // This window, or one of this renderer's windows by name: navigated in
  // place.
  RendererFrame* named = nullptr;
  // Keywords are compared without regard to ASCII case, so "_SELF" works. Window names below are
  // compared exactly, so "Chat" and "chat" are two windows.
  const std::string keyword = ToLowerASCII(name);
  if (keyword == "_self" || keyword == "_top" || keyword == "_parent") {
    named = FindFrameForTarget(name);
  } else if (!name.empty() && keyword != "_blank") {
    // Takes the first match in the thread's list of frames. A window that is closing is skipped,
    // so its name can be used for a new one at once.
    for (RendererFrame* frame : RenderThread::Get()->Frames()) {
      if (frame->window_name_ == name && !frame->closing_) {
        named = frame;
        break;
      }
    }
  }
  if (named) {
    // Held weakly across the navigation, so the frame is used afterwards only if it still exists.
    WeakPtr<RendererFrame> keep = named->GetWeakPtr();
    if (!target.empty())
      named->NavigateFromPage(url, /*replace=*/false);
    // With "noopener" an existing window is still navigated, but the caller gets no handle to it.
    if (!keep || suppressed)
      return null;
    return keep->ScriptContextForWorld(0)->Global();
  }

  if (url.SchemeIs("blob") && suppressed) {
    // Such a window has a renderer of its own, where the document is not.
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "Not allowed to open the object URL " + url.spec() +
                          " in a window without an opener.",
                      0, GetDocumentUrl());
    return null;
  }
  CreateNewWindowRecord record;
  record.opener_routing_id = routing_id_;
  // An empty string tells the main process that there is no address to load.
  record.url = blank_url ? std::string() : url.spec();
  record.frame_name = name;
  record.raw_features = features;
  // A trusted click or key press in the last few seconds.
  record.user_gesture = HasTransientUserActivation();
  record.opener_suppressed = suppressed;
  // CallSync waits for the reply, and the frame is looked at again afterwards in case it went in
  // the meantime. `self` is tested first below, so no member of a destroyed frame is touched.
  WeakPtr<RendererFrame> self = GetWeakPtr();
  ipc::CallResult<CreateNewWindowReply> result =
      host_.CallSync<frame_host_channel::CreateNewWindow>(std::move(record));
  // A suppressed opener ends here even when the window was created: script gets null, and no page
  // for it is set up by this code.
  if (!self || !result.ok() ||
      result.reply.result != CreateNewWindowResult::kCreated || suppressed) {
    return null;
  }
  // The reply carries the ids the main process chose and the two channel ends for the new frame.
  // The channel ends are moved, so the reply no longer holds them.
  CreatePageRecord page;
  page.page_routing_id = result.reply.page_routing_id;
  page.main_frame_routing_id = result.reply.main_frame_routing_id;
  page.frame_tree_node_id = result.reply.frame_tree_node_id;
  page.frame_token_high = result.reply.frame_token_high;
  page.frame_token_low = result.reply.frame_token_low;
  page.frame = std::move(result.reply.frame);
  page.frame_host = std::move(result.reply.frame_host);
  RendererFrame* made = RenderThread::Get()->CreatePageForWindow(std::move(page));
  if (!made)
    return null;
  // Must come before ScriptContextForWorld(0) below. The new window's main world should find the
  // opener's origin already set, or the opener could not script it at once.
  made->SetOpenedByScript(this, name, url.spec());
  if (!blank_url) {
    // Sent over the new window's own host, so the navigation belongs to that window and not to the
    // opener. For an object URL, srcdoc carries the document read earlier; otherwise it is empty.
    BeginNavigationRecord first{url.spec()};
    first.srcdoc = std::move(object_url_document);
    made->host_.Send<frame_host_channel::BeginNavigation>(std::move(first));
  }
  // The opener holds the new window from here: its main world is made now.
  return made->ScriptContextForWorld(0)->Global();
}

// Serves both the window's own close() and one called across origins, so the rule about who may
// close applies to both.
void RendererFrame::CloseFromScript() {
  // A second close() is ignored, so the main process is asked just once.
  if (closing_)
    return;
  if (!opened_by_script_) {
    AddConsoleMessage(ConsoleMessageLevel::kWarning, kCloseRefused, 0,
                      GetDocumentUrl());
    return;
  }
  // Set before the request goes out: from here `closed` reads true, the search by name skips this
  // window and OpenerValue in its openees gives null.
  closing_ = true;
  host_.Send<frame_host_channel::CloseWindow>(WindowCloseRecord());
}

v8::Local<v8::Value> RendererFrame::OpenerValue(v8::Local<v8::Context> context) {
  // An opener in this renderer wins over a remote one. If it is closing the answer is null
  // straight away, and the remote opener is tried only when opener_ no longer points to a frame.
  if (RendererFrame* opener = opener_.get()) {
    if (!opener->closing_)
      return opener->ScriptContextForWorld(0)->Global();
    return v8::Null(isolate_);
  }
  if (has_remote_opener_)
    return RemoteOpenerProxy(context);
  return v8::Null(isolate_);
}

v8::Local<v8::Object> RendererFrame::RemoteOpenerProxy(
    v8::Local<v8::Context> context) {
  // One object is kept per frame, so `opener === opener` holds and the source of a message from
  // the opener is that same object.
  if (!remote_opener_proxy_.IsEmpty())
    return remote_opener_proxy_.Get(isolate_);
  v8::Local<v8::Object> proxy = v8::Object::New(isolate_);
  auto function = [&](WindowMember member) {
    return v8::Function::New(context, &RendererFrame::WindowCallback,
                             v8::Integer::New(isolate_, int(member)))
        .ToLocalChecked();
  };
  proxy->SetAccessorProperty(ToV8(isolate_, "closed"),
                             function(WindowMember::kRemoteClosed));
  proxy->SetAccessorProperty(ToV8(isolate_, "location"),
                             function(WindowMember::kRemoteLocation),
                             function(WindowMember::kRemoteSetLocation));
  struct Method {
    const char* name;
    WindowMember member;
  };
  constexpr Method kMethods[] = {
      {"close", WindowMember::kRemoteClose},
      {"focus", WindowMember::kRemoteFocus},
      {"blur", WindowMember::kRemoteFocus},
      {"postMessage", WindowMember::kRemotePostMessage},
  };
  for (const Method& method : kMethods) {
    // Check() ends the process if the property cannot be set, which is not expected on an object
    // that was just created.
    proxy->Set(context, ToV8(isolate_, method.name), function(method.member))
        .Check();
  }
  remote_opener_proxy_.Reset(isolate_, proxy);
  return proxy;
}

void RendererFrame::PostMessageFromScript(
    v8::Local<v8::Context> context,
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The sender is the script that called, not the window called on.
  v8::Local<v8::Context> incumbent = isolate_->GetIncumbentContext();
  // `this` is the receiving window and `sender` is the frame of the calling script. A caller whose
  // context has no frame sends with origin "null" and without a source.
  DomScriptContext* sender_context = DomScriptContext::From(incumbent);
  RendererFrame* sender =
      sender_context ? FromScriptContext(sender_context) : nullptr;
  const std::string sender_origin =
      sender ? sender->document_origin_ : std::string("null");
  std::string target_origin;
  std::vector<v8::Local<v8::ArrayBuffer>> transfer;
  std::vector<v8::Local<v8::Object>> ports;
  std::vector<uint8_t> bytes;
  std::vector<ipc::ScopedEndpoint> endpoints;
  // Nothing is cloned or detached until the target origin and the whole transfer list have been
  // accepted.
  if (!ReadTargetOrigin(context, info, sender_origin, &target_origin,
                        &transfer, &ports)) {
    return;
  }
  // With ports the serialiser also produces their endpoints, which must travel beside the bytes.
  // The simpler clone is used when there are none.
  if (ports.empty() ? !CloneMessage(incumbent, info[0], transfer, &bytes)
                    : !SerializeWithPorts(incumbent, info[0], transfer, ports,
                                          &bytes, &endpoints)) {
    return;
  }
  // Weak, because the sending window may be gone by the time the task runs. The message is then
  // still delivered, with a null source.
  WeakPtr<RendererFrame> source =
      sender ? sender->GetWeakPtr() : WeakPtr<RendererFrame>();
  // Delivery waits for a task, so the receiver's handlers do not run inside the sender's
  // postMessage call. If the receiving frame has gone by then, the message is dropped. The -1 says
  // that the source is not in another renderer.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<RendererFrame> target, std::vector<uint8_t> bytes,
             std::string source_origin, std::string target_origin,
             WeakPtr<RendererFrame> source,
             std::vector<ipc::ScopedEndpoint> endpoints) {
            if (target) {
              target->DispatchMessageEvent(bytes, source_origin,
                                           target_origin, source, -1,
                                           std::move(endpoints));
            }
          },
          GetWeakPtr(), std::move(bytes), sender_origin, target_origin,
          source, std::move(endpoints)));
}

// opened_by_script_ can only be turned on here, so a later record cannot take away the window's
// right to close itself. has_remote_opener_ follows the record each time, and an empty name keeps
// the present one.
void RendererFrame::OnSetRemoteOpener(RemoteOpenerRecord record) {
  opened_by_script_ = opened_by_script_ || record.opened_by_script;
  has_remote_opener_ = record.has_opener;
  if (!record.window_name.empty())
    window_name_ = std::move(record.window_name);
}

void RendererFrame::OnDeliverMessage(DeliveredMessageRecord record) {
  // Packs the sender into one number: 0 is the opener, a positive number is the id of a window
  // this one opened, and -1 is unknown. For this to work window ids must be greater than 0.
  int32_t remote_source = -1;
  if (record.source_is_opener)
    remote_source = 0;
  else if (record.source_window_id > 0)
    remote_source = record.source_window_id;
  DispatchMessageEvent(record.data, record.source_origin, record.target_origin,
                       WeakPtr<RendererFrame>(), remote_source);
}

// The ids collected here are what makes OpenedWindowCallback report `closed` and stop sending to
// that window.
void RendererFrame::OnOpenedWindowClosed(OpenedWindowRecord record) {
  closed_opened_windows_.insert(record.window_id);
}

v8::Local<v8::Object> RendererFrame::OpenedWindowProxy(
    v8::Local<v8::Context> context,
    int32_t window_id) {
  auto it = opened_window_proxies_.find(window_id);
  if (it != opened_window_proxies_.end())
    return it->second.Get(isolate_);
  v8::Local<v8::Object> proxy = v8::Object::New(isolate_);
  auto function = [&](WindowMember member) {
    // The data is an array of member and window id, not the bare integer WindowCallback expects.
    // Functions built here therefore work only with OpenedWindowCallback.
    v8::Local<v8::Array> data = v8::Array::New(isolate_, 2);
    data->Set(context, 0, v8::Integer::New(isolate_, int(member))).Check();
    data->Set(context, 1, v8::Integer::New(isolate_, window_id)).Check();
    return v8::Function::New(context, &RendererFrame::OpenedWindowCallback,
                             data)
        .ToLocalChecked();
  };
  proxy->SetAccessorProperty(ToV8(isolate_, "closed"),
                             function(WindowMember::kRemoteClosed));
  proxy->SetAccessorProperty(ToV8(isolate_, "location"),
                             function(WindowMember::kRemoteLocation),
                             function(WindowMember::kRemoteSetLocation));
  struct Method {
    const char* name;
    WindowMember member;
  };
  constexpr Method kMethods[] = {
      {"close", WindowMember::kRemoteClose},
      {"focus", WindowMember::kRemoteFocus},
      {"blur", WindowMember::kRemoteFocus},
      {"postMessage", WindowMember::kRemotePostMessage},
  };
  for (const Method& method : kMethods) {
    proxy->Set(context, ToV8(isolate_, method.name), function(method.member))
        .Check();
  }
  opened_window_proxies_[window_id].Reset(isolate_, proxy);
  return proxy;
}

// static
void RendererFrame::OpenedWindowCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  RendererFrame* frame =
      script_context ? FromScriptContext(script_context) : nullptr;
  // Reads back the pair stored by OpenedWindowProxy: index 0 is the member and index 1 the window
  // id.
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  v8::Local<v8::Value> member_value;
  v8::Local<v8::Value> id_value;
  if (!data->Get(context, 0).ToLocal(&member_value) ||
      !data->Get(context, 1).ToLocal(&id_value)) {
    return;
  }
  const auto member = static_cast<WindowMember>(
      member_value->Int32Value(context).FromMaybe(0));
  const int32_t window_id = id_value->Int32Value(context).FromMaybe(0);
  // Without a frame there is no channel to the window any more, so that counts as closed too.
  // Testing `!closed` below therefore also ensures that `frame` can be used.
  const bool closed =
      !frame || frame->closed_opened_windows_.count(window_id) > 0;
  switch (member) {
    case WindowMember::kRemoteClosed:
      info.GetReturnValue().Set(closed);
      return;
    case WindowMember::kRemoteClose:
      if (!closed) {
        frame->host_.Send<frame_host_channel::CloseOpenedWindow>(
            OpenedWindowRecord{window_id});
      }
      return;
    case WindowMember::kRemotePostMessage: {
      if (!frame)
        return;
      std::string target_origin;
      std::vector<v8::Local<v8::ArrayBuffer>> transfer;
      RoutedMessageRecord message;
      // The arguments are read and cloned even for a closed window, so mistakes still throw and
      // transferred buffers are still detached. Only the sending depends on `closed`.
      if (!ReadTargetOrigin(context, info, frame->document_origin_,
                            &target_origin, &transfer) ||
          !CloneMessage(isolate->GetIncumbentContext(), info[0], transfer,
                        &message.data)) {
        return;
      }
      message.target_origin = target_origin;
      if (!closed) {
        frame->host_.Send<frame_host_channel::PostMessageToOpenedWindow>(
            OpenedWindowMessageRecord{window_id, std::move(message)});
      }
      return;
    }
    case WindowMember::kRemoteLocation: {
      // Only navigating it is allowed: a stand-in with assign and replace.
      v8::Local<v8::Object> location = v8::Object::New(isolate);
      // assign, replace and the href setter do the same thing here, so they share one function and
      // one data array.
      v8::Local<v8::Array> assign_data = v8::Array::New(isolate, 2);
      assign_data
          ->Set(context, 0,
                v8::Integer::New(isolate,
                                 int(WindowMember::kRemoteLocationAssign)))
          .Check();
      assign_data->Set(context, 1, v8::Integer::New(isolate, window_id))
          .Check();
      v8::Local<v8::Function> assign =
          v8::Function::New(context, &RendererFrame::OpenedWindowCallback,
                            assign_data)
              .ToLocalChecked();
      location->Set(context, ToV8(isolate, "assign"), assign).Check();
      location->Set(context, ToV8(isolate, "replace"), assign).Check();
      location->SetAccessorProperty(ToV8(isolate, "href"),
                                    v8::Local<v8::Function>(), assign);
      info.GetReturnValue().Set(location);
      return;
    }
    case WindowMember::kRemoteSetLocation:
    case WindowMember::kRemoteLocationAssign: {
      if (!frame)
        return;
      std::string target;
      if (!ConvertToUtf8(context, info[0], &target))
        return;
      CanonicalUrl base(frame->GetDocumentUrl());
      CanonicalUrl url = base.Resolve(target);
      if (!url.is_valid()) {
        ThrowDomException(isolate,
                          DomStatus(DomExceptionCode::kSyntaxError,
                                    "'" + target + "' is not a valid URL"));
        return;
      }
      // Both cases are dropped silently. A file: address is allowed only when this window's own
      // document is a file.
      if (url.SchemeIs("javascript") ||
          (url.SchemeIs("file") && !base.SchemeIs("file"))) {
        return;
      }
      if (!closed) {
        frame->host_.Send<frame_host_channel::NavigateOpenedWindow>(
            OpenedWindowNavigationRecord{window_id, url.spec()});
      }
      return;
    }
    default:
      return;  // focus and blur: not this page's to do
  }
}

void RendererFrame::DispatchMessageEvent(const std::vector<uint8_t>& data,
                                         const std::string& source_origin,
                                         const std::string& target_origin,
                                         WeakPtr<RendererFrame> source,
                                         int32_t remote_source,
                                         std::vector<ipc::ScopedEndpoint> ports) {
  // Checked against the document the window shows now, which may not be
  // the one the sender meant.
  if (!TargetOriginMatches(target_origin, document_origin_))
    return;
  // Reached only when the target origin matched. A mismatch has already returned, without an event
  // or an error for either side.
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = ScriptContextForWorld(0);
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  bool readable = false;
  std::vector<v8::Local<v8::Object>> port_wrappers;
  {
    // Bytes that cannot be read must not leave an exception pending. It is caught here, and the
    // page gets a "messageerror" event with null data.
    v8::TryCatch try_catch(isolate_);
    if (!ports.empty()) {
      readable = DeserializeWithPorts(context, data, std::move(ports),
                                      &port_wrappers)
                     .ToLocal(&value);
    } else {
      v8::ValueDeserializer deserializer(isolate_, data.data(), data.size());
      bool header = false;
      // ReadHeader must both succeed and report a valid header before the value is read. If either
      // step fails, `readable` stays false.
      readable = deserializer.ReadHeader(context).To(&header) && header &&
                 deserializer.ReadValue(context).ToLocal(&value);
    }
  }
  scoped_refptr<DomEvent> event =
      DomEvent::Create(readable ? "message" : "messageerror",
                       DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  v8::Local<v8::Value> source_window = v8::Null(isolate_);
  if (source && !source->closing_)
    source_window = source->ScriptContextForWorld(0)->Global();
  else if (remote_source == 0 && has_remote_opener_)
    source_window = RemoteOpenerProxy(context);
  else if (remote_source > 0)
    source_window = OpenedWindowProxy(context, remote_source);
  std::vector<v8::Local<v8::Value>> port_values(port_wrappers.begin(),
                                                port_wrappers.end());
  v8::Local<v8::Object> wrapper;
  // The `engine::` prefix is needed: inside this class the plain name means the member function
  // below, which takes fewer arguments.
  if (!engine::NewMessageEventWrapper(
           context, event.get(),
           readable ? value : v8::Local<v8::Value>(v8::Null(isolate_)),
           ToV8(isolate_, source_origin), source_window,
           v8::Array::New(isolate_, port_values.data(), port_values.size()))
           .ToLocal(&wrapper)) {
    return;
  }
  bool not_prevented = true;
  // A strong reference keeps the document alive during dispatch, since a handler may cause the
  // frame to show another one.
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), nullptr, event.get(), &not_prevented);
  // Promise reactions queued by the handlers run now, before the title and errors are looked at,
  // so changes they make are seen as well.
  isolate_->PerformMicrotaskCheckpoint();
  CheckTitleAndErrors();
}

v8::MaybeLocal<v8::Object> RendererFrame::NewMessageEventWrapper(
    v8::Local<v8::Context> context,
    DomEvent* event,
    v8::Local<v8::Value> data,
    v8::Local<v8::Array> ports) {
  // Fills in an empty origin and a null source for messages that do not come from a window.
  return engine::NewMessageEventWrapper(context, event, data,
                                        v8::String::Empty(isolate_),
                                        v8::Null(isolate_), ports);
}

namespace {

// Whether script of `accessing` may reach every member of the window
// `accessed` (same security token: same origin).
bool SameOriginWindowAccess(v8::Local<v8::Context> accessing,
                            v8::Local<v8::Object> accessed,
                            v8::Local<v8::Value> data) {
  // An object without a creation context belongs to no living window, so access is denied.
  v8::Local<v8::Context> target;
  if (!accessed->GetCreationContext().ToLocal(&target))
    return false;
  // Strings are equal by content and symbols by identity, which matches the two kinds of token
  // made by SetMainWorldSecurityToken.
  return target->GetSecurityToken()->StrictEquals(
      accessing->GetSecurityToken());
}

void ThrowCrossOriginError(v8::Isolate* isolate, const std::string& name) {
  ThrowDomException(
      isolate,
      DomStatus(DomExceptionCode::kSecurityError,
                "Blocked access to '" + name + "' of a cross-origin window."));
}


void CrossOriginIndexedSetter(uint32_t index,
                              v8::Local<v8::Value> value,
                              const v8::PropertyCallbackInfo<v8::Value>& info) {
  ThrowCrossOriginError(info.GetIsolate(), std::to_string(index));
}

}  // namespace

// static
void RendererFrame::InstallCrossOriginAccess(
    v8::Isolate* isolate,
    v8::Local<v8::ObjectTemplate> global) {
  // When the callback denies access, V8 sends the property to these handlers in place of the real
  // object. Named access is limited to the list in CrossOriginGetter and to setting `location`.
  // Reads by index go to ChildWindowGetter, while writes by index throw.
  global->SetAccessCheckCallbackAndHandler(
      &SameOriginWindowAccess,
      v8::NamedPropertyHandlerConfiguration(&RendererFrame::CrossOriginGetter,
                                            &RendererFrame::CrossOriginSetter),
      v8::IndexedPropertyHandlerConfiguration(&ChildWindowGetter,
                                              &CrossOriginIndexedSetter));
}

// static
RendererFrame* RendererFrame::FrameOfWindow(v8::Local<v8::Object> window) {
  // Null means that the window no longer has a frame behind it. Callers treat this as a closed
  // window and do not throw.
  v8::Local<v8::Context> context;
  if (!window->GetCreationContext().ToLocal(&context))
    return nullptr;
  DomScriptContext* script_context = DomScriptContext::From(context);
  return script_context ? FromScriptContext(script_context) : nullptr;
}

// static
void RendererFrame::CrossOriginGetter(
    v8::Local<v8::Name> property,
    const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> accessing = isolate->GetCurrentContext();
  v8::Local<v8::Object> window = info.Holder();
  if (!property->IsString()) {
    // The well-known symbols script probes objects with read as absent.
    info.GetReturnValue().SetUndefined();
    return;
  }
  std::string name;
  if (!ConvertToUtf8(accessing, property, &name))
    return;
  RendererFrame* frame = FrameOfWindow(window);
  // The functions are made in the caller's context and not in the window's. A function of the
  // other origin would lead script through its constructor into that window's own globals. Index 1
  // of the data keeps the window for CrossOriginCall.
  auto function = [&](WindowMember member) {
    v8::Local<v8::Array> data = v8::Array::New(isolate, 2);
    data->Set(accessing, 0, v8::Integer::New(isolate, int(member))).Check();
    data->Set(accessing, 1, window).Check();
    return v8::Function::New(accessing, &RendererFrame::CrossOriginCall, data)
        .ToLocalChecked();
  };
  if (name == "postMessage") {
    info.GetReturnValue().Set(function(WindowMember::kPostMessage));
  } else if (name == "close") {
    info.GetReturnValue().Set(function(WindowMember::kClose));
  } else if (name == "focus") {
    info.GetReturnValue().Set(function(WindowMember::kFocus));
  } else if (name == "blur") {
    info.GetReturnValue().Set(function(WindowMember::kBlur));
  } else if (name == "closed") {
    // A window whose frame has gone reads as closed, as it does in WindowCallback.
    info.GetReturnValue().Set(!frame || frame->closing_);
  } else if (name == "opener") {
    // Made in the window's own main world, where it is kept.
    info.GetReturnValue().Set(
        frame ? frame->OpenerValue(frame->ScriptContextForWorld(0))
              : v8::Local<v8::Value>(v8::Null(isolate)));
  } else if (name == "window" || name == "self" || name == "frames") {
    info.GetReturnValue().Set(window);
  } else if (name == "top") {
    // Without a frame, or for `parent` without a parent frame, the window answers with itself, as
    // a top-level window does.
    info.GetReturnValue().Set(frame ? frame->WindowOf(frame->top_frame())
                                    : v8::Local<v8::Value>(window));
  } else if (name == "parent") {
    info.GetReturnValue().Set(frame && frame->parent_frame()
                                  ? frame->WindowOf(frame->parent_frame())
                                  : v8::Local<v8::Value>(window));
  } else if (name == "length") {
    info.GetReturnValue().Set(
        frame ? static_cast<uint32_t>(frame->child_frames().size()) : 0u);
  } else if (name == "location") {
    // Only navigating it is allowed.
    v8::Local<v8::Object> location = v8::Object::New(isolate);
    // The location object is also made in the caller's context. It offers only ways to navigate,
    // and reading `href` gives undefined.
    v8::Local<v8::Function> assign =
        function(WindowMember::kCrossOriginLocationAssign);
    location->Set(accessing, ToV8(isolate, "assign"), assign).Check();
    location->Set(accessing, ToV8(isolate, "replace"), assign).Check();
    location->SetAccessorProperty(ToV8(isolate, "href"),
                                  v8::Local<v8::Function>(), assign);
    info.GetReturnValue().Set(location);
  } else if (name == "then") {
    // Promise resolution looks up `then` on any object. Throwing here would reject a promise
    // resolved with a cross-origin window, so the member reads as absent.
    info.GetReturnValue().SetUndefined();
  } else {
    // Everything not listed above, such as `document`, ends in a SecurityError that names the
    // member.
    ThrowCrossOriginError(isolate, name);
  }
}

// static
void RendererFrame::CrossOriginSetter(
    v8::Local<v8::Name> property,
    v8::Local<v8::Value> value,
    const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> accessing = isolate->GetCurrentContext();
  std::string name;
  // For a symbol the name stays empty, so it fails the comparison with "location" below and the
  // write is refused.
  if (property->IsString() && !ConvertToUtf8(accessing, property, &name))
    return;
  if (name != "location") {
    ThrowCrossOriginError(isolate, name);
    return;
  }
  // `w.location = url` navigates the window. If its frame has gone, nothing happens and nothing is
  // thrown.
  if (RendererFrame* frame = FrameOfWindow(info.Holder()))
    frame->NavigateFromOtherWindow(accessing, value);
  // Setting a return value tells V8 that the write was handled here.
  info.GetReturnValue().Set(value);
}

// static
void RendererFrame::CrossOriginCall(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> accessing = isolate->GetCurrentContext();
  v8::Local<v8::Value> member_value;
  v8::Local<v8::Value> window;
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  if (!data->Get(accessing, 0).ToLocal(&member_value) ||
      !data->Get(accessing, 1).ToLocal(&window) || !window->IsObject()) {
    return;
  }
  // Looked up at the time of the call, because script may have kept the function since long before
  // the window went.
  RendererFrame* frame = FrameOfWindow(window.As<v8::Object>());
  if (!frame)
    return;  // the window went: nothing to reach
  switch (static_cast<WindowMember>(
      member_value->Int32Value(accessing).FromMaybe(0))) {
    case WindowMember::kPostMessage:
      // Called on the receiving frame. PostMessageFromScript finds the sender itself from the
      // incumbent context, so the message carries the caller's origin.
      frame->PostMessageFromScript(accessing, info);
      return;
    case WindowMember::kClose:
      // Crossing origins gives no extra right: a window that script did not open only logs the
      // warning.
      frame->CloseFromScript();
      return;
    case WindowMember::kFocus:
    case WindowMember::kBlur:
      frame->host_.Send<frame_host_channel::FocusWindow>(WindowFocusRecord{
          static_cast<WindowMember>(
              member_value->Int32Value(accessing).FromMaybe(0)) ==
          WindowMember::kFocus});
      return;
    case WindowMember::kCrossOriginLocationAssign:
      frame->NavigateFromOtherWindow(accessing, info[0]);
      return;
    default:
      return;
  }
}

void RendererFrame::NavigateFromOtherWindow(v8::Local<v8::Context> accessing,
                                            v8::Local<v8::Value> target) {
  // Converted first, since this can run the caller's toString and throw. In that case the window
  // stays where it is.
  std::string text;
  if (!ConvertToUtf8(accessing, target, &text))
    return;
  // `this` is the window to be navigated, while `caller` is the frame whose script asked for it.
  // The checks below are made from the caller's side.
  DomScriptContext* script_context = DomScriptContext::From(accessing);
  RendererFrame* caller =
      script_context ? FromScriptContext(script_context) : nullptr;
  // Relative to the document of the script that navigates.
  CanonicalUrl base(caller ? caller->GetDocumentUrl() : GetDocumentUrl());
  CanonicalUrl url = base.Resolve(text);
  if (!url.is_valid()) {
    // Thrown in the isolate of the calling script, so the page that passed the bad address gets
    // the error and not the target window.
    ThrowDomException(accessing->GetIsolate(),
                      DomStatus(DomExceptionCode::kSyntaxError,
                                "'" + text + "' is not a valid URL"));
    return;
  }
  if (url.SchemeIs("file") && !base.SchemeIs("file"))
    return;  // a page that is no file opens none, in any window
  // An object URL goes only where the navigating document could show it.
  if (url.SchemeIs("blob") && caller && caller != this &&
      !caller->ReadObjectUrlForNavigation(url, nullptr)) {
    return;
  }
  NavigateFromPage(url, /*replace=*/false);
}

}  // namespace engine
