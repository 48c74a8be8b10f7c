// The crash-reporter module: crash reporting started through the start-up
// layer's hooks, crash keys as parameters, and the upload log.
#include "browser/api/crash_reporter_module.h"

#include <utility>
#include <vector>

#include "browser/api/script_dictionary.h"
#include "browser/app_process_hooks.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/crash_keys.h"
#include "common/embedder_path_keys.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/path_service.h"
#include "engine/base/thread_pool.h"
#include "engine/base/thread_restrictions.h"
#include "engine/base/trace_event.h"
#include "engine/crash/crash_report_uploader.h"
#include "engine/crash/crash_upload_list.h"

namespace vornelle {
namespace {

// Gives scripts control of crash reporting, while the process-specific work is reached through the
// hooks of GetAppProcessHooks(). Start checks its options, records the upload settings, turns the
// extra parameters into crash keys and calls the start hook. Uploading goes through one function,
// called after a start and after a change of consent, which checks for itself whether it may run.
// The parameter functions work directly on the process's crash keys, and the report functions read
// the upload list from the crash folder on each call.
constexpr char kOptionsError[] =
    "crashReporter.start(): argument 1 must be an options object";
constexpr char kSubmitUrlError[] =
    "crashReporter.start(): options.submitUrl must be a string";
constexpr char kGlobalExtraError[] =
    "crashReporter.start(): options.globalExtra must be an object of strings";
constexpr char kExtraError[] =
    "crashReporter.start(): options.extra must be an object of strings";
constexpr char kUnavailableError[] =
    "Crash reporting cannot be started in this process";

// Set by the first start that passed its checks; there is no way back.
bool g_started = false;
// What the upload uses, copied at start.
engine::CrashUploadSettings g_upload_settings;

// The result of Get is not checked: an empty path stands for "no crash folder", and the callers
// that use the folder test for it.
engine::NativePath CrashesDirectory() {
  engine::NativePath directory;
  engine::PathService::Get(DIR_CRASH_DUMPS, &directory);
  return directory;
}

// Uploads what is pending, on a worker, when reporting runs with consent.
void UploadPendingReports() {
  // Start and a change of consent can come in either order. Consent given before the start uploads
  // nothing yet; the call at the end of Start then finds both conditions met. An empty URL also
  // means no upload.
  const AppProcessHooks* hooks = GetAppProcessHooks();
  if (!g_started || !hooks || !hooks->get_crash_upload_consent ||
      !hooks->get_crash_upload_consent() || g_upload_settings.url.empty()) {
    return;
  }
  engine::NativePath directory = CrashesDirectory();
  if (directory.empty())
    return;
  // The task gets its own copies of the folder and the settings, so the worker never touches
  // g_upload_settings.
  engine::ThreadPool::PostTask(FROM_HERE, {engine::MayBlock()},
                               engine::BindOnce(
                                   [](engine::NativePath directory,
                                      engine::CrashUploadSettings settings) {
                                     engine::UploadPendingCrashReports(
                                         directory, settings);
                                   },
                                   std::move(directory), g_upload_settings));
}

// Reads |key| of |options| as a string map into |out|: absent (or
// undefined) leaves it empty; anything else that is not an object of
// strings is an error.
bool ReadStringMapOption(const ScriptDictionary& options,
                         std::string_view key,
                         std::map<std::string, std::string>* out) {
  v8::Local<v8::Value> value;
  // Only undefined counts as absent. An explicit null goes on to the conversion and is refused
  // there, since it is not an object.
  if (!ScriptDictionaryGetValue(options, key, &value) || value->IsUndefined())
    return true;
  return ScriptValueToStringMap(options.isolate(), value, out);
}

// Checks all options before it changes anything, so a call that throws sets no crash key and
// leaves g_started false; the script can call again with corrected options.
void Start(v8::Isolate* isolate, ScriptArguments* arguments) {
  TRACE_EVENT0("vornelle", "CrashReporterStart");
  v8::Local<v8::Value> value;
  if (!arguments->GetNext(&value) || !value->IsObject()) {
    arguments->ThrowTypeErrorWithMessage(kOptionsError);
    return;
  }
  ScriptDictionary options(isolate, value.As<v8::Object>());
  CrashReporterStartOptions start;
  v8::Local<v8::Value> url;
  // The type is tested before the conversion, so a number is refused and not turned into text. An
  // empty string passes: reporting starts, but nothing is uploaded.
  if (!ScriptDictionaryGetValue(options, "submitUrl", &url) ||
      !url->IsString() ||
      !ScriptDictionaryGetString(options, "submitUrl", &start.submit_url)) {
    arguments->ThrowTypeErrorWithMessage(kSubmitUrlError);
    return;
  }
  std::map<std::string, std::string> extra;
  if (!ReadStringMapOption(options, "globalExtra", &start.global_parameters)) {
    arguments->ThrowTypeErrorWithMessage(kGlobalExtraError);
    return;
  }
  if (!ReadStringMapOption(options, "extra", &extra)) {
    arguments->ThrowTypeErrorWithMessage(kExtraError);
    return;
  }
  // Flags of another type keep their defaults.
  ScriptDictionaryGetBool(options, "uploadToServer", &start.upload);
  ScriptDictionaryGetBool(options, "rateLimit", &start.rate_limit);
  ScriptDictionaryGetBool(options, "compress", &start.compress);
  const AppProcessHooks* hooks = GetAppProcessHooks();
  // Tested before g_started, so a process without the hook throws on each call with valid options
  // instead of seeming to have started.
  if (!hooks || !hooks->start_crash_reporting) {
    arguments->ThrowErrorWithMessage(kUnavailableError);
    return;
  }
  // A second start changes nothing.
  if (g_started)
    return;
  g_started = true;
  g_upload_settings = {.url = start.submit_url,
                       .rate_limit = start.rate_limit,
                       .compress = start.compress};
  // These become crash keys of this process, while globalExtra travels to the hook inside the
  // start options. They are set first so that they are in place when reporting begins.
  for (const auto& [name, text] : extra)
    SetCrashKey(name, text);
  {
    engine::ScopedAllowBlocking allow_blocking;
    hooks->start_crash_reporting(start);
  }
  // The flag uploadToServer is not consulted here: it went to the hook with the start options, and
  // the upload asks the consent hook.
  UploadPendingReports();
}

void AddExtraParameter(const std::string& name, const std::string& value) {
  SetCrashKey(name, value);
}

void RemoveExtraParameter(const std::string& name) {
  // An empty key is left out of reports and of getParameters().
  std::map<std::string, std::string> keys;
  GetCrashKeys(&keys);
  // A name that is not among the current keys is left alone, so removing an unknown parameter
  // writes nothing.
  if (keys.count(name))
    SetCrashKey(name, "");
}

v8::Local<v8::Value> GetParameters(v8::Isolate* isolate) {
  std::map<std::string, std::string> keys;
  GetCrashKeys(&keys);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  for (const auto& [name, value] : keys) {
    v8::Local<v8::String> name_text;
    v8::Local<v8::String> value_text;
    // A pair whose name or value cannot be made into a script string is left out, and the others
    // are still returned.
    if (engine::StringToScript(isolate, name).ToLocal(&name_text) &&
        engine::StringToScript(isolate, value).ToLocal(&value_text)) {
      // Defines an own property directly, so a key called "__proto__" becomes ordinary data and
      // does not replace the object's prototype.
      std::ignore = object->CreateDataProperty(context, name_text, value_text);
    }
  }
  return object;
}

v8::Local<v8::Object> UploadEntryToScript(
    v8::Isolate* isolate,
    const engine::CrashUploadEntry& entry) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  std::ignore = object->CreateDataProperty(
      context, engine::InternalizedStringToScript(isolate, "date"),
      TimeToScriptDate(isolate, entry.upload_time));
  v8::Local<v8::String> id;
  // An entry whose id cannot be converted still gets its object, with the date alone.
  if (engine::StringToScript(isolate, entry.upload_id).ToLocal(&id)) {
    std::ignore = object->CreateDataProperty(
        context, engine::InternalizedStringToScript(isolate, "id"), id);
  }
  return object;
}

// Reads the list on the calling thread, hence the scope that allows blocking. It is loaded anew
// for each call, so uploads finished in the meantime can show up. SIZE_MAX asks for the entries
// without a limit.
std::vector<engine::CrashUploadEntry> LoadUploads() {
  engine::NativePath directory = CrashesDirectory();
  if (directory.empty())
    return {};
  auto list = engine::MakeRefCounted<engine::CrashUploadList>(directory);
  engine::ScopedAllowBlocking allow_blocking;
  list->Load();
  return list->GetUploads(SIZE_MAX);
}

v8::Local<v8::Value> GetUploadedReports(v8::Isolate* isolate) {
  const std::vector<engine::CrashUploadEntry> uploads = LoadUploads();
  v8::Local<v8::Array> list =
      v8::Array::New(isolate, static_cast<int>(uploads.size()));
  for (uint32_t i = 0; i < uploads.size(); ++i) {
    std::ignore = list->Set(isolate->GetCurrentContext(), i,
                            UploadEntryToScript(isolate, uploads[i]));
  }
  return list;
}

v8::Local<v8::Value> GetLastCrashReport(v8::Isolate* isolate) {
  const std::vector<engine::CrashUploadEntry> uploads = LoadUploads();
  if (uploads.empty())
    return v8::Null(isolate);
  // The first entry in the list's own order, the same one as index 0 of getUploadedReports().
  return UploadEntryToScript(isolate, uploads.front());
}

void SetUploadToServer(v8::Isolate* isolate, bool upload) {
  const AppProcessHooks* hooks = GetAppProcessHooks();
  if (!hooks || !hooks->set_crash_upload_consent)
    return;
  // Consent is stored first because the upload below asks the hook for it and does not look at the
  // argument.
  hooks->set_crash_upload_consent(upload);
  UploadPendingReports();
}

bool GetUploadToServer() {
  const AppProcessHooks* hooks = GetAppProcessHooks();
  // A process without the hook reports no consent.
  return hooks && hooks->get_crash_upload_consent &&
         hooks->get_crash_upload_consent();
}

std::string GetCrashesDirectory() {
  return CrashesDirectory().value();
}

}  // namespace

