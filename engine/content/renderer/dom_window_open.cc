// The main world's window members for top-level windows: open, opener,
// closed, close, name, focus, blur and postMessage, and the stand-in of an
// opener that lives in another renderer (closed, close, postMessage and
// location, through the main process).
//
// A window open() makes in this renderer starts with its initial empty
// document, which has its opener's origin (so the opener scripts it at once)
// and asks the main process for its first URL itself. Messages between
// windows of this renderer are structured clones delivered from a task;
// their target origin is checked when they arrive.
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_event.h"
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
  kName,
  kSetName,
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
};

constexpr char kCloseRefused[] =
    "Scripts may close only the windows that were opened by them.";

v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// False when converting threw (the exception stays pending).
bool ToUtf8(v8::Local<v8::Context> context,
            v8::Local<v8::Value> value,
            std::string* out) {
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text))
    return false;
  v8::String::Utf8Value utf8(context->GetIsolate(), text);
  *out = *utf8 ? std::string(*utf8, size_t(utf8.length())) : std::string();
  return true;
}

// Whether the features string asks for no opener: a "noopener" or
// "noreferrer" token, alone or with a value other than no, false or 0.
bool FeaturesSuppressOpener(const std::string& features) {
  size_t at = 0;
  while (at < features.size()) {
    size_t end = features.find(',', at);
    if (end == std::string::npos)
      end = features.size();
    std::string token = features.substr(at, end - at);
    at = end + 1;
    std::string name;
    std::string value;
    const size_t equals = token.find('=');
    name = token.substr(0, equals);
    if (equals != std::string::npos)
      value = token.substr(equals + 1);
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
    if (value != "no" && value != "false" && value != "0")
      return true;
  }
  return false;
}

// The structured clone of `value` in `context`; false with a DataCloneError
// thrown.
bool CloneMessage(v8::Local<v8::Context> context,
                  v8::Local<v8::Value> value,
                  std::vector<uint8_t>* bytes) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Context::Scope scope(context);
  v8::ValueSerializer serializer(isolate);
  serializer.WriteHeader();
  bool written = false;
  std::string failure = "The value could not be cloned.";
  {
    v8::TryCatch try_catch(isolate);
    if (serializer.WriteValue(context, value).To(&written) && written) {
      // cloned
    } else if (try_catch.HasCaught() && !try_catch.HasTerminated()) {
      v8::Local<v8::Value> exception = try_catch.Exception();
      v8::Local<v8::Value> message;
      std::string text;
      if (exception->IsNativeError() &&
          exception.As<v8::Object>()
              ->Get(context, ToV8(isolate, "message"))
              .ToLocal(&message) &&
          ToUtf8(context, message, &text) &&
          text.find("could not be cloned") != std::string::npos) {
        failure = text;
      } else {
        // What the value's own getters threw goes on as it is.
        try_catch.ReThrow();
        return false;
      }
    } else if (try_catch.HasCaught()) {
      try_catch.ReThrow();
      return false;
    }
  }
  if (!written) {
    // The serialiser's own error, as the DOMException pages expect.
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kDataCloneError, failure));
    return false;
  }
  std::pair<uint8_t*, size_t> buffer = serializer.Release();
  bytes->assign(buffer.first, buffer.first + buffer.second);
  free(buffer.first);
  return true;
}

