// A renderer frame's documents: commit, body, parse, scripts, lifecycle.
#include "engine/content/renderer/renderer_frame.h"

#include <cctype>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"
#include "v8.h"

namespace engine {
namespace {

// Which frame a document-model context belongs to, for the console's
// callbacks (a context's functions may be called from another frame's
// script; an entry goes with its context).
std::unordered_map<DomScriptContext*, RendererFrame*>& ContextFrames() {
  static NoDestructor<std::unordered_map<DomScriptContext*, RendererFrame*>>
      frames;
  return *frames;
}

constexpr size_t kReadChunk = 64 * 1024;

// Reads what the pipe has into `out`; true once its producer closed.
bool DrainPipe(ipc::DataPipeConsumer& pipe, std::string* out) {
  uint8_t buffer[kReadChunk];
  for (;;) {
    size_t read = 0;
    ipc::DataPipeResult result = pipe.Read(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      out->append(reinterpret_cast<const char*>(buffer), read);
      continue;
    }
    return result == ipc::DataPipeResult::kPeerClosed;
  }
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return lower;
}

// The charset a <meta charset=...> (or http-equiv content) names in the
// first 1024 bytes, lower case; "" when none.
std::string SniffMetaCharset(std::string_view bytes) {
  std::string head = LowerAscii(bytes.substr(0, 1024));
  size_t at = head.find("charset=");
  if (at == std::string::npos || head.rfind("<meta", at) == std::string::npos)
    return "";
  size_t begin = at + 8;
  while (begin < head.size() && (head[begin] == '"' || head[begin] == '\''))
    ++begin;
  size_t end = begin;
  while (end < head.size() &&
         (std::isalnum(static_cast<unsigned char>(head[end])) ||
          head[end] == '-' || head[end] == '_'))
    ++end;
  return head.substr(begin, end - begin);
}

bool IsSingleByteWesternCharset(const std::string& charset) {
  return charset == "iso-8859-1" || charset == "latin1" ||
         charset == "windows-1252" || charset == "us-ascii" ||
         charset == "ascii";
}

// Latin-1 bytes as UTF-8 (windows-1252's extra letters read as Latin-1's
// control range; pages using them are rare).
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The body's text in UTF-8: the response's charset, else the document's
// <meta charset>, else UTF-8 (which gumbo reads with replacement characters
// for invalid bytes).
std::string DecodeBody(std::string bytes, const std::string& charset) {
  std::string name = LowerAscii(charset);
  if (name.empty())
    name = SniffMetaCharset(bytes);
  if (IsSingleByteWesternCharset(name))
    return Latin1ToUtf8(bytes);
  return bytes;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string ErrorDocument(const std::string& url, int32_t net_error) {
  std::string error = NetErrorToString(net_error);
  return "<!DOCTYPE html><html><head><title>" + HtmlEscape(url) +
         "</title></head><body><h1>This page cannot be shown</h1><p id=\""
         "net-error\" data-code=\"" +
         std::to_string(net_error) + "\">" + HtmlEscape(error) +
         "</p></body></html>";
}

// Whether a <script type=...> is a classic script this engine runs.
bool IsClassicScriptType(const std::string* type) {
  if (!type)
    return true;
  std::string lower = LowerAscii(*type);
  return lower.empty() || lower == "text/javascript" ||
         lower == "application/javascript" || lower == "text/ecmascript" ||
         lower == "application/ecmascript";
}

v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

std::string FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, size_t(text.length())) : std::string();
}

// Whether the body holds what would be painted: non-whitespace text, a form
// control, an image or an embedded frame.
bool HasVisibleContent(DomNode* node) {
  for (DomNode* child = node->first_child(); child;
       child = child->next_sibling()) {
    if (child->IsElement()) {
      auto* element = static_cast<DomElement*>(child);
      for (const char* tag : {"input", "textarea", "select", "button", "img",
                              "iframe", "embed", "object"}) {
        if (element->HasTagName(tag))
          return true;
      }
      if (element->HasTagName("script") || element->HasTagName("style"))
        continue;
      if (HasVisibleContent(child))
        return true;
    } else if (child->type() == DomNodeType::kText) {
      for (char c : child->TextContent()) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
          return true;
      }
    }
  }
  return false;
}

}  // namespace