// All or nothing: for {a: "1", b: 2} the entry "a" is stored, "b" fails the string test, and the
// map is cleared before false is returned. An empty object gives true and an empty map.
bool ScriptValueToStringMap(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            std::map<std::string, std::string>* out) {
  out->clear();
  if (!value->IsObject())
    return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Array> names;
  if (!object->GetOwnPropertyNames(context).ToLocal(&names))
    return false;
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> entry;
    // Reading a property can run a script getter. If that throws, the handle is empty and the
    // whole conversion fails.
    if (!names->Get(context, i).ToLocal(&name) || !name->IsString() ||
        !object->Get(context, name).ToLocal(&entry) || !entry->IsString()) {
      out->clear();
      return false;
    }
    // The texts are copied with their lengths below, so a NUL inside a name or value does not cut
    // it short.
    v8::String::Utf8Value name_text(isolate, name);
    v8::String::Utf8Value entry_text(isolate, entry);
    (*out)[std::string(*name_text, name_text.length())] =
        std::string(*entry_text, entry_text.length());
  }
  return true;
}

void InitializeCrashReporterModule(v8::Local<v8::Object> exports,
                                   v8::Local<v8::Value> module,
                                   v8::Local<v8::Context> context,
                                   void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  // Start takes the raw arguments so that it can word its own errors; the functions below, apart
  // from those that need the isolate, declare only plain typed parameters or none.
  SetModuleFunction(context, exports, "start", &Start);
  SetModuleFunction(context, exports, "addExtraParameter", &AddExtraParameter);
  SetModuleFunction(context, exports, "removeExtraParameter",
                    &RemoveExtraParameter);
  SetModuleFunction(context, exports, "getParameters", &GetParameters);
  SetModuleFunction(context, exports, "getUploadedReports",
                    &GetUploadedReports);
  SetModuleFunction(context, exports, "getLastCrashReport",
                    &GetLastCrashReport);
  SetModuleFunction(context, exports, "setUploadToServer", &SetUploadToServer);
  SetModuleFunction(context, exports, "getUploadToServer", &GetUploadToServer);
  SetModuleFunction(context, exports, "getCrashesDirectory",
                    &GetCrashesDirectory);
}

}  // namespace vornelle
