// The script-facing URL loader: options, the engine loader, the body reader
// on the Network thread and the events.
#include "browser/api/js_url_loader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/api/js_upload_body_pipe.h"
#include "browser/api/member_function_template.h"
#include "browser/api/once_callback_function.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_main_parts.h"
#include "browser/net/browser_network_service.h"
#include "common/api/utility_loader_factory_record.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"

namespace vornelle {

namespace {

// The most bytes one data event carries.
constexpr size_t kMaxChunkSize = 256 * 1024;

// Event names.
constexpr char kRedirectEvent[] = "redirect";
constexpr char kUploadProgressEvent[] = "upload-progress";
constexpr char kResponseStartedEvent[] = "response-started";
// Carries the bytes as an ArrayBuffer and a resume function. The next data event waits until
// script has called that function.
constexpr char kDataEvent[] = "data";
constexpr char kDownloadProgressEvent[] = "download-progress";
// Has no arguments. It comes after the engine loader has reported success and the queued chunks
// have been emitted; it does not wait for the last chunk's resume.
constexpr char kCompleteEvent[] = "complete";
constexpr char kErrorEvent[] = "error";

// Sorted (name, value) tables; exact, case-sensitive names.
template <typename T>
struct NamedValue {
  std::string_view name;
  T value;
};

// A binary search, so a table must stay sorted by name or it misses names it holds. In
// kRedirectModes "follow" finds its row, while "foo" lands on "manual", whose name differs, and
// gives nothing.
template <typename T, size_t N>
std::optional<T> LookUp(const std::array<NamedValue<T>, N>& table,
                        std::string_view name) {
  auto found =
      std::lower_bound(table.begin(), table.end(), name,
                       [](const NamedValue<T>& row, std::string_view key) {
                         return row.name < key;
                       });
  if (found == table.end() || found->name != name)
    return std::nullopt;
  return found->value;
}

// clang-format off
constexpr std::array<NamedValue<engine::CredentialsMode>, 3> kCredentialsModes = {{
    {"include", engine::CredentialsMode::kInclude},
    {"omit", engine::CredentialsMode::kOmit},
    {"same-origin", engine::CredentialsMode::kSameOrigin},
}};
// The service keeps no HTTP cache; the flags say what a cache would do.
constexpr std::array<NamedValue<int32_t>, 6> kCacheModes = {{
    {"default", engine::kLoadNormal},
    {"force-cache", engine::kLoadSkipCacheValidation},
    {"no-cache", engine::kLoadValidateCache},
    {"no-store", engine::kLoadDisableCache},
    {"only-if-cached", engine::kLoadOnlyFromCache | engine::kLoadSkipCacheValidation},
    {"reload", engine::kLoadBypassCache},
}};
constexpr std::array<NamedValue<engine::RedirectMode>, 3> kRedirectModes = {{
    {"error", engine::RedirectMode::kError},
    {"follow", engine::RedirectMode::kFollow},
    {"manual", engine::RedirectMode::kManual},
}};
// The caller puts the policy word in lower case before the lookup, so the names here must be lower
// case. The empty name sorts first.
constexpr std::array<NamedValue<engine::ReferrerPolicy>, 9> kReferrerPolicies = {{
    {"", engine::ReferrerPolicy::kDefault},
    {"no-referrer", engine::ReferrerPolicy::kNever},
    {"no-referrer-when-downgrade", engine::ReferrerPolicy::kNoReferrerWhenDowngrade},
    {"origin", engine::ReferrerPolicy::kOrigin},
    {"origin-when-cross-origin", engine::ReferrerPolicy::kOriginWhenCrossOrigin},
    {"same-origin", engine::ReferrerPolicy::kSameOrigin},
    {"strict-origin", engine::ReferrerPolicy::kStrictOrigin},
    {"strict-origin-when-cross-origin", engine::ReferrerPolicy::kStrictOriginWhenCrossOrigin},
    {"unsafe-url", engine::ReferrerPolicy::kAlways},
}};
constexpr std::array<NamedValue<engine::RequestDestination>, 12> kDestinations = {{
    {"", engine::RequestDestination::kEmpty},
    {"document", engine::RequestDestination::kDocument},
    {"font", engine::RequestDestination::kFont},
    {"iframe", engine::RequestDestination::kIframe},
    {"image", engine::RequestDestination::kImage},
    {"ping", engine::RequestDestination::kPing},
    {"script", engine::RequestDestination::kScript},
    {"serviceworker", engine::RequestDestination::kServiceWorker},
    {"style", engine::RequestDestination::kStyle},
    {"websocket", engine::RequestDestination::kWebSocket},
    {"worker", engine::RequestDestination::kWorker},
    {"xhr", engine::RequestDestination::kXhr},
}};
// clang-format on

v8::Local<v8::String> ToScriptString(v8::Isolate* isolate,
                                     std::string_view text) {
  // Text that cannot be made into a script string becomes the empty string, so callers always get
  // a usable handle.
  v8::Local<v8::String> result;
  if (!engine::StringToScript(isolate, text).ToLocal(&result))
    return v8::String::Empty(isolate);
  return result;
}

void SetField(v8::Local<v8::Context> context,
              v8::Local<v8::Object> object,
              std::string_view name,
              v8::Local<v8::Value> value) {
  // A failed set is passed over: the field is then missing from the record, and the rest is still
  // filled in.
  object->Set(context, ToScriptString(context->GetIsolate(), name), value)
      .FromMaybe(false);
}

// The value of options[name]; empty when absent or undefined.
v8::Local<v8::Value> ReadOption(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> options,
                                std::string_view name) {
  // null is not treated as absent; it is returned, and the type checks in the callers then turn it
  // down.
  v8::Local<v8::Value> value;
  if (!options->Get(context, ToScriptString(context->GetIsolate(), name))
           .ToLocal(&value) ||
      value->IsUndefined()) {
    return {};
  }
  return value;
}

// A value of another type counts as absent and is not converted: method: 5 leaves the method that
// the request record starts with.
std::optional<std::string> ReadStringOption(v8::Local<v8::Context> context,
                                            v8::Local<v8::Object> options,
                                            std::string_view name) {
  v8::Local<v8::Value> value = ReadOption(context, options, name);
  if (value.IsEmpty() || !value->IsString())
    return std::nullopt;
  std::string text;
  if (!engine::ConvertFromScript(context->GetIsolate(), value, &text))
    return std::nullopt;
  return text;
}

bool ReadBoolOption(v8::Local<v8::Context> context,
                    v8::Local<v8::Object> options,
                    std::string_view name) {
  v8::Local<v8::Value> value = ReadOption(context, options, name);
  // Takes nothing but the boolean true; 1 or "true" count as false.
  return !value.IsEmpty() && value->IsBoolean() && value->IsTrue();
}

// An Error for a failed load: message "net::ERR_...", code and codeName.
v8::Local<v8::Value> MakeNetError(v8::Isolate* isolate, int error_code) {
  std::string name = engine::NetErrorToString(error_code);
  v8::Local<v8::Value> error =
      v8::Exception::Error(ToScriptString(isolate, "net::" + name));
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (error->IsObject()) {
    SetField(context, error.As<v8::Object>(), "code",
             v8::Integer::New(isolate, error_code));
    // The name without the "net::" of the message, so script can compare it directly: the message
    // "net::ERR_UNKNOWN_URL_SCHEME" goes with the codeName "ERR_UNKNOWN_URL_SCHEME".
    SetField(context, error.As<v8::Object>(), "codeName",
             ToScriptString(isolate, name));
  }
  return error;
}

// {name: [values...]} in the order the lines came.
v8::Local<v8::Object> HeadersToScript(
    v8::Isolate* isolate,
    const engine::ResponseHeaderBlock& block) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> headers = v8::Object::New(isolate);
  for (const engine::ResponseHeaderBlock::Line& line : block.lines()) {
    // Names are put in lower case so that lines differing in case share one entry: "Set-Cookie: a"
    // and "set-cookie: b" become {"set-cookie": ["a", "b"]}.
    std::string name = line.name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    v8::Local<v8::String> key = ToScriptString(isolate, name);
    v8::Local<v8::Value> existing;
    v8::Local<v8::Array> values;
    // The array test does more than tell first from later lines: a header called "constructor"
    // finds the function inherited from Object.prototype, which is no array, and so gets a list of
    // its own.
    if (headers->Get(context, key).ToLocal(&existing) && existing->IsArray()) {
      values = existing.As<v8::Array>();
    } else {
      values = v8::Array::New(isolate);
      headers->Set(context, key, values).FromMaybe(false);
    }
    values->Set(context, values->Length(), ToScriptString(isolate, line.value))
        .FromMaybe(false);
  }
  return headers;
}

v8::Local<v8::Object> ResponseHeadToScript(
    v8::Isolate* isolate,
    const engine::LoaderResponseHead& head) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> record = v8::Object::New(isolate);
  SetField(context, record, "statusCode",
           v8::Integer::New(isolate, head.status_code));
  SetField(context, record, "statusMessage",
           ToScriptString(isolate, head.status_text));
  SetField(context, record, "httpVersion",
           ToScriptString(isolate, head.http_version));
  SetField(context, record, "headers", HeadersToScript(isolate, head.headers));
  // Beside the grouped headers, the raw list keeps one {key, value} pair per line, in order and
  // with the name's case unchanged.
  v8::Local<v8::Array> raw = v8::Array::New(isolate);
  for (const engine::ResponseHeaderBlock::Line& line : head.headers.lines()) {
    v8::Local<v8::Object> pair = v8::Object::New(isolate);
    SetField(context, pair, "key", ToScriptString(isolate, line.name));
    SetField(context, pair, "value", ToScriptString(isolate, line.value));
    raw->Set(context, raw->Length(), pair).FromMaybe(false);
  }
  SetField(context, record, "rawHeaders", raw);
  SetField(context, record, "mimeType",
           ToScriptString(isolate, head.mime_type));
  SetField(context, record, "charset", ToScriptString(isolate, head.charset));
  // A script number, since v8::Integer takes 32 bits and a body can be longer than that. Whole
  // numbers stay exact up to 2^53.
  SetField(context, record, "contentLength",
           v8::Number::New(isolate, static_cast<double>(head.content_length)));
  SetField(context, record, "remoteAddress",
           ToScriptString(isolate, head.remote_ip));
  SetField(context, record, "remotePort",
           v8::Integer::New(isolate, head.remote_port));
  return record;
}