struct RendererFrame::PendingScript {
  scoped_refptr<DomElement> element;
  std::string url;
  bool blocking = false;
  bool done = false;
  bool failed = false;
  std::string source;
  ipc::DataPipeConsumer body;
  std::unique_ptr<ipc::DataPipeWatcher> watcher;
};

struct RendererFrame::Document {
  int64_t navigation_id = 0;
  std::string url;
  std::map<int, std::unique_ptr<DomScriptContext>> contexts;
  std::map<int, size_t> errors_seen;
  ipc::Remote<SubresourceLoaderChannel> loader;
  ipc::DataPipeConsumer body;
  std::unique_ptr<ipc::DataPipeWatcher> body_watcher;
  std::string body_bytes;
  std::string charset;
  std::unique_ptr<HtmlReplay> replay;
  std::vector<std::unique_ptr<PendingScript>> scripts;
  PendingScript* blocking = nullptr;
  std::deque<PendingScript*> deferred;
  int pending_loads = 0;
  bool element_created = false;
  bool parsing_done = false;
  bool content_loaded = false;
  bool load_done = false;
  bool reported_visually_non_empty = false;
  std::string sent_title;
};

RendererFrame::RendererFrame(v8::Isolate* isolate,
                             ContentRendererClient* client,
                             CreatePageRecord& page)
    : isolate_(isolate),
      client_(client),
      routing_id_(page.main_frame_routing_id),
      page_routing_id_(page.page_routing_id),
      frame_tree_node_id_(page.frame_tree_node_id),
      control_(std::move(page.frame)),
      host_(std::move(page.frame_host)),
      document_(DomDocument::Create("about:blank")),
      state_(std::make_unique<Document>()) {
  namespace m = frame_control;
  control_.On<m::CommitNavigation>(BindRepeating(
      &RendererFrame::OnCommitNavigation, weak_factory_.GetWeakPtr()));
  control_.On<m::CommitFailedNavigation>(BindRepeating(
      &RendererFrame::OnCommitFailedNavigation, weak_factory_.GetWeakPtr()));
  RegisterWindowControl();
  state_->url = "about:blank";
}

bool RendererFrame::ReusesInitialWindow(const std::string& origin) const {
  return initial_empty_ && state_->contexts.count(0) && origin != "null" &&
         origin == document_origin_;
}

// static
RendererFrame* RendererFrame::FromScriptContext(DomScriptContext* context) {
  auto it = ContextFrames().find(context);
  return it == ContextFrames().end() ? nullptr : it->second;
}

RendererFrame::~RendererFrame() {
  for (RendererFrameObserver& observer : observers_)
    observer.OnFrameDestroyed();
  v8::HandleScope scope(isolate_);
  for (auto& [world, context] : state_->contexts)
    ContextFrames().erase(context.get());
  state_.reset();
  document_->Shut();
}

void RendererFrame::AddObserver(RendererFrameObserver* observer) {
  observers_.AddObserver(observer);
}

void RendererFrame::RemoveObserver(RendererFrameObserver* observer) {
  observers_.RemoveObserver(observer);
}

v8::Local<v8::Context> RendererFrame::ScriptContextForWorld(int world_id) {
  v8::EscapableHandleScope scope(isolate_);
  auto it = state_->contexts.find(world_id);
  if (it != state_->contexts.end())
    return scope.Escape(it->second->context());
  // The main world of a new document takes over the window proxy of the
  // previous one, so script holding the window keeps reaching it.
  v8::Local<v8::Object> window_proxy;
  if (world_id == 0 && !detached_window_proxy_.IsEmpty()) {
    window_proxy = detached_window_proxy_.Get(isolate_);
    detached_window_proxy_.Reset();
  }
  auto context = std::make_unique<DomScriptContext>(isolate_, document_,
                                                    world_id, window_proxy);
  DomScriptContext* made = context.get();
  ContextFrames()[made] = this;
  state_->contexts[world_id] = std::move(context);
  v8::Local<v8::Context> local = made->context();
  InstallConsole(local);
  if (world_id == 0) {
    SetMainWorldSecurityToken(local);
    InstallLocation(local);
    InstallWindowMembers(local);
  }
  for (RendererFrameObserver& observer : observers_)
    observer.DidCreateScriptContext(local, world_id);
  return scope.Escape(local);
}

