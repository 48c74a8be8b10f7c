// A dedicated worker's thread, isolate and global.
#include "engine/content/renderer/dom_worker_thread.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/base/bind.h"
#include "node.h"

namespace engine {
namespace {

// The worker's global members written in script over a few natives: the
// event-target members, the on<type> handlers, console and the timers.
// Called with (natives, global, href); returns the message dispatcher and
// the message-error dispatcher.
constexpr char kWorkerBootstrap[] = R"((function(natives, global, href) {
  'use strict';
  const listeners = new Map();
  const handlers = {__proto__: null};
  const define = (name, value) => Object.defineProperty(global, name,
      {value, writable: true, configurable: true, enumerable: false});
  define('self', global);
  define('postMessage', function postMessage(message, transfer) {
    if (arguments.length < 1)
      throw new TypeError("Failed to execute 'postMessage': 1 argument required.");
    if (transfer !== undefined && transfer !== null && !Array.isArray(transfer))
      transfer = transfer.transfer;
    natives.postMessage(message, transfer);
  });
  define('close', function close() { natives.close(); });
  define('importScripts', function importScripts(...urls) {
    natives.importScripts(urls.map(String));
  });
  const timer = repeat => function(handler, timeout = 0, ...args) {
    return natives.setTimer(handler, Number(timeout) || 0, args, repeat);
  };
  define('setTimeout', timer(false));
  define('setInterval', timer(true));
  define('clearTimeout', id => natives.clearTimer(Number(id) || 0));
  define('clearInterval', id => natives.clearTimer(Number(id) || 0));
  define('queueMicrotask', function queueMicrotask(callback) {
    if (typeof callback !== 'function')
      throw new TypeError("Failed to execute 'queueMicrotask': parameter 1 is not a function.");
    Promise.resolve().then(callback);
  });
  define('addEventListener', function addEventListener(type, listener) {
    if (typeof listener !== 'function' &&
        !(listener && typeof listener.handleEvent === 'function')) return;
    type = String(type);
    const list = listeners.get(type) || [];
    if (!list.includes(listener)) list.push(listener);
    listeners.set(type, list);
  });
  define('removeEventListener', function removeEventListener(type, listener) {
    const list = listeners.get(String(type));
    const at = list ? list.indexOf(listener) : -1;
    if (at >= 0) list.splice(at, 1);
  });
  for (const type of ['message', 'messageerror', 'error']) {
    Object.defineProperty(global, 'on' + type, {
      get() { return handlers[type] || null; },
      set(value) { handlers[type] = typeof value === 'function' ? value : null; },
      configurable: true, enumerable: true,
    });
  }
  const text = args => args.map(value => {
    if (typeof value === 'string') return value;
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) { return String(value); }
  }).join(' ');
  define('console', Object.freeze({
    debug: (...args) => natives.console(0, text(args)),
    log: (...args) => natives.console(1, text(args)),
    info: (...args) => natives.console(1, text(args)),
    warn: (...args) => natives.console(2, text(args)),
    error: (...args) => natives.console(3, text(args)),
  }));
  const parts = /^([^:]+:)(?:\/\/([^/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/
      .exec(href) || [];
  define('location', Object.freeze({
    href, protocol: parts[1] || '', host: parts[2] || '',
    pathname: parts[3] || '', search: parts[4] || '', hash: parts[5] || '',
    toString() { return href; },
  }));
  const fire = (type, data) => {
    const event = Object.freeze({type, data, target: global,
        currentTarget: global, ports: Object.freeze([]), isTrusted: true,
        origin: '', lastEventId: ''});
    const handler = handlers[type];
    if (handler) handler.call(global, event);
    for (const listener of [...(listeners.get(type) || [])]) {
      if (typeof listener === 'function') listener.call(global, event);
      else listener.handleEvent(event);
    }
  };
  // An uncaught error: onerror(message, filename, lineno, colno, error)
  // (true prevents), then the listeners; whether it was prevented.
  const error = (message, filename, lineno, colno, thrown) => {
    let prevented = false;
    const event = {type: 'error', message, filename, lineno, colno,
        error: thrown, target: global, currentTarget: global, isTrusted: true,
        get defaultPrevented() { return prevented; },
        preventDefault() { prevented = true; }};
    const handler = handlers.error;
    if (handler &&
        handler.call(global, message, filename, lineno, colno, thrown) === true)
      prevented = true;
    for (const listener of [...(listeners.get('error') || [])]) {
      if (typeof listener === 'function') listener.call(global, event);
      else listener.handleEvent(event);
    }
    return prevented;
  };
  return [data => fire('message', data), () => fire('messageerror', null),
          error];
}))";

// A timer's delay in milliseconds: at least 0, at most about 24.8 days.
uint64_t TimerDelay(double milliseconds) {
  if (!(milliseconds > 0))
    return 0;
  return milliseconds > 2147483647.0 ? 2147483647u
                                     : static_cast<uint64_t>(milliseconds);
}

std::string Utf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

void ThrowCloneError(v8::Isolate* isolate, const std::string& message) {
  v8::Local<v8::Value> error = v8::Exception::Error(
      v8::String::NewFromUtf8(isolate, message.c_str()).ToLocalChecked());
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  error.As<v8::Object>()
      ->CreateDataProperty(context,
                           v8::String::NewFromUtf8Literal(isolate, "name"),
                           v8::String::NewFromUtf8Literal(isolate,
                                                          "DataCloneError"))
      .FromMaybe(false);
  isolate->ThrowException(error);
}

class CloneDelegate : public v8::ValueSerializer::Delegate {
 public:
  CloneDelegate(v8::Isolate* isolate, CloneErrorThrower thrower)
      : isolate_(isolate), thrower_(thrower) {}
  void ThrowDataCloneError(v8::Local<v8::String> message) override {
    thrower_(isolate_, Utf8(isolate_, message));
  }