// Builds a plain copy for the listener. Changing it does not alter where the request goes, because
// FollowRedirect() passes nothing from it back.
v8::Local<v8::Object> RedirectToScript(
    v8::Isolate* isolate,
    const engine::UrlRedirectRecord& redirect) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> record = v8::Object::New(isolate);
  SetField(context, record, "statusCode",
           v8::Integer::New(isolate, redirect.status_code));
  SetField(context, record, "newMethod",
           ToScriptString(isolate, redirect.new_method));
  SetField(context, record, "newUrl",
           ToScriptString(isolate, redirect.new_url.spec()));
  SetField(context, record, "newSiteForCookies",
           ToScriptString(isolate, redirect.new_site_for_cookies.spec()));
  SetField(context, record, "referrer",
           ToScriptString(isolate, redirect.new_referrer.url.spec()));
  return record;
}

// The context of the session options: `partition` names one ("persist:"
// names a persistent one, any other name one in memory); the default
// session otherwise.
EmbedderBrowserContext* ChooseBrowserContext(v8::Local<v8::Context> context,
                                             v8::Local<v8::Object> options) {
  constexpr std::string_view kPersistPrefix = "persist:";
  std::optional<std::string> partition =
      ReadStringOption(context, options, "partition");
  if (!partition || partition->empty())
    return EmbedderBrowserContext::GetDefault();
  // "persist:mail" opens "mail" on disk and "mail" opens one in memory. The rule has to agree with
  // JsSession::BrowserContextForPartition(), or a page and a request naming the same partition
  // would use different contexts.
  if (partition->starts_with(kPersistPrefix)) {
    return EmbedderBrowserContext::FromPartition(
        std::string_view(*partition).substr(kPersistPrefix.size()),
        /*in_memory=*/false);
  }
  return EmbedderBrowserContext::FromPartition(*partition, /*in_memory=*/true);
}