void RendererFrame::ExecuteScript(const std::string& source,
                                  const std::string& source_url,
                                  int line) {
  v8::HandleScope scope(isolate_);
  ScriptContextForWorld(0);
  RunScriptInContext(state_->contexts[0].get(), source, source_url, line);
  CheckTitleAndErrors();
}

void RendererFrame::RunScriptInContext(DomScriptContext* script_context,
                                       const std::string& source,
                                       const std::string& source_url,
                                       int line) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  {
    v8::TryCatch try_catch(isolate_);
    v8::ScriptOrigin origin(isolate_, ToV8(isolate_, source_url),
                            line > 0 ? line - 1 : 0, 0);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(context, ToV8(isolate_, source), &origin)
             .ToLocal(&script) ||
        !script->Run(context).ToLocal(&result)) {
      if (try_catch.HasCaught()) {
        v8::Local<v8::Message> message = try_catch.Message();
        std::string text = message.IsEmpty()
                               ? "Uncaught " + FromV8(isolate_,
                                                      try_catch.Exception())
                               : FromV8(isolate_, message->Get());
        int32_t error_line =
            message.IsEmpty() ? 0 : message->GetLineNumber(context).FromMaybe(0);
        AddConsoleMessage(ConsoleMessageLevel::kError, std::move(text),
                          error_line, source_url);
      }
    }
  }
  isolate_->PerformMicrotaskCheckpoint();
}