 private:
  v8::Isolate* const isolate_;
  const CloneErrorThrower thrower_;
};

}  // namespace

// ---- clones ----

bool SerializeWorkerMessage(v8::Local<v8::Context> context,
                            v8::Local<v8::Value> value,
                            v8::Local<v8::Value> transfer,
                            WorkerMessage* message,
                            CloneErrorThrower throw_clone_error) {
  v8::Isolate* isolate = context->GetIsolate();
  const CloneErrorThrower thrower =
      throw_clone_error ? throw_clone_error : &ThrowCloneError;
  std::vector<v8::Local<v8::ArrayBuffer>> buffers;
  if (!transfer.IsEmpty() && !transfer->IsNullOrUndefined()) {
    if (!transfer->IsArray()) {
      isolate->ThrowException(v8::Exception::TypeError(
          v8::String::NewFromUtf8Literal(
              isolate, "The transfer list is not a sequence.")));
      return false;
    }
    v8::Local<v8::Array> list = transfer.As<v8::Array>();
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item;
      if (!list->Get(context, i).ToLocal(&item))
        return false;
      if (!item->IsArrayBuffer()) {
        thrower(isolate,
                        "Only array buffers can be transferred to or from a "
                        "worker.");
        return false;
      }
      v8::Local<v8::ArrayBuffer> buffer = item.As<v8::ArrayBuffer>();
      if (!buffer->IsDetachable() || buffer->WasDetached()) {
        thrower(isolate, "An array buffer is detached or cannot be.");
        return false;
      }
      for (v8::Local<v8::ArrayBuffer> seen : buffers) {
        if (seen->StrictEquals(buffer)) {
          thrower(isolate,
                          "An array buffer is in the transfer list twice.");
          return false;
        }
      }
      buffers.push_back(buffer);
    }
  }
  CloneDelegate delegate(isolate, thrower);
  v8::ValueSerializer serializer(isolate, &delegate);
  for (uint32_t i = 0; i < buffers.size(); ++i)
    serializer.TransferArrayBuffer(i, buffers[i]);
  serializer.WriteHeader();
  if (!serializer.WriteValue(context, value).FromMaybe(false))
    return false;
  std::pair<uint8_t*, size_t> bytes = serializer.Release();
  message->bytes.assign(bytes.first, bytes.first + bytes.second);
  std::free(bytes.first);
  message->buffers.clear();
  for (v8::Local<v8::ArrayBuffer> buffer : buffers) {
    const uint8_t* data =
        static_cast<const uint8_t*>(buffer->GetBackingStore()->Data());
    message->buffers.emplace_back(data, data + buffer->ByteLength());
    buffer->Detach();
  }
  return true;
}