// Takes what `consumer` holds now, up to one chunk, into `*chunk`; the
// result of the last read tells whether the body ended. The bytes are read
// into a buffer of the largest chunk size, left uninitialised, which a chunk
// filling at least half of it keeps, so the array buffer takes it over
// without a copy; a smaller chunk is copied into a buffer of its size
// instead, and the large one stays with the thread for the next read (a
// 1 KiB body costs no 256 KiB buffer).
engine::ipc::DataPipeResult ReadAvailableChunk(
    engine::ipc::DataPipeConsumer* consumer,
    JsUrlLoader::BodyChunk* chunk) {
  // One spare buffer per thread, since both the UI thread and the pipe thread read chunks. It is
  // empty while a read uses it and after a large chunk has kept it.
  thread_local std::unique_ptr<uint8_t[]> spare;
  std::unique_ptr<uint8_t[]> buffer =
      spare ? std::move(spare) : std::make_unique_for_overwrite<uint8_t[]>(
                                     kMaxChunkSize);
  size_t filled = 0;
  engine::ipc::DataPipeResult result = engine::ipc::DataPipeResult::kOk;
  // Reads until the buffer is full or the pipe gives something other than kOk. A full buffer
  // returns kOk even when the body ends right there; the next call then reports the end with no
  // bytes.
  while (filled < kMaxChunkSize) {
    size_t read = 0;
    result = consumer->Read(
        std::span<uint8_t>(buffer.get() + filled, kMaxChunkSize - filled),
        &read);
    if (result != engine::ipc::DataPipeResult::kOk)
      break;
    filled += read;
  }
  chunk->size = filled;
  // The limit is 128 KiB. A chunk of 200 KiB keeps the buffer, leaving 56 KiB of it unused, and
  // the next read allocates a new one; a chunk of 1 KiB is copied and the buffer becomes the
  // spare.
  if (filled >= kMaxChunkSize / 2) {
    chunk->bytes = std::move(buffer);
    return result;
  }
  // With nothing read, bytes stays null and size 0; callers test the size before they use the
  // chunk.
  if (filled > 0) {
    chunk->bytes = std::make_unique_for_overwrite<uint8_t[]>(filled);
    std::copy_n(buffer.get(), filled, chunk->bytes.get());
  }
  spare = std::move(buffer);
  return result;
}

}  // namespace