// The target origin of postMessage(message, targetOrigin) or
// postMessage(message, {targetOrigin, transfer}): "*", or a serialised
// origin ("/" is the sender's). False with the exception thrown.
bool ReadTargetOrigin(v8::Local<v8::Context> context,
                      const v8::FunctionCallbackInfo<v8::Value>& info,
                      const std::string& sender_origin,
                      std::string* target_origin) {
  v8::Isolate* isolate = context->GetIsolate();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Failed to execute 'postMessage': 1 argument required.")));
    return false;
  }
  std::string target = "/";
  v8::Local<v8::Value> transfer = info[2];
  v8::Local<v8::Value> second = info[1];
  if (second->IsObject() && !second->IsStringObject()) {
    v8::Local<v8::Object> options = second.As<v8::Object>();
    v8::Local<v8::Value> origin;
    if (!options->Get(context, ToV8(isolate, "targetOrigin")).ToLocal(&origin) ||
        !options->Get(context, ToV8(isolate, "transfer")).ToLocal(&transfer)) {
      return false;
    }
    if (!origin->IsUndefined() && !ToUtf8(context, origin, &target))
      return false;
  } else if (!second->IsUndefined() && !ToUtf8(context, second, &target)) {
    return false;
  }
  if (!transfer->IsUndefined() && !transfer->IsNullOrUndefined()) {
    const bool empty =
        transfer->IsArray() && transfer.As<v8::Array>()->Length() == 0;
    if (!empty) {
      ThrowDomException(isolate,
                        DomStatus(DomExceptionCode::kDataCloneError,
                                  "Transferring objects is not supported."));
      return false;
    }
  }
  if (target == "*") {
    *target_origin = target;
    return true;
  }
  if (target == "/") {
    *target_origin = sender_origin;
    return true;
  }
  CanonicalUrl url(target);
  if (!url.is_valid()) {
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
  return target_origin == "*" ||
         (target_origin != "null" && target_origin == origin);
}

void DefineReadOnly(v8::Local<v8::Context> context,
                    v8::Local<v8::Object> object,
                    const char* name,
                    v8::Local<v8::Value> value) {
  object
      ->DefineOwnProperty(context, ToV8(context->GetIsolate(), name), value,
                          v8::ReadOnly)
      .FromMaybe(false);
}

}  // namespace

void RendererFrame::RegisterWindowControl() {
  namespace m = frame_control;
  control_.On<m::SetRemoteOpener>(BindRepeating(
      &RendererFrame::OnSetRemoteOpener, weak_factory_.GetWeakPtr()));
  control_.On<m::DeliverMessage>(BindRepeating(
      &RendererFrame::OnDeliverMessage, weak_factory_.GetWeakPtr()));
}

void RendererFrame::SetMainWorldSecurityToken(v8::Local<v8::Context> context) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Value> token;
  if (document_origin_ != "null") {
    token = v8::String::NewFromUtf8(isolate_,
                                    ("origin " + document_origin_).c_str(),
                                    v8::NewStringType::kInternalized)
                .ToLocalChecked();
  } else {
    if (opaque_security_token_.IsEmpty())
      opaque_security_token_.Reset(isolate_, v8::Symbol::New(isolate_));
    token = opaque_security_token_.Get(isolate_);
  }
  context->SetSecurityToken(token);
}

void RendererFrame::SetOpenedByScript(RendererFrame* opener,
                                      std::string name,
                                      const std::string& url) {
  opened_by_script_ = true;
  opener_ = opener ? opener->GetWeakPtr() : WeakPtr<RendererFrame>();
  window_name_ = name == "_blank" ? std::string() : std::move(name);
  if (opener) {
    document_origin_ = opener->document_origin_;
    if (!opener->opaque_security_token_.IsEmpty()) {
      opaque_security_token_.Reset(isolate_,
                                   opener->opaque_security_token_.Get(isolate_));
    }
  }
  if (url != "about:blank")
    document_->set_url_for_embedder(url);
}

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
  global->SetAccessorProperty(ToV8(isolate_, "closed"),
                              function(WindowMember::kClosed));
  global->SetAccessorProperty(ToV8(isolate_, "opener"),
                              function(WindowMember::kOpener),
                              function(WindowMember::kSetOpener));
  global->SetAccessorProperty(ToV8(isolate_, "name"),
                              function(WindowMember::kName),
                              function(WindowMember::kSetName));
}