v8::MaybeLocal<v8::Value> DeserializeWorkerMessage(
    v8::Local<v8::Context> context,
    const WorkerMessage& message) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::ValueDeserializer deserializer(isolate, message.bytes.data(),
                                     message.bytes.size());
  if (!deserializer.ReadHeader(context).FromMaybe(false))
    return {};
  for (uint32_t i = 0; i < message.buffers.size(); ++i) {
    const std::vector<uint8_t>& bytes = message.buffers[i];
    v8::Local<v8::ArrayBuffer> buffer =
        v8::ArrayBuffer::New(isolate, bytes.size());
    if (!bytes.empty())
      std::memcpy(buffer->GetBackingStore()->Data(), bytes.data(),
                  bytes.size());
    deserializer.TransferArrayBuffer(i, buffer);
  }
  return deserializer.ReadValue(context);
}

// ---- the thread ----

struct DedicatedWorkerThread::Timer {
  uv_timer_t handle;
  DedicatedWorkerThread* owner = nullptr;
  int32_t id = 0;
  bool repeat = false;
  uint64_t delay = 0;
  v8::Global<v8::Function> callback;
  v8::Global<v8::Array> arguments;
};

DedicatedWorkerThread::DedicatedWorkerThread(
    node::MultiIsolatePlatform* platform,
    std::shared_ptr<WorkerHostLink> host,
    std::string url,
    std::string source)
    : platform_(platform),
      host_(std::move(host)),
      host_runner_(SingleThreadTaskRunner::GetCurrentDefault()),
      url_(std::move(url)),
      source_(std::move(source)) {}

DedicatedWorkerThread::~DedicatedWorkerThread() {
  Terminate();
  if (thread_.joinable())
    thread_.join();
}

bool DedicatedWorkerThread::Start() {
  if (!platform_ || uv_loop_init(&loop_) != 0)
    return false;
  // Made before the thread runs, so the window side can wake it at once.
  if (uv_async_init(&loop_, &wake_, &DedicatedWorkerThread::OnWake) != 0) {
    uv_loop_close(&loop_);
    return false;
  }
  wake_.data = this;
  thread_ = std::thread(&DedicatedWorkerThread::Run, this);
  return true;
}

void DedicatedWorkerThread::PostMessage(WorkerMessage message) {
  std::lock_guard<std::mutex> hold(lock_);
  if (terminated_ || wake_closed_ || !thread_.joinable())
    return;
  inbox_.push_back(std::move(message));
  uv_async_send(&wake_);
}

void DedicatedWorkerThread::Terminate() {
  std::lock_guard<std::mutex> hold(lock_);
  if (terminated_)
    return;
  terminated_ = true;
  if (isolate_)
    isolate_->TerminateExecution();
  wait_changed_.notify_all();
  if (thread_.joinable() && !wake_closed_)
    uv_async_send(&wake_);
}

void DedicatedWorkerThread::FinishScriptWait(
    const std::shared_ptr<WorkerScriptWait>& wait,
    bool ok,
    std::string source,
    std::string url,
    std::string failure) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    wait->ok = ok;
    wait->source = std::move(source);
    wait->url = std::move(url);
    wait->failure = std::move(failure);
    wait->done = true;
  }
  wait_changed_.notify_all();
}

bool DedicatedWorkerThread::terminated() const {
  std::lock_guard<std::mutex> hold(lock_);
  return terminated_;
}

template <typename Call, typename... Args>
void DedicatedWorkerThread::PostToHost(Call call, Args... args) {
  host_runner_->PostTask(
      FROM_HERE,
      BindOnce(
          [](std::shared_ptr<WorkerHostLink> link, Call call, Args... args) {
            if (link->host)
              call(link->host, std::move(args)...);
          },
          host_, call, std::move(args)...));
}