// Reads the response body off its pipe on the Network thread (an IO pump, so
// the pipe can be watched there) and hands it to the loader one chunk at a
// time. It reads a few chunks ahead: while script holds a chunk, the next
// ones are read and wait on the UI thread, so resume() hands one over
// without a trip to the Network thread; no more is read until a resume comes
// back. Created
// and driven from the UI thread; every other method and all state are the
// Network thread's, and the last reference is dropped there (Stop() posts
// one).
class JsUrlLoader::BodyReader
    : public engine::RefCountedThreadSafe<BodyReader> {
 public:
  // Must run on the UI thread, because ui_ is the runner of the current thread and the chunks are
  // posted there. The loader pointer is weak, so chunks on their way to a deleted loader are
  // dropped.
  BodyReader(engine::scoped_refptr<engine::SingleThreadTaskRunner> network,
             engine::WeakPtr<JsUrlLoader> loader)
      : network_(std::move(network)),
        ui_(engine::SingleThreadTaskRunner::GetCurrentDefault()),
        loader_(std::move(loader)) {}

  // With |chunk_given|, a chunk was handed over before the reader started
  // (it waits for its resume).
  void Start(engine::ipc::DataPipeConsumer consumer, bool chunk_given) {
    network_->PostTask(FROM_HERE, engine::BindOnce(&BodyReader::StartOnNetwork,
                                                   engine::WrapRefCounted(this),
                                                   std::move(consumer),
                                                   chunk_given));
  }
  // Script took a chunk's resume().
  void Resume() {
    network_->PostTask(FROM_HERE,
                       engine::BindOnce(&BodyReader::ResumeOnNetwork,
                                        engine::WrapRefCounted(this)));
  }
  void Stop() {
    // Posted like Start() and Resume(), so it takes effect after them. Chunks already posted to
    // the UI thread still arrive there, where running_ turns them away.
    network_->PostTask(FROM_HERE,
                       engine::BindOnce(&BodyReader::StopOnNetwork,
                                        engine::WrapRefCounted(this)));
  }

 private:
  friend class engine::RefCountedThreadSafe<BodyReader>;
  // The chunk script holds and those read ahead.
  static constexpr int kMaxUnresumedChunks = 4;

  ~BodyReader() = default;

  void StartOnNetwork(engine::ipc::DataPipeConsumer consumer,
                      bool chunk_given) {
    if (stopped_)
      return;
    consumer_ = std::move(consumer);
    // Counts the chunk that the loader took from the pipe itself. With it, three more are read
    // ahead, as 1 + 3 reaches the limit of 4; each resume lowers the count by one and lets one
    // more be read.
    unresumed_chunks_ = chunk_given ? 1 : 0;
    ReadOnNetwork();
  }

  void ResumeOnNetwork() {
    // Kept from going below zero, which would let more chunks than the limit be read ahead.
    if (unresumed_chunks_ > 0)
      --unresumed_chunks_;
    ReadOnNetwork();
  }

  // Runs on start, after each resume and when the watcher sees bytes. It stops for one of three
  // reasons: the limit is reached (a resume continues it), the pipe is empty (the watcher
  // continues it), or the body has ended.
  void ReadOnNetwork() {
    while (!stopped_ && consumer_.is_valid() &&
           unresumed_chunks_ < kMaxUnresumedChunks) {
      BodyChunk chunk;
      const engine::ipc::DataPipeResult result =
          ReadAvailableChunk(&consumer_, &chunk);
      const bool ended = result == engine::ipc::DataPipeResult::kPeerClosed;
      if (chunk.size > 0) {
        // Counted when posted, not when script sees it, so chunks still on their way to the UI
        // thread use up the limit too.
        ++unresumed_chunks_;
        ui_->PostTask(FROM_HERE, engine::BindOnce(&JsUrlLoader::OnBodyChunk,
                                                  loader_, std::move(chunk)));
      }
      if (ended) {
        // The end follows the last chunk.
        StopOnNetwork();
        ui_->PostTask(FROM_HERE,
                      engine::BindOnce(&JsUrlLoader::OnBodyEnd, loader_));
        return;
      }
      // Nothing was read and the body is still open, so wait. After a short chunk the loop goes
      // round once more and arrives here with an empty one.
      if (chunk.size == 0) {
        WaitForBytes();
        return;
      }
    }
  }

  void WaitForBytes() {
    if (watcher_) {
      watcher_->Arm();
      return;
    }
    watcher_ = std::make_unique<engine::ipc::DataPipeWatcher>();
    if (!watcher_->Watch(consumer_,
                         engine::BindRepeating(&BodyReader::ReadOnNetwork,
                                               engine::WrapRefCounted(this)))) {
      StopOnNetwork();
      ui_->PostTask(FROM_HERE,
                    engine::BindOnce(&JsUrlLoader::OnBodyEnd, loader_));
    }
  }

  void StopOnNetwork() {
    // Stays set for good: a Resume() task that arrives after the stop finds it and reads nothing.
    stopped_ = true;
    // The watcher's callback holds a reference to this reader; dropping the
    // watcher breaks the cycle.
    watcher_.reset();
    consumer_.Close();
  }

  const engine::scoped_refptr<engine::SingleThreadTaskRunner> network_;
  const engine::scoped_refptr<engine::SingleThreadTaskRunner> ui_;
  const engine::WeakPtr<JsUrlLoader> loader_;
  // Network thread.
  engine::ipc::DataPipeConsumer consumer_;
  // Made on the first wait and armed again on later ones. Its callback keeps the reader alive, so
  // it has to be dropped for the reader to be freed.
  std::unique_ptr<engine::ipc::DataPipeWatcher> watcher_;
  // Chunks handed over whose resume has not come back.
  int unresumed_chunks_ = 0;
  bool stopped_ = false;
};