void RendererFrame::InstallConsole(v8::Local<v8::Context> context) {
  v8::HandleScope scope(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> console = v8::Object::New(isolate_);
  struct Method {
    const char* name;
    ConsoleMessageLevel level;
  };
  constexpr Method kMethods[] = {
      {"debug", ConsoleMessageLevel::kVerbose},
      {"log", ConsoleMessageLevel::kInfo},
      {"info", ConsoleMessageLevel::kInfo},
      {"warn", ConsoleMessageLevel::kWarning},
      {"error", ConsoleMessageLevel::kError},
  };
  for (const Method& method : kMethods) {
    v8::Local<v8::Function> function;
    if (!v8::Function::New(context, &RendererFrame::ConsoleCallback,
                           v8::Integer::New(isolate_, int(method.level)))
             .ToLocal(&function)) {
      continue;
    }
    console->Set(context, ToV8(isolate_, method.name), function).Check();
  }
  context->Global()
      ->DefineOwnProperty(context, ToV8(isolate_, "console"), console,
                          v8::DontEnum)
      .Check();
}

namespace {

// What a `location` member does; the function's data.
enum class LocationMember {
  kHref,
  kProtocol,
  kHost,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kOrigin,
  kAssign,
  kReplace,
  kReload,
  kSetHref,
};

std::string LocationPart(const CanonicalUrl& url, LocationMember member) {
  switch (member) {
    case LocationMember::kProtocol:
      return std::string(url.scheme()) + ":";
    case LocationMember::kHost:
      return std::string(url.host()) +
             (url.port().empty() ? "" : ":" + std::string(url.port()));
    case LocationMember::kHostname:
      return std::string(url.host());
    case LocationMember::kPort:
      return std::string(url.port());
    case LocationMember::kPathname:
      return std::string(url.path());
    case LocationMember::kSearch:
      return url.query().empty() ? "" : "?" + std::string(url.query());
    case LocationMember::kHash:
      return url.ref().empty() ? "" : "#" + std::string(url.ref());
    case LocationMember::kOrigin:
      return UrlOrigin::Create(url).Serialize();
    default:
      return url.spec();
  }
}

}  // namespace

void RendererFrame::InstallLocation(v8::Local<v8::Context> context) {
  v8::HandleScope scope(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> location = v8::Object::New(isolate_);
  auto function = [&](LocationMember member) {
    return v8::Function::New(context, &RendererFrame::LocationCallback,
                             v8::Integer::New(isolate_, int(member)))
        .ToLocalChecked();
  };
  struct Part {
    const char* name;
    LocationMember member;
  };
  constexpr Part kParts[] = {
      {"protocol", LocationMember::kProtocol},
      {"host", LocationMember::kHost},
      {"hostname", LocationMember::kHostname},
      {"port", LocationMember::kPort},
      {"pathname", LocationMember::kPathname},
      {"search", LocationMember::kSearch},
      {"hash", LocationMember::kHash},
      {"origin", LocationMember::kOrigin},
  };
  for (const Part& part : kParts) {
    location->SetAccessorProperty(ToV8(isolate_, part.name),
                                  function(part.member));
  }
  location->SetAccessorProperty(ToV8(isolate_, "href"),
                                function(LocationMember::kHref),
                                function(LocationMember::kSetHref));
  struct Method {
    const char* name;
    LocationMember member;
  };
  constexpr Method kMethods[] = {
      {"assign", LocationMember::kAssign},
      {"replace", LocationMember::kReplace},
      {"reload", LocationMember::kReload},
      {"toString", LocationMember::kHref},
  };
  for (const Method& method : kMethods) {
    location->Set(context, ToV8(isolate_, method.name), function(method.member))
        .Check();
  }
  context->Global()
      ->DefineOwnProperty(context, ToV8(isolate_, "location"), location,
                          v8::PropertyAttribute(v8::ReadOnly | v8::DontDelete))
      .Check();
}

// static
void RendererFrame::LocationCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto it = ContextFrames().find(DomScriptContext::From(context));
  if (it == ContextFrames().end())
    return;
  RendererFrame* frame = it->second;
  const auto member =
      static_cast<LocationMember>(info.Data()->Int32Value(context).FromMaybe(0));
  switch (member) {
    case LocationMember::kAssign:
    case LocationMember::kReplace:
    case LocationMember::kSetHref:
    case LocationMember::kReload: {
      std::string target = member == LocationMember::kReload
                                ? frame->GetDocumentUrl()
                                : FromV8(isolate, info[0]);
      std::string error;
      if (!frame->NavigateFromScript(
              target, member == LocationMember::kReload, &error)) {
        isolate->ThrowException(
            v8::Exception::TypeError(ToV8(isolate, error)));
      }
      return;
    }
    default:
      info.GetReturnValue().Set(ToV8(
          isolate, LocationPart(CanonicalUrl(frame->GetDocumentUrl()), member)));
  }
}

bool RendererFrame::NavigateFromScript(const std::string& target,
                                       bool reload,
                                       std::string* error) {
  CanonicalUrl base(state_->url);
  CanonicalUrl url = base.Resolve(target);
  if (!url.is_valid()) {
    *error = "'" + target + "' is not a valid URL";
    return false;
  }
  if (url.SchemeIs("javascript"))
    return true;  // not run: there are no javascript: URLs here
  if (url.SchemeIs("file") && !base.SchemeIs("file")) {
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "Not allowed to load local resource: " + url.spec(), 0,
                      state_->url);
    return true;
  }
  if (!reload && url.has_ref() && url.WithoutRef() == base.WithoutRef())
    return true;  // a fragment of this document: no same-document road yet
  host_.Send<frame_host_channel::BeginNavigation>(
      BeginNavigationRecord{url.spec()});
  return true;
}