void DedicatedWorkerThread::Run() {
  allocator_ = node::CreateArrayBufferAllocator();
  v8::Isolate* isolate = node::NewIsolate(allocator_, &loop_, platform_);
  if (isolate) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      isolate_ = isolate;
      if (terminated_)
        isolate->TerminateExecution();
    }
    isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    {
      v8::Isolate::Scope isolate_scope(isolate);
      if (!SetUp(isolate)) {
        PostToHost([](WorkerThreadHost* host) {
          host->OnWorkerError("The worker's global could not be made.",
                              std::string(), 0, 0);
        });
      } else {
        RunScript(source_, url_);
        if (!closing_ && !terminated())
          uv_run(&loop_, UV_RUN_DEFAULT);
      }
      v8::HandleScope scope(isolate);
      for (auto& [id, timer] : timers_) {
        timer->callback.Reset();
        timer->arguments.Reset();
        uv_close(reinterpret_cast<uv_handle_t*>(&timer->handle),
                 [](uv_handle_t* handle) {
                   delete static_cast<Timer*>(handle->data);
                 });
      }
      for (auto& [id, timer] : timers_)
        timer.release();  // deleted by its close callback
      timers_.clear();
      dispatch_message_.Reset();
      dispatch_message_error_.Reset();
      dispatch_error_.Reset();
      context_.Reset();
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      isolate_ = nullptr;
    }
    platform_->DrainTasks(isolate);
    platform_->UnregisterIsolate(isolate);
    isolate->Dispose();
  } else {
    PostToHost([](WorkerThreadHost* host) {
      host->OnWorkerError("The worker's script engine could not start.",
                          std::string(), 0, 0);
    });
  }
  node::FreeArrayBufferAllocator(allocator_);
  {
    // The window side wakes the loop no more.
    std::lock_guard<std::mutex> hold(lock_);
    wake_closed_ = true;
  }
  uv_close(reinterpret_cast<uv_handle_t*>(&wake_), nullptr);
  uv_run(&loop_, UV_RUN_DEFAULT);
  uv_loop_close(&loop_);
  if (closing_ && !terminated()) {
    PostToHost([](WorkerThreadHost* host) { host->OnWorkerClosed(); });
  }
}

bool DedicatedWorkerThread::SetUp(v8::Isolate* isolate) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = v8::Context::New(isolate);
  context_.Reset(isolate, context);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::External> self = v8::External::New(isolate, this);
  v8::Local<v8::Object> natives = v8::Object::New(isolate);
  const std::pair<const char*, v8::FunctionCallback> kNatives[] = {
      {"postMessage", &NativePostMessage},
      {"close", &NativeClose},
      {"importScripts", &NativeImportScripts},
      {"setTimer", &NativeSetTimer},
      {"clearTimer", &NativeClearTimer},
      {"console", &NativeConsole},
  };
  for (const auto& [name, callback] : kNatives) {
    v8::Local<v8::Function> function;
    if (!v8::Function::New(context, callback, self).ToLocal(&function) ||
        !natives
             ->Set(context, v8::String::NewFromUtf8(isolate, name)
                                .ToLocalChecked(),
                   function)
             .FromMaybe(false)) {
      return false;
    }
  }
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> factory;
  v8::Local<v8::Value> dispatchers;
  v8::Local<v8::String> href;
  if (!v8::String::NewFromUtf8(isolate, url_.data(), v8::NewStringType::kNormal,
                               static_cast<int>(url_.size()))
           .ToLocal(&href) ||
      !v8::Script::Compile(context,
                           v8::String::NewFromUtf8Literal(isolate,
                                                          kWorkerBootstrap))
           .ToLocal(&script) ||
      !script->Run(context).ToLocal(&factory) || !factory->IsFunction()) {
    return false;
  }
  v8::Local<v8::Value> argv[] = {natives, context->Global(), href};
  if (!factory.As<v8::Function>()
           ->Call(context, v8::Undefined(isolate), 3, argv)
           .ToLocal(&dispatchers) ||
      !dispatchers->IsArray()) {
    return false;
  }
  v8::Local<v8::Value> message;
  v8::Local<v8::Value> message_error;
  v8::Local<v8::Value> error;
  if (!dispatchers.As<v8::Array>()->Get(context, 0).ToLocal(&message) ||
      !dispatchers.As<v8::Array>()->Get(context, 1).ToLocal(&message_error) ||
      !dispatchers.As<v8::Array>()->Get(context, 2).ToLocal(&error) ||
      !message->IsFunction() || !message_error->IsFunction() ||
      !error->IsFunction()) {
    return false;
  }
  dispatch_message_.Reset(isolate, message.As<v8::Function>());
  dispatch_message_error_.Reset(isolate, message_error.As<v8::Function>());
  dispatch_error_.Reset(isolate, error.As<v8::Function>());
  return true;
}