// static
v8::Local<v8::Value> JsUrlLoader::CreateFromScript(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> first = arguments->PeekNext();
  // A function is an object to V8 as well, so it is refused by a test of its own.
  if (first.IsEmpty() || !first->IsObject() || first->IsFunction()) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (options) must be an object");
    return v8::Undefined(isolate);
  }
  v8::Local<v8::Object> options = first.As<v8::Object>();

  engine::ResourceRequestRecord request;
  if (std::optional<std::string> method =
          ReadStringOption(context, options, "method")) {
    request.method = *method;
  }
  std::optional<std::string> url_text =
      ReadStringOption(context, options, "url");
  // A url that is missing or not a string goes through the same validity check as a malformed one,
  // with the same TypeError.
  request.url =
      url_text ? engine::CanonicalUrl(*url_text) : engine::CanonicalUrl();
  if (!request.url.is_valid()) {
    arguments->ThrowTypeErrorWithMessage("Invalid URL");
    return v8::Undefined(isolate);
  }
  // The request counts as coming from its own URL's site; script has no option to name another
  // one.
  request.site_for_cookies = request.url;
  if (std::optional<std::string> referrer =
          ReadStringOption(context, options, "referrer")) {
    request.referrer.url = engine::CanonicalUrl(*referrer);
  }
  if (std::optional<std::string> policy =
          ReadStringOption(context, options, "referrerPolicy")) {
    // This option alone is matched without regard to case, so "No-Referrer" works, while a
    // destination or redirect word must be written exactly.
    std::string lower = *policy;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (std::optional<engine::ReferrerPolicy> value =
            LookUp(kReferrerPolicies, lower)) {
      request.referrer.policy = *value;
    }
  }
  if (std::optional<std::string> name =
          ReadStringOption(context, options, "destination")) {
    // An unknown word is ignored without an error and leaves the value that the request record
    // starts with. The same holds for redirect, referrerPolicy and cache.
    if (std::optional<engine::RequestDestination> value =
            LookUp(kDestinations, *name)) {
      request.destination = *value;
    }
  }
  if (std::optional<std::string> name =
          ReadStringOption(context, options, "redirect")) {
    if (std::optional<engine::RedirectMode> value =
            LookUp(kRedirectModes, *name)) {
      request.redirect_mode = *value;
    }
  }
  // Set when the word is a known one. A recognised credentials option wins over useSessionCookies;
  // without one, credentials are omitted unless useSessionCookies is true. So credentials:
  // "sometimes" alone ends as kOmit, and "include" holds even with useSessionCookies: false.
  bool credentials_given = false;
  if (std::optional<std::string> name =
          ReadStringOption(context, options, "credentials")) {
    if (std::optional<engine::CredentialsMode> value =
            LookUp(kCredentialsModes, *name)) {
      request.credentials_mode = *value;
      credentials_given = true;
    }
  }
  if (!credentials_given &&
      !ReadBoolOption(context, options, "useSessionCookies"))
    request.credentials_mode = engine::CredentialsMode::kOmit;
  if (std::optional<std::string> name =
          ReadStringOption(context, options, "cache")) {
    if (std::optional<int32_t> flags = LookUp(kCacheModes, *name))
      request.load_flags |= *flags;
  }

  v8::Local<v8::Value> headers = ReadOption(context, options, "headers");
  if (!headers.IsEmpty() && headers->IsObject()) {
    v8::Local<v8::Object> object = headers.As<v8::Object>();
    v8::Local<v8::Array> names;
    // An empty result means that script code, such as a proxy trap, has thrown. That exception is
    // already pending, so no other is thrown over it.
    if (!object->GetOwnPropertyNames(context).ToLocal(&names))
      return v8::Undefined(isolate);
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> key;
      v8::Local<v8::Value> value;
      std::string name;
      std::string text;
      if (!names->Get(context, i).ToLocal(&key) ||
          !object->Get(context, key).ToLocal(&value) ||
          !engine::ConvertFromScript(isolate, key, &name)) {
        return v8::Undefined(isolate);
      }
      // Header values are not converted: a number such as 5 is a TypeError that names the header.
      if (!value->IsString() ||
          !engine::ConvertFromScript(isolate, value, &text)) {
        arguments->ThrowTypeErrorWithMessage("The value of header \"" + name +
                                             "\" must be a string");
        return v8::Undefined(isolate);
      }
      if (!engine::IsValidHeaderName(name)) {
        arguments->ThrowTypeErrorWithMessage("Invalid header name: \"" + name +
                                             "\"");
        return v8::Undefined(isolate);
      }
      if (!engine::IsValidHeaderValue(text)) {
        arguments->ThrowTypeErrorWithMessage("Invalid value of header \"" +
                                             name + "\"");
        return v8::Undefined(isolate);
      }
      request.headers.SetHeader(name, text);
    }
  }

  engine::scoped_refptr<engine::UrlLoaderFactory> factory;
  // Where the body pipes are watched: the Network thread in the main
  // process, the script's own thread (an IO pump) in a utility process.
  engine::scoped_refptr<engine::SingleThreadTaskRunner> pipe_runner;
  // Having a factory in this record is what marks a utility process here, and the loader is told
  // so below through the same test.
  UtilityLoaderFactoryRecord* utility = GetUtilityLoaderFactoryRecord();
  if (utility->has_factory()) {
    // A utility process has no sessions: every request goes through the
    // factory the main process bound for it, which checks it again.
    factory = utility->GetFactory();
    pipe_runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  } else {
    // The factory: the context's network for http(s), the local loaders for
    // file: and data:. Sessions register no custom protocols yet, so any
    // other scheme goes to the network, which refuses it with
    // ERR_UNKNOWN_URL_SCHEME.
    EmbedderMainParts* parts = EmbedderMainParts::Get();
    BrowserNetworkService* network = parts ? parts->network_service() : nullptr;
    if (!network) {
      arguments->ThrowErrorWithMessage("The network service is not available");
      return v8::Undefined(isolate);
    }
    // The partition option is read in the last branch alone, so file: and data: loads do not open
    // a browser context.
    if (request.url.SchemeIs("file")) {
      factory = network->GetFileUrlLoaderFactory();
    } else if (request.url.SchemeIs("data")) {
      factory = network->GetDataUrlLoaderFactory();
    } else {
      factory =
          network->GetUrlLoaderFactory(ChooseBrowserContext(context, options));
    }
    pipe_runner = network->GetNetworkTaskRunner();
  }
  if (!factory || !pipe_runner) {
    arguments->ThrowErrorWithMessage("The network service is not available");
    return v8::Undefined(isolate);
  }

  v8::Local<v8::Value> body = ReadOption(context, options, "body");
  v8::Local<v8::Object> body_pipe_wrapper;
  // The bytes are copied now, so later changes to the view do not reach the request. A body that
  // is neither a view nor a function, a string for example, is ignored and the request goes out
  // without one.
  if (!body.IsEmpty() && body->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = body.As<v8::ArrayBufferView>();
    std::vector<uint8_t> bytes(view->ByteLength());
    if (!bytes.empty())
      view->CopyContents(bytes.data(), bytes.size());
    request.body = engine::MakeRefCounted<engine::UploadBody>();
    request.body->AppendBytes(std::move(bytes));
  } else if (!body.IsEmpty() && body->IsFunction()) {
    auto* pipe =
        new JsUploadBodyPipe(isolate, body.As<v8::Function>(), pipe_runner);
    // Taken before the pipe is wrapped, because a failed wrap deletes the pipe and it may not be
    // touched after that.
    engine::ipc::PendingRemote<engine::ChunkedDataPipeGetter> getter =
        pipe->TakeGetter();
    // GetWrapper() deletes a pipe it cannot wrap.
    if (!pipe->GetWrapper(isolate).ToLocal(&body_pipe_wrapper))
      return v8::Undefined(isolate);
    request.body = engine::MakeRefCounted<engine::UploadBody>();
    request.body->AppendChunkedDataPipe(std::move(getter));
  }

  // Tested before the loader is built, as its object template rests on the event emitter support;
  // script gets an Error here instead of a loader without it.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    arguments->ThrowErrorWithMessage("The net module is not ready");
    return v8::Undefined(isolate);
  }
  auto* loader =
      new JsUrlLoader(isolate, std::move(request), std::move(factory),
                      std::move(pipe_runner), utility->has_factory());
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes a loader it cannot wrap.
  if (!loader->GetWrapper(isolate).ToLocal(&wrapper))
    return v8::Undefined(isolate);
  // Pinned before the start: a running request must keep its wrapper even if script drops it, or
  // the loader would be deleted in the middle of the load. Finish() lets go of the pin.
  loader->own_wrapper_pin_.Reset(isolate, wrapper);
  // The upload pipe belongs to its wrapper, which nothing else here holds. Were it collected
  // during the request, the rest of the body could not be sent.
  if (!body_pipe_wrapper.IsEmpty())
    loader->body_pin_.Reset(isolate, body_pipe_wrapper);
  loader->Start();
  return wrapper;
}