// static
void RendererFrame::ConsoleCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  auto it = ContextFrames().find(script_context);
  if (!script_context || it == ContextFrames().end())
    return;
  std::string text;
  for (int i = 0; i < info.Length(); ++i) {
    if (i)
      text.push_back(' ');
    text += FromV8(isolate, info[i]);
  }
  int32_t level = info.Data()->Int32Value(context).FromMaybe(1);
  int32_t line = 0;
  std::string source;
  v8::Local<v8::StackTrace> stack = v8::StackTrace::CurrentStackTrace(
      isolate, 1, v8::StackTrace::kLineNumber);
  if (stack->GetFrameCount() > 0) {
    v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, 0);
    line = frame->GetLineNumber();
    source = FromV8(isolate, frame->GetScriptName());
  }
  it->second->AddConsoleMessage(static_cast<ConsoleMessageLevel>(level),
                                std::move(text), line, std::move(source));
}

void RendererFrame::AddConsoleMessage(ConsoleMessageLevel level,
                                      std::string text,
                                      int32_t line,
                                      std::string source) {
  host_.Send<frame_host_channel::AddConsoleMessage>(
      ConsoleMessageRecord{level, std::move(text), line, std::move(source)});
}

const std::string& RendererFrame::GetDocumentUrl() const {
  return state_->url;
}

int64_t RendererFrame::GetCommittedNavigationId() const {
  return state_->navigation_id;
}

void RendererFrame::ReleaseDocument() {
  v8::HandleScope scope(isolate_);
  if (!initial_empty_) {
    FireSimpleEvent(nullptr, "pagehide", true);
    FireSimpleEvent(nullptr, "unload", true);
  }
  // World 0 first, then the isolated worlds by ascending id (the map's
  // order).
  for (auto& [world, context] : state_->contexts) {
    v8::Local<v8::Context> local = context->context();
    for (RendererFrameObserver& observer : observers_)
      observer.WillReleaseScriptContext(local, world);
  }
  for (auto& [world, context] : state_->contexts)
    ContextFrames().erase(context.get());
  if (auto main_world = state_->contexts.find(0);
      main_world != state_->contexts.end()) {
    v8::Local<v8::Context> local = main_world->second->context();
    detached_window_proxy_.Reset(isolate_, local->Global());
    local->DetachGlobal();
  }
  state_ = std::make_unique<Document>();
  document_->Shut();
}

void RendererFrame::CommitDocument(int64_t navigation_id,
                                   const std::string& url,
                                   const std::string& origin,
                                   int32_t http_status,
                                   const std::string& method) {
  if (ReusesInitialWindow(origin)) {
    // The initial empty document's window and main-world context go on
    // with the new document: nothing is released, nothing made again.
    v8::HandleScope scope(isolate_);
    std::unique_ptr<DomScriptContext> main_world =
        std::move(state_->contexts[0]);
    state_->contexts.erase(0);
    for (auto& [world, context] : state_->contexts) {
      v8::Local<v8::Context> local = context->context();
      for (RendererFrameObserver& observer : observers_)
        observer.WillReleaseScriptContext(local, world);
    }
    for (auto& [world, context] : state_->contexts)
      ContextFrames().erase(context.get());
    const size_t errors_seen = state_->errors_seen[0];
    state_ = std::make_unique<Document>();
    document_->Shut();
    document_ = DomDocument::Create(url);
    main_world->ReplaceDocument(document_);
    state_->contexts[0] = std::move(main_world);
    state_->errors_seen[0] = errors_seen;
  } else {
    ReleaseDocument();
    opaque_security_token_.Reset();
    remote_opener_proxy_.Reset();
    opened_window_proxies_.clear();
    document_ = DomDocument::Create(url);
  }
  ++document_sequence_;
  initial_empty_ = false;
  document_origin_ = origin;
  state_->navigation_id = navigation_id;
  state_->url = url;
  for (RendererFrameObserver& observer : observers_)
    observer.DidCommitNavigation(url);
  host_.Send<frame_host_channel::DidCommitNavigation>(
      DidCommitNavigationRecord{navigation_id, url, origin, http_status,
                                method});
  for (RendererFrameObserver& observer : observers_)
    observer.DidClearWindowObject();
  v8::HandleScope scope(isolate_);
  ScriptContextForWorld(0);
}