// static
void RendererFrame::WindowCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // The function's own context: the window whose member it is.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  RendererFrame* frame =
      script_context ? FromScriptContext(script_context) : nullptr;
  const auto member =
      static_cast<WindowMember>(info.Data()->Int32Value(context).FromMaybe(0));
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
        context->Global()
            ->CreateDataProperty(context, ToV8(isolate, "opener"), info[0])
            .FromMaybe(false);
      }
      return;
    case WindowMember::kName:
      info.GetReturnValue().Set(ToV8(isolate, frame->window_name_));
      return;
    case WindowMember::kSetName: {
      std::string name;
      if (ToUtf8(context, info[0], &name))
        frame->window_name_ = std::move(name);
      return;
    }
    case WindowMember::kFocus:
    case WindowMember::kBlur:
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
    case WindowMember::kRemotePostMessage: {
      std::string target_origin;
      std::vector<uint8_t> bytes;
      if (!ReadTargetOrigin(context, info, frame->document_origin_,
                            &target_origin) ||
          !CloneMessage(isolate->GetIncumbentContext(), info[0], &bytes)) {
        return;
      }
      if (frame->has_remote_opener_) {
        frame->host_.Send<frame_host_channel::PostMessageToOpener>(
            RoutedMessageRecord{std::move(bytes), target_origin});
      }
      return;
    }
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
      if (!ToUtf8(context, info[0], &target))
        return;
      CanonicalUrl url = CanonicalUrl(frame->GetDocumentUrl()).Resolve(target);
      if (!url.is_valid()) {
        ThrowDomException(isolate,
                          DomStatus(DomExceptionCode::kSyntaxError,
                                    "'" + target + "' is not a valid URL"));
        return;
      }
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

v8::Local<v8::Value> RendererFrame::OpenWindow(
    v8::Local<v8::Context> context,
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> null = v8::Null(isolate_);
  std::string target;
  std::string name;
  std::string features;
  if ((!info[0]->IsUndefined() && !ToUtf8(context, info[0], &target)) ||
      (!info[1]->IsUndefined() && !ToUtf8(context, info[1], &name)) ||
      (!info[2]->IsUndefined() && !ToUtf8(context, info[2], &features))) {
    return null;  // a conversion threw
  }
  // Relative URLs resolve against the document, or for a window's initial
  // empty document against its creator's.
  std::string base_url = GetDocumentUrl();
  if (initial_empty_ && opener_)
    base_url = opener_->GetDocumentUrl();
  CanonicalUrl url("about:blank");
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
  const bool blank_url = url.spec() == "about:blank";

  // This window, or one of this renderer's windows by name: navigated in
  // place.
  RendererFrame* named = nullptr;
  if (name == "_self" || name == "_top" || name == "_parent") {
    named = this;
  } else if (!name.empty() && name != "_blank") {
    for (RendererFrame* frame : RenderThread::Get()->Frames()) {
      if (frame->window_name_ == name && !frame->closing_) {
        named = frame;
        break;
      }
    }
  }
  if (named) {
    WeakPtr<RendererFrame> keep = named->GetWeakPtr();
    if (!target.empty()) {
      std::string error;
      named->NavigateFromScript(url.spec(), false, &error);
    }
    if (!keep || suppressed)
      return null;
    return keep->ScriptContextForWorld(0)->Global();
  }

  CreateNewWindowRecord record;
  record.opener_routing_id = routing_id_;
  record.url = blank_url ? std::string() : url.spec();
  record.frame_name = name;
  record.raw_features = features;
  // No user activation is tracked yet: never a gesture.
  record.user_gesture = false;
  record.opener_suppressed = suppressed;
  WeakPtr<RendererFrame> self = GetWeakPtr();
  ipc::CallResult<CreateNewWindowReply> result =
      host_.CallSync<frame_host_channel::CreateNewWindow>(std::move(record));
  if (!self || !result.ok() ||
      result.reply.result != CreateNewWindowResult::kCreated || suppressed) {
    return null;
  }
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
  made->SetOpenedByScript(this, name, url.spec());
  if (!blank_url) {
    made->host_.Send<frame_host_channel::BeginNavigation>(
        BeginNavigationRecord{url.spec()});
  }
  // The opener holds the new window from here: its main world is made now.
  return made->ScriptContextForWorld(0)->Global();
}