JsUrlLoader::JsUrlLoader(
    v8::Isolate* isolate,
    engine::ResourceRequestRecord request,
    engine::scoped_refptr<engine::UrlLoaderFactory> factory,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> pipe_runner,
    bool in_utility_process)
    : isolate_(isolate),
      in_utility_process_(in_utility_process),
      request_(std::move(request)),
      factory_(std::move(factory)),
      pipe_runner_(std::move(pipe_runner)) {}

// Weak pointers go first, so tasks already posted by the body reader find no loader. Finish() then
// stops the reader, which may live a little longer on its own thread.
JsUrlLoader::~JsUrlLoader() {
  weak_factory_.InvalidateWeakPtrs();
  Finish();
}

engine::BindingTemplateBuilder JsUrlLoader::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = kBindingTypeInfo.type_name;
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder
      .SetValue("cancel", CreateMemberFunctionTemplate(
                              isolate, &JsUrlLoader::Cancel, type_name))
      .SetValue("followRedirect",
                CreateMemberFunctionTemplate(
                    isolate, &JsUrlLoader::FollowRedirect, type_name));
  return builder;
}

void JsUrlLoader::Start() {
  // Opens the gate that Emit() and the engine callbacks test; Finish() closes it, and nothing
  // opens it again.
  running_ = true;
  // The request is started after this call returns, so no event reaches
  // script before it holds the loader.
  loader_ = factory_->CreateLoaderAndStart(
      /*request_id=*/0, engine::kUrlLoadOptionNone, request_, this);
}

// No event follows: Finish() clears running_, without which Emit() does nothing. A second call
// finds everything already released.
void JsUrlLoader::Cancel() {
  Finish();
}

bool JsUrlLoader::FollowRedirect() {
  // False tells script that there is no redirect to follow: the load is over, none has come, or
  // this one was already followed.
  if (!running_ || !waiting_for_follow_ || !loader_)
    return false;
  // Cleared before the engine is told, so one redirect is followed once. This is also why a
  // listener may call followRedirect() itself in the follow mode: the automatic call afterwards
  // just returns false.
  waiting_for_follow_ = false;
  loader_->FollowRedirect(engine::FollowRedirectParams());
  return true;
}

bool JsUrlLoader::ShuttingDown() const {
  // A utility process's loads end with its pipe, which fails them.
  if (in_utility_process_)
    return false;
  // Absent main parts or an absent network service count as shutting down too. The callbacks then
  // leave script alone.
  EmbedderMainParts* parts = EmbedderMainParts::Get();
  return !parts || !parts->network_service() ||
         parts->network_service()->is_shut_down();
}

// Calls the wrapper's emit method with the name put before the arguments. The caller must have
// opened a handle scope and entered the context. False means that the load ended or that this
// object may be gone, so the caller must return without touching a member.
bool JsUrlLoader::Emit(const char* name,
                       std::vector<v8::Local<v8::Value>> arguments) {
  if (!running_)
    return false;
  v8::Local<v8::Object> wrapper;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper))
    return false;
  engine::WeakPtr<JsUrlLoader> self = weak_factory_.GetWeakPtr();
  std::vector<v8::Local<v8::Value>> values;
  values.reserve(arguments.size() + 1);
  values.push_back(ToScriptString(isolate_, name));
  values.insert(values.end(), arguments.begin(), arguments.end());
  CallScriptMethodWithArgs(
      isolate_, wrapper, kEmitMethodName,
      {values.data(), static_cast<int32_t>(values.size())});
  // The order matters: a listener can run any code, so the weak pointer is tested first and
  // running_ is not read from a deleted loader.
  return self && running_;
}