void RendererFrame::OnCommitNavigation(CommitNavigationRecord record) {
  v8::HandleScope handle_scope(isolate_);
  CanonicalUrl url(record.url);
  if (!url.is_valid()) {
    control_.ReportBadMessage("commit of an invalid URL");
    return;
  }
  CommitDocument(record.navigation_id, url.spec(), record.origin,
                 record.http_status, record.method);
  state_->charset = record.charset;
  if (record.subresource_loader.is_valid())
    state_->loader.Bind(std::move(record.subresource_loader));
  state_->body = std::move(record.body);
  if (!state_->body.is_valid()) {
    StartParsing(std::string(), state_->charset);
    return;
  }
  state_->body_watcher = std::make_unique<ipc::DataPipeWatcher>();
  if (!state_->body_watcher->Watch(
          state_->body, BindRepeating(&RendererFrame::OnBodyReadable,
                                      weak_factory_.GetWeakPtr()))) {
    LOG(ERROR) << "Cannot watch the body of " << url.spec();
    StartParsing(std::string(), state_->charset);
    return;
  }
  OnBodyReadable();
}

void RendererFrame::OnCommitFailedNavigation(
    CommitFailedNavigationRecord record) {
  v8::HandleScope handle_scope(isolate_);
  CanonicalUrl url(record.url);
  if (!url.is_valid() || record.net_error >= 0) {
    control_.ReportBadMessage("failed commit without a URL or an error");
    return;
  }
  // The error document has an opaque origin.
  CommitDocument(record.navigation_id, url.spec(), "null", 0, "GET");
  StartParsing(ErrorDocument(url.spec(), record.net_error), "utf-8");
}

void RendererFrame::OnBodyReadable() {
  v8::HandleScope handle_scope(isolate_);
  if (!DrainPipe(state_->body, &state_->body_bytes)) {
    state_->body_watcher->Arm();
    return;
  }
  state_->body_watcher.reset();
  state_->body.Close();
  StartParsing(std::move(state_->body_bytes), state_->charset);
}

void RendererFrame::StartParsing(std::string bytes,
                                 const std::string& charset) {
  std::string text = DecodeBody(std::move(bytes), charset);
  state_->replay = std::make_unique<HtmlReplay>(document_, text, this);
  state_->replay->Run();
}

void RendererFrame::DidInsertNode(HtmlReplay* replay, DomNode* node) {
  if (state_->element_created || !node->IsElement() ||
      node->parent() != document_.get()) {
    return;
  }
  state_->element_created = true;
  for (RendererFrameObserver& observer : observers_)
    observer.OnDocumentElementCreated();
  if (client_)
    client_->RunScriptsAtDocumentStart(this);
}

void RendererFrame::DidFinishElement(HtmlReplay* replay, DomElement* element) {
  if (element->HasTagName("title")) {
    CheckTitleAndErrors();
    return;
  }
  if (!element->HasTagName("script"))
    return;
  if (!IsClassicScriptType(element->GetAttribute("type")))
    return;
  const std::string* src = element->GetAttribute("src");
  if (!src) {
    std::string source = element->TextContent();
    document_->set_current_script(element);
    RunScriptInContext(state_->contexts[0].get(), source, state_->url, 1);
    document_->set_current_script(nullptr);
    CheckTitleAndErrors();
    return;
  }
  const bool deferred =
      element->HasAttribute("defer") || element->HasAttribute("async");
  if (!deferred)
    replay->Pause();
  LoadScript(element, !deferred);
}