void DedicatedWorkerThread::RunScript(const std::string& source,
                                      const std::string& url) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> text;
  v8::Local<v8::String> name;
  if (!v8::String::NewFromUtf8(isolate, source.data(),
                               v8::NewStringType::kNormal,
                               static_cast<int>(source.size()))
           .ToLocal(&text) ||
      !v8::String::NewFromUtf8(isolate, url.data(), v8::NewStringType::kNormal,
                               static_cast<int>(url.size()))
           .ToLocal(&name)) {
    return;
  }
  v8::ScriptOrigin origin(isolate, name);
  v8::Local<v8::Script> script;
  if (!v8::Script::Compile(context, text, &origin).ToLocal(&script) ||
      script->Run(context).IsEmpty()) {
    ReportException(try_catch);
  }
  if (!try_catch.HasTerminated())
    isolate->PerformMicrotaskCheckpoint();
}

void DedicatedWorkerThread::ReportException(const v8::TryCatch& try_catch) {
  if (!try_catch.HasCaught() || try_catch.HasTerminated() || terminated())
    return;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Message> message = try_catch.Message();
  std::string text = "Uncaught " + Utf8(isolate, try_catch.Exception());
  std::string filename = url_;
  int line = 0;
  int column = 0;
  if (!message.IsEmpty()) {
    text = Utf8(isolate, message->Get());
    filename = Utf8(isolate, message->GetScriptResourceName());
    line = message->GetLineNumber(context).FromMaybe(0);
    column = message->GetStartColumn(context).FromMaybe(0) + 1;
  }
  // The worker's own error handlers first; what they prevent stays here. An
  // error of those handlers goes straight to the window side.
  if (!dispatching_error_ && !dispatch_error_.IsEmpty()) {
    dispatching_error_ = true;
    v8::TryCatch nested(isolate);
    v8::Local<v8::Value> argv[] = {
        v8::String::NewFromUtf8(isolate, text.c_str()).ToLocalChecked(),
        v8::String::NewFromUtf8(isolate, filename.c_str()).ToLocalChecked(),
        v8::Integer::New(isolate, line), v8::Integer::New(isolate, column),
        try_catch.Exception()};
    v8::Local<v8::Value> prevented;
    const bool ran = dispatch_error_.Get(isolate)
                         ->Call(context, v8::Undefined(isolate), 5, argv)
                         .ToLocal(&prevented);
    if (!ran)
      ReportException(nested);
    dispatching_error_ = false;
    if (nested.HasTerminated() || (ran && prevented->IsTrue()))
      return;
  }
  PostToHost(
      [](WorkerThreadHost* host, std::string text, std::string filename,
         int line, int column) {
        host->OnWorkerError(std::move(text), std::move(filename), line,
                            column);
      },
      std::move(text), std::move(filename), line, column);
}

void DedicatedWorkerThread::StopLoop() {
  uv_stop(&loop_);
}

// static
void DedicatedWorkerThread::OnWake(uv_async_t* handle) {
  auto* self = static_cast<DedicatedWorkerThread*>(handle->data);
  if (self->terminated() || self->closing_) {
    self->StopLoop();
    return;
  }
  self->DeliverMessages();
}