void JsUrlLoader::OnReceiveRedirect(const engine::UrlRedirectRecord& redirect,
                                    const engine::LoaderResponseHead& head) {
  if (!running_ || ShuttingDown())
    return;
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // Set before the event so that a listener can call followRedirect() from inside it. In the
  // manual mode it stays set until script decides.
  waiting_for_follow_ = true;
  // Kept up to date because response-started reports this URL: after a redirect from /a to /b,
  // script sees /b.
  request_.url = redirect.new_url;
  if (!Emit(kRedirectEvent, {RedirectToScript(isolate_, redirect),
                             HeadersToScript(isolate_, head.headers)})) {
    return;
  }
  // A manual redirect waits for followRedirect() (or cancel()).
  if (request_.redirect_mode != engine::RedirectMode::kManual)
    FollowRedirect();
}

void JsUrlLoader::OnReceiveResponse(engine::LoaderResponseHead head,
                                    engine::ipc::DataPipeConsumer body) {
  if (!running_ || ShuttingDown())
    return;
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  if (!Emit(kResponseStartedEvent,
            {ToScriptString(isolate_, request_.url.spec()),
             ResponseHeadToScript(isolate_, head)})) {
    return;
  }
  // A listener may have cancelled the request.
  if (!running_)
    return;
  // Without a body there is nothing to read, so the body counts as ended at once; otherwise
  // OnComplete() would wait for an end that never comes.
  if (!body.is_valid() || !pipe_runner_) {
    OnBodyEnd();
    return;
  }
  // A body that ended before its head went out comes with it, in memory.
  if (body.holds_bytes()) {
    std::vector<uint8_t> bytes = body.TakeHeldBytes();
    if (!bytes.empty()) {
      // Copied because a chunk owns a plain array, which EmitChunk() hands to the array buffer,
      // and a vector cannot give up its storage.
      BodyChunk chunk{std::make_unique_for_overwrite<uint8_t[]>(bytes.size()),
                      bytes.size()};
      std::copy(bytes.begin(), bytes.end(), chunk.bytes.get());
      engine::WeakPtr<JsUrlLoader> self = weak_factory_.GetWeakPtr();
      OnBodyChunk(std::move(chunk));
      // The data listener may have cancelled the load or caused the loader's deletion, so both are
      // tested before another member is used.
      if (!self || !running_)
        return;
    }
    OnBodyEnd();
    return;
  }
  // A small body is often in the pipe whole when its head arrives: taken
  // here, it needs no trip to the Network thread and back.
  BodyChunk first;
  const engine::ipc::DataPipeResult result =
      ReadAvailableChunk(&body, &first);
  const bool ended = result == engine::ipc::DataPipeResult::kPeerClosed;
  const bool chunk_given = first.size > 0;
  if (!ended) {
    // The rest is read on the Network thread.
    body_reader_ = engine::MakeRefCounted<BodyReader>(
        pipe_runner_, weak_factory_.GetWeakPtr());
    // Started before the first chunk is emitted: a listener that calls resume() at once then finds
    // body_reader_, and its Resume() task runs after the start that set the count to 1.
    body_reader_->Start(std::move(body), chunk_given);
  }
  if (chunk_given) {
    engine::WeakPtr<JsUrlLoader> self = weak_factory_.GetWeakPtr();
    OnBodyChunk(std::move(first));
    if (!self || !running_)
      return;
  }
  // The whole body was in the pipe, so no reader was made and nobody else would report the end.
  if (ended)
    OnBodyEnd();
}

void JsUrlLoader::OnUploadProgress(int64_t current, int64_t total) {
  if (!running_ || ShuttingDown())
    return;
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // The last step, so the result of Emit() needs no test. The counts go out as doubles because
  // they are 64-bit.
  Emit(kUploadProgressEvent,
       {v8::Number::New(isolate_, static_cast<double>(current)),
        v8::Number::New(isolate_, static_cast<double>(total))});
}

void JsUrlLoader::OnBodyChunk(BodyChunk chunk) {
  // Chunks posted by the reader before it was stopped can still arrive after a cancel or a
  // failure; they are dropped here.
  if (!running_)
    return;
  // The reader reads only a few chunks ahead.
  if (awaiting_resume_ || !ahead_chunks_.empty()) {
    // A chunk also queues when no resume is owed but older ones wait, as happens between a resume
    // and the task that delivers the next; emitting it directly would let it overtake them.
    ahead_chunks_.push_back(std::move(chunk));
    return;
  }
  EmitChunk(std::move(chunk));
}

void JsUrlLoader::EmitChunk(BodyChunk chunk) {
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // Added up before the event, so download-progress reports the running total: chunks of 256 KiB
  // and 10 KiB give 262144, then 272384.
  received_bytes_ += static_cast<int64_t>(chunk.size);
  // The array buffer takes the chunk's buffer over instead of copying it.
  uint8_t* bytes = chunk.bytes.release();
  v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(
      isolate_, v8::ArrayBuffer::NewBackingStore(
                    bytes, chunk.size,
                    [](void* data, size_t, void*) {
                      // release() has ended the unique pointer's ownership, so the array is freed
                      // here, when the backing store goes. It was made with new[], hence delete[].
                      delete[] static_cast<uint8_t*>(data);
                    },
                    nullptr));
  engine::WeakPtr<JsUrlLoader> self = weak_factory_.GetWeakPtr();
  // Holds the loader weakly, since script may keep the function long after the load is over.
  // Calling it then does nothing.
  v8::Local<v8::Function> resume = OnceCallbackToScriptFunction(
      isolate_, engine::BindOnce(
                    [](engine::WeakPtr<JsUrlLoader> loader, ScriptArguments*) {
                      if (loader)
                        loader->OnChunkResumed();
                    },
                    self));
  // Set before the event because the listener may call resume() inside it. Set afterwards, it
  // would overwrite that resume and the next chunk would wait for good.
  awaiting_resume_ = true;
  if (!Emit(kDataEvent, {buffer, resume}))
    return;
  Emit(kDownloadProgressEvent,
       {v8::Number::New(isolate_, static_cast<double>(received_bytes_))});
}