void RendererFrame::LoadScript(DomElement* element, bool blocking) {
  auto pending = std::make_unique<PendingScript>();
  pending->element = element;
  pending->blocking = blocking;
  CanonicalUrl url = CanonicalUrl(state_->url).Resolve(
      *element->GetAttribute("src"));
  pending->url = url.is_valid() ? url.spec() : std::string();
  PendingScript* script = pending.get();
  state_->scripts.push_back(std::move(pending));
  ++state_->pending_loads;
  if (blocking)
    state_->blocking = script;
  else
    state_->deferred.push_back(script);
  if (script->url.empty() || !state_->loader.is_bound()) {
    ipc::CallResult<SubresourceResponseRecord> failed;
    failed.reply.net_error = script->url.empty() ? kNetErrorInvalidUrl
                                                 : kNetErrorFailed;
    OnScriptResponse(document_sequence_, script, std::move(failed));
    return;
  }
  state_->loader.Call<subresource_loader_channel::Load>(
      SubresourceRequestRecord{script->url, SubresourceDestination::kScript},
      BindOnce(&RendererFrame::OnScriptResponse, weak_factory_.GetWeakPtr(),
               document_sequence_, script));
}

void RendererFrame::OnScriptResponse(
    uint64_t document_sequence,
    PendingScript* script,
    ipc::CallResult<SubresourceResponseRecord> result) {
  v8::HandleScope handle_scope(isolate_);
  if (document_sequence != document_sequence_)
    return;  // the document it was for is gone
  // An HTTP error status is a failed script, whatever its body says.
  if (!result.ok() || result.reply.net_error != 0 ||
      result.reply.http_status >= 400 || !result.reply.body.is_valid()) {
    script->failed = true;
    OnScriptDone(script);
    return;
  }
  script->body = std::move(result.reply.body);
  script->watcher = std::make_unique<ipc::DataPipeWatcher>();
  if (!script->watcher->Watch(
          script->body,
          BindRepeating(&RendererFrame::OnScriptBodyReadable,
                        weak_factory_.GetWeakPtr(), document_sequence,
                        script))) {
    script->failed = true;
    OnScriptDone(script);
    return;
  }
  OnScriptBodyReadable(document_sequence, script);
}

void RendererFrame::OnScriptBodyReadable(uint64_t document_sequence,
                                         PendingScript* script) {
  v8::HandleScope handle_scope(isolate_);
  if (document_sequence != document_sequence_)
    return;
  if (!DrainPipe(script->body, &script->source)) {
    script->watcher->Arm();
    return;
  }
  script->watcher.reset();
  script->body.Close();
  OnScriptDone(script);
}

void RendererFrame::OnScriptDone(PendingScript* script) {
  script->done = true;
  if (script != state_->blocking) {
    if (state_->parsing_done)
      RunDeferredScriptsAndFinish();
    return;
  }
  state_->blocking = nullptr;
  --state_->pending_loads;
  uint64_t sequence = document_sequence_;
  if (script->failed) {
    FireSimpleEvent(script->element.get(), "error", false);
  } else {
    document_->set_current_script(script->element.get());
    RunScriptInContext(state_->contexts[0].get(), script->source, script->url,
                       1);
    document_->set_current_script(nullptr);
    if (sequence != document_sequence_)
      return;
    FireSimpleEvent(script->element.get(), "load", false);
  }
  if (sequence != document_sequence_)
    return;
  CheckTitleAndErrors();
  state_->replay->Resume();
}

void RendererFrame::DidFinishReplay(HtmlReplay* replay) {
  state_->parsing_done = true;
  RunDeferredScriptsAndFinish();
}