void DedicatedWorkerThread::DeliverMessages() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  for (;;) {
    WorkerMessage message;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (terminated_ || inbox_.empty())
        break;
      message = std::move(inbox_.front());
      inbox_.pop_front();
    }
    if (closing_)
      break;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = context_.Get(isolate);
    v8::Context::Scope context_scope(context);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> data;
    bool readable = false;
    {
      v8::TryCatch quiet(isolate);
      readable = DeserializeWorkerMessage(context, message).ToLocal(&data);
    }
    v8::Local<v8::Function> dispatch =
        readable ? dispatch_message_.Get(isolate)
                 : dispatch_message_error_.Get(isolate);
    v8::Local<v8::Value> argv[] = {readable ? data
                                            : v8::Null(isolate).As<v8::Value>()};
    if (dispatch->Call(context, v8::Undefined(isolate), 1, argv).IsEmpty())
      ReportException(try_catch);
    if (try_catch.HasTerminated())
      break;
    isolate->PerformMicrotaskCheckpoint();
  }
  if (closing_ || terminated())
    StopLoop();
}

// static
void DedicatedWorkerThread::OnTimer(uv_timer_t* handle) {
  auto* timer = static_cast<Timer*>(handle->data);
  timer->owner->FireTimer(timer);
}

void DedicatedWorkerThread::FireTimer(Timer* timer) {
  if (terminated() || closing_) {
    StopLoop();
    return;
  }
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Function> callback = timer->callback.Get(isolate);
  v8::Local<v8::Array> arguments = timer->arguments.Get(isolate);
  const int32_t id = timer->id;
  if (!timer->repeat) {
    // A one-shot timer is done before its callback runs.
    auto it = timers_.find(id);
    Timer* done = it->second.release();
    timers_.erase(it);
    done->callback.Reset();
    done->arguments.Reset();
    uv_close(reinterpret_cast<uv_handle_t*>(&done->handle),
             [](uv_handle_t* handle) {
               delete static_cast<Timer*>(handle->data);
             });
  }
  std::vector<v8::Local<v8::Value>> argv;
  for (uint32_t i = 0; i < arguments->Length(); ++i) {
    v8::Local<v8::Value> value;
    if (arguments->Get(context, i).ToLocal(&value))
      argv.push_back(value);
  }
  v8::TryCatch try_catch(isolate);
  if (callback
          ->Call(context, context->Global(), static_cast<int>(argv.size()),
                 argv.data())
          .IsEmpty()) {
    ReportException(try_catch);
  }
  if (try_catch.HasTerminated() || terminated() || closing_) {
    StopLoop();
    return;
  }
  isolate->PerformMicrotaskCheckpoint();
}

// ---- natives ----

namespace {

DedicatedWorkerThread* ThreadOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  return static_cast<DedicatedWorkerThread*>(
      info.Data().As<v8::External>()->Value());
}

}  // namespace

// static
void DedicatedWorkerThread::NativePostMessage(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  DedicatedWorkerThread* self = ThreadOf(info);
  v8::Isolate* isolate = info.GetIsolate();
  WorkerMessage message;
  if (!SerializeWorkerMessage(isolate->GetCurrentContext(), info[0], info[1],
                              &message)) {
    return;
  }
  if (self->closing_)
    return;
  self->PostToHost(
      [](WorkerThreadHost* host, WorkerMessage message) {
        host->OnWorkerMessage(std::move(message));
      },
      std::move(message));
}

// static
void DedicatedWorkerThread::NativeClose(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  DedicatedWorkerThread* self = ThreadOf(info);
  // The running task finishes; nothing after it runs.
  self->closing_ = true;
  self->StopLoop();
}