void JsUrlLoader::OnChunkResumed() {
  // A resume after the end of the load, or when none is owed, must not lower the reader's count.
  if (!running_ || !awaiting_resume_)
    return;
  awaiting_resume_ = false;
  // Lets the reader fetch one more chunk while a waiting one is delivered, which keeps the
  // read-ahead full. There is no reader when the body was in the pipe whole or came in memory.
  if (body_reader_)
    body_reader_->Resume();
  // From a task of its own: script hears no data event inside its resume().
  if (!ahead_chunks_.empty()) {
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(&JsUrlLoader::DeliverAheadChunk,
                                    weak_factory_.GetWeakPtr()));
  }
}

void JsUrlLoader::DeliverAheadChunk() {
  // Things may have changed since the task was posted: the load may have been cancelled, or
  // another chunk may be waiting for its resume.
  if (!running_ || awaiting_resume_ || ahead_chunks_.empty())
    return;
  // Takes one chunk from the front, so order is kept. The others wait for the next resume, as
  // EmitChunk() sets awaiting_resume_ again.
  BodyChunk chunk = std::move(ahead_chunks_.front());
  ahead_chunks_.pop_front();
  engine::WeakPtr<JsUrlLoader> self = weak_factory_.GetWeakPtr();
  EmitChunk(std::move(chunk));
  // When the last queued chunk has gone out and the end came while it waited, the end is reported
  // now. The loader is tested first because the listener may have ended it.
  if (!self || !running_ || !ahead_chunks_.empty() ||
      !end_after_ahead_chunks_) {
    return;
  }
  end_after_ahead_chunks_ = false;
  OnBodyEnd();
}

void JsUrlLoader::OnBodyEnd() {
  // The end must not overtake queued chunks, so it is noted and DeliverAheadChunk() calls here
  // again after the last one.
  if (!ahead_chunks_.empty()) {
    end_after_ahead_chunks_ = true;
    return;
  }
  // The end of the body and the engine's completion come in either order. Whichever is second
  // finishes the load: here through the stored completion_, or in OnComplete() through
  // body_ended_.
  body_ended_ = true;
  if (completion_)
    OnComplete(*completion_);
}

void JsUrlLoader::OnComplete(const engine::LoadCompletionStatus& status) {
  if (!running_)
    return;
  // An error does not wait for the body: chunks that are still queued are not delivered.
  if (status.error_code != engine::kNetOk) {
    Fail(status.error_code);
    return;
  }
  // The body pipe may still hold bytes: the end waits for them.
  if (!body_ended_) {
    completion_ = status;
    return;
  }
  if (ShuttingDown()) {
    Finish();
    return;
  }
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (GetExistingWrapper(isolate_).ToLocal(&wrapper) &&
      wrapper->GetCreationContext().ToLocal(&context)) {
    v8::Context::Scope context_scope(context);
    // Emitted before Finish(), which clears running_ and drops the pin; after it Emit() would do
    // nothing. If a listener cancels, Finish() has already run and this returns.
    if (!Emit(kCompleteEvent, {}))
      return;
  }
  Finish();
}

void JsUrlLoader::Fail(int error_code) {
  // Keeps a load that is already over from reporting an error.
  if (!running_)
    return;
  if (ShuttingDown()) {
    Finish();
    return;
  }
  // Nothing more comes from the engine loader or the body.
  loader_.reset();
  // Stopped before the event, so no more is read while the error listener runs. The reference is
  // dropped here; the posted stop holds its own until it has run.
  if (body_reader_) {
    body_reader_->Stop();
    body_reader_ = nullptr;
  }
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (GetExistingWrapper(isolate_).ToLocal(&wrapper) &&
      wrapper->GetCreationContext().ToLocal(&context)) {
    v8::Context::Scope context_scope(context);
    // running_ is still true here, as Emit() needs it. The clean-up comes after the event unless a
    // listener has already caused it.
    if (!Emit(kErrorEvent, {MakeNetError(isolate_, error_code)}))
      return;
  }
  Finish();
}

// The common end of cancel, completion, failure and deletion. It may run more than once: each step
// sets a plain value or releases something that may already be empty.
void JsUrlLoader::Finish() {
  running_ = false;
  waiting_for_follow_ = false;
  awaiting_resume_ = false;
  // Unread chunks are freed and a noted end is forgotten, so a delivery task still in the queue
  // finds nothing to do.
  ahead_chunks_.clear();
  end_after_ahead_chunks_ = false;
  loader_.reset();
  if (body_reader_) {
    body_reader_->Stop();
    body_reader_ = nullptr;
  }
  // From here on script's own references decide how long the wrapper lives. Once it is collected,
  // the loader is deleted and its destructor comes through here again.
  own_wrapper_pin_.Reset();
  body_pin_.Reset();
}

}  // namespace vornelle