void RendererFrame::CloseFromScript() {
  if (closing_)
    return;
  if (!opened_by_script_) {
    AddConsoleMessage(ConsoleMessageLevel::kWarning, kCloseRefused, 0,
                      GetDocumentUrl());
    return;
  }
  closing_ = true;
  host_.Send<frame_host_channel::CloseWindow>(WindowCloseRecord());
}

v8::Local<v8::Value> RendererFrame::OpenerValue(v8::Local<v8::Context> context) {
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
  DomScriptContext* sender_context = DomScriptContext::From(incumbent);
  RendererFrame* sender =
      sender_context ? FromScriptContext(sender_context) : nullptr;
  const std::string sender_origin =
      sender ? sender->document_origin_ : std::string("null");
  std::string target_origin;
  std::vector<uint8_t> bytes;
  if (!ReadTargetOrigin(context, info, sender_origin, &target_origin) ||
      !CloneMessage(incumbent, info[0], &bytes)) {
    return;
  }
  WeakPtr<RendererFrame> source =
      sender ? sender->GetWeakPtr() : WeakPtr<RendererFrame>();
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<RendererFrame> target, std::vector<uint8_t> bytes,
             std::string source_origin, std::string target_origin,
             WeakPtr<RendererFrame> source) {
            if (target) {
              target->DispatchMessageEvent(bytes, source_origin,
                                           target_origin, source);
            }
          },
          GetWeakPtr(), std::move(bytes), sender_origin, target_origin,
          source));
}

void RendererFrame::OnSetRemoteOpener(RemoteOpenerRecord record) {
  opened_by_script_ = opened_by_script_ || record.opened_by_script;
  has_remote_opener_ = record.has_opener;
}

void RendererFrame::OnDeliverMessage(DeliveredMessageRecord record) {
  DispatchMessageEvent(record.data, record.source_origin, record.target_origin,
                       WeakPtr<RendererFrame>());
}

void RendererFrame::DispatchMessageEvent(const std::vector<uint8_t>& data,
                                         const std::string& source_origin,
                                         const std::string& target_origin,
                                         WeakPtr<RendererFrame> source) {
  // Checked against the document the window shows now, which may not be
  // the one the sender meant.
  if (!TargetOriginMatches(target_origin, document_origin_))
    return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = ScriptContextForWorld(0);
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value;
  bool readable = false;
  {
    v8::TryCatch try_catch(isolate_);
    v8::ValueDeserializer deserializer(isolate_, data.data(), data.size());
    bool header = false;
    readable = deserializer.ReadHeader(context).To(&header) && header &&
               deserializer.ReadValue(context).ToLocal(&value);
  }
  scoped_refptr<DomEvent> event =
      DomEvent::Create(readable ? "message" : "messageerror",
                       DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  v8::Local<v8::Object> wrapper = script_context->WrapEvent(event.get());
  v8::Local<v8::Value> source_window = v8::Null(isolate_);
  if (source && !source->closing_)
    source_window = source->ScriptContextForWorld(0)->Global();
  DefineReadOnly(context, wrapper, "data",
                 readable ? value : v8::Local<v8::Value>(v8::Null(isolate_)));
  DefineReadOnly(context, wrapper, "origin", ToV8(isolate_, source_origin));
  DefineReadOnly(context, wrapper, "lastEventId", v8::String::Empty(isolate_));
  DefineReadOnly(context, wrapper, "source", source_window);
  v8::Local<v8::Array> ports = v8::Array::New(isolate_);
  ports->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen)
      .FromMaybe(false);
  DefineReadOnly(context, wrapper, "ports", ports);
  bool not_prevented = true;
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), nullptr, event.get(), &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
  CheckTitleAndErrors();
}

}  // namespace engine