// static
void DedicatedWorkerThread::NativeImportScripts(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  DedicatedWorkerThread* self = ThreadOf(info);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!info[0]->IsArray())
    return;
  v8::Local<v8::Array> list = info[0].As<v8::Array>();
  std::vector<std::string> urls;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!list->Get(context, i).ToLocal(&item))
      return;
    urls.push_back(Utf8(isolate, item));
  }
  // Every script is fetched before any runs, in order.
  std::vector<std::shared_ptr<WorkerScriptWait>> waits;
  for (const std::string& url : urls) {
    auto wait = std::make_shared<WorkerScriptWait>();
    waits.push_back(wait);
    self->PostToHost(
        [](WorkerThreadHost* host, std::string url,
           std::shared_ptr<WorkerScriptWait> wait) {
          host->OnWorkerImport(std::move(url), std::move(wait));
        },
        url, wait);
  }
  for (const auto& wait : waits) {
    std::unique_lock<std::mutex> hold(self->lock_);
    self->wait_changed_.wait(
        hold, [&] { return wait->done || self->terminated_; });
    if (self->terminated_)
      return;  // the isolate is terminating
    if (!wait->ok) {
      const std::string text =
          "Failed to execute 'importScripts': " + wait->failure;
      v8::Local<v8::Value> error = v8::Exception::Error(
          v8::String::NewFromUtf8(isolate, text.c_str()).ToLocalChecked());
      error.As<v8::Object>()
          ->CreateDataProperty(
              context, v8::String::NewFromUtf8Literal(isolate, "name"),
              v8::String::NewFromUtf8Literal(isolate, "NetworkError"))
          .FromMaybe(false);
      isolate->ThrowException(error);
      return;
    }
  }
  for (const auto& wait : waits) {
    v8::Local<v8::String> text;
    v8::Local<v8::String> name;
    if (!v8::String::NewFromUtf8(isolate, wait->source.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(wait->source.size()))
             .ToLocal(&text) ||
        !v8::String::NewFromUtf8(isolate, wait->url.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(wait->url.size()))
             .ToLocal(&name)) {
      return;
    }
    v8::ScriptOrigin origin(isolate, name);
    v8::Local<v8::Script> script;
    // What a script throws goes on to importScripts' caller.
    if (!v8::Script::Compile(context, text, &origin).ToLocal(&script) ||
        script->Run(context).IsEmpty()) {
      return;
    }
  }
}

// static
void DedicatedWorkerThread::NativeSetTimer(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  DedicatedWorkerThread* self = ThreadOf(info);
  v8::Isolate* isolate = info.GetIsolate();
  // Strings of code are not compiled: such a timer does nothing.
  if (!info[0]->IsFunction() || !info[2]->IsArray()) {
    info.GetReturnValue().Set(0);
    return;
  }
  auto timer = std::make_unique<Timer>();
  timer->owner = self;
  timer->id = ++self->last_timer_id_;
  timer->repeat = info[3]->BooleanValue(isolate);
  timer->delay = TimerDelay(info[1]->NumberValue(isolate->GetCurrentContext())
                                .FromMaybe(0));
  timer->callback.Reset(isolate, info[0].As<v8::Function>());
  timer->arguments.Reset(isolate, info[2].As<v8::Array>());
  uv_timer_init(&self->loop_, &timer->handle);
  timer->handle.data = timer.get();
  uv_timer_start(&timer->handle, &DedicatedWorkerThread::OnTimer,
                 timer->delay, timer->repeat ? (timer->delay ? timer->delay : 1)
                                             : 0);
  const int32_t id = timer->id;
  self->timers_.emplace(id, std::move(timer));
  info.GetReturnValue().Set(id);
}

// static
void DedicatedWorkerThread::NativeClearTimer(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  DedicatedWorkerThread* self = ThreadOf(info);
  const int32_t id =
      info[0]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
  auto it = self->timers_.find(id);
  if (it == self->timers_.end())
    return;
  Timer* timer = it->second.release();
  self->timers_.erase(it);
  timer->callback.Reset();
  timer->arguments.Reset();
  uv_timer_stop(&timer->handle);
  uv_close(reinterpret_cast<uv_handle_t*>(&timer->handle),
           [](uv_handle_t* handle) { delete static_cast<Timer*>(handle->data); });
}

// static
void DedicatedWorkerThread::NativeConsole(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  DedicatedWorkerThread* self = ThreadOf(info);
  v8::Isolate* isolate = info.GetIsolate();
  int level =
      info[0]->Int32Value(isolate->GetCurrentContext()).FromMaybe(1);
  if (level < 0 || level > 3)
    level = 1;
  self->PostToHost(
      [](WorkerThreadHost* host, int level, std::string text) {
        host->OnWorkerConsole(level, std::move(text));
      },
      level, Utf8(isolate, info[1]));
}

}  // namespace engine