void RendererFrame::RunDeferredScriptsAndFinish() {
  const uint64_t sequence = document_sequence_;
  while (!state_->deferred.empty() && state_->deferred.front()->done) {
    PendingScript* script = state_->deferred.front();
    state_->deferred.pop_front();
    --state_->pending_loads;
    if (script->failed) {
      FireSimpleEvent(script->element.get(), "error", false);
    } else {
      document_->set_current_script(script->element.get());
      RunScriptInContext(state_->contexts[0].get(), script->source,
                         script->url, 1);
      document_->set_current_script(nullptr);
      if (sequence != document_sequence_)
        return;
      FireSimpleEvent(script->element.get(), "load", false);
    }
    if (sequence != document_sequence_)
      return;
    CheckTitleAndErrors();
  }
  if (!state_->deferred.empty() || state_->content_loaded)
    return;
  state_->content_loaded = true;
  document_->set_ready_state(DomReadyState::kInteractive);
  FireSimpleEvent(document_.get(), "DOMContentLoaded", false);
  if (sequence != document_sequence_)
    return;
  CheckTitleAndErrors();
  const int64_t navigation_id = state_->navigation_id;
  host_.Send<frame_host_channel::DocumentReady>(FrameLoadRecord{navigation_id});
  for (RendererFrameObserver& observer : observers_)
    observer.DidFinishDocument();
  if (client_)
    client_->RunScriptsAtDocumentEnd(this);
  if (sequence != document_sequence_)
    return;
  MaybeReportVisuallyNonEmpty();
  for (RendererFrameObserver& observer : observers_)
    observer.DidMeaningfulLayout(MeaningfulLayoutKind::kFinishedParsing);
  host_.Send<frame_host_channel::DidMeaningfulLayout>(MeaningfulLayoutRecord{
      navigation_id, MeaningfulLayoutKind::kFinishedParsing});
  MaybeFinishLoad();
}

void RendererFrame::MaybeReportVisuallyNonEmpty() {
  if (state_->reported_visually_non_empty)
    return;
  DomElement* body = document_->body();
  if (!body || !HasVisibleContent(body))
    return;
  state_->reported_visually_non_empty = true;
  for (RendererFrameObserver& observer : observers_)
    observer.DidMeaningfulLayout(MeaningfulLayoutKind::kVisuallyNonEmpty);
  host_.Send<frame_host_channel::DidMeaningfulLayout>(MeaningfulLayoutRecord{
      state_->navigation_id, MeaningfulLayoutKind::kVisuallyNonEmpty});
}

void RendererFrame::MaybeFinishLoad() {
  if (!state_->content_loaded || state_->load_done ||
      state_->pending_loads > 0) {
    return;
  }
  state_->load_done = true;
  const uint64_t sequence = document_sequence_;
  document_->set_ready_state(DomReadyState::kComplete);
  FireSimpleEvent(nullptr, "load", true);
  if (sequence != document_sequence_)
    return;
  CheckTitleAndErrors();
  const int64_t navigation_id = state_->navigation_id;
  for (RendererFrameObserver& observer : observers_)
    observer.DidFinishLoad();
  host_.Send<frame_host_channel::DidFinishLoad>(FrameLoadRecord{navigation_id});
  for (RendererFrameObserver& observer : observers_)
    observer.DidMeaningfulLayout(MeaningfulLayoutKind::kFinishedLoading);
  host_.Send<frame_host_channel::DidMeaningfulLayout>(MeaningfulLayoutRecord{
      navigation_id, MeaningfulLayoutKind::kFinishedLoading});
  if (client_)
    client_->RunScriptsAtDocumentIdle(this);
}

void RendererFrame::FireSimpleEvent(DomNode* target,
                                    const char* type,
                                    bool at_window) {
  v8::HandleScope scope(isolate_);
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kEvent,
                       /*bubbles=*/std::string_view(type) == "DOMContentLoaded",
                       /*cancelable=*/false, /*trusted=*/true);
  bool not_prevented = true;
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), at_window ? nullptr : target, event.get(),
                   &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
}

void RendererFrame::CheckTitleAndErrors() {
  for (auto& [world, context] : state_->contexts) {
    const std::vector<std::string>& errors = context->reported_errors();
    size_t& seen = state_->errors_seen[world];
    while (seen < errors.size()) {
      AddConsoleMessage(ConsoleMessageLevel::kError,
                        "Uncaught " + errors[seen], 0, state_->url);
      ++seen;
    }
  }
  if (initial_empty_)
    return;
  std::string title = document_->Title();
  if (title == state_->sent_title)
    return;
  state_->sent_title = title;
  host_.Send<frame_host_channel::UpdateTitle>(
      FrameTitleRecord{state_->navigation_id, title});
}

}  // namespace engine
