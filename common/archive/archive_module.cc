// The archive module's class and path splitter: every answer is the reader's,
// converted to script values.
#include "common/archive/archive_module.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/archive/archive.h"
#include "common/archive/archive_cache.h"
#include "common/archive/archive_header.h"
#include "common/native_function_template.h"
#include "common/script_arguments.h"
#include "common/script_template_builder.h"
#include "common/script_wrappable_base.h"
#include "engine/base/check.h"
#include "engine/base/native_path.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

// Script-visible names.
constexpr std::string_view kArchiveClassName = "Archive";
constexpr std::string_view kDescribeFileName = "getFileInfo";
constexpr std::string_view kDescribeEntryName = "stat";
constexpr std::string_view kEntryKindName = "getEntryKind";
constexpr std::string_view kListEntriesName = "readdir";
constexpr std::string_view kResolveLinkName = "realpath";
constexpr std::string_view kExtractFileName = "copyFileOut";
constexpr std::string_view kGetDescriptorName =
    "getArchiveFileDescriptorNumber";
constexpr std::string_view kSplitAtArchiveName = "splitPath";

// Keys of the returned dictionaries.
constexpr std::string_view kSizeKey = "size";
constexpr std::string_view kUnpackedKey = "unpacked";
constexpr std::string_view kOffsetKey = "offset";
constexpr std::string_view kIntegrityKey = "integrity";
constexpr std::string_view kAlgorithmKey = "algorithm";
constexpr std::string_view kHashKey = "hash";
constexpr std::string_view kKindKey = "kind";
constexpr std::string_view kInArchiveKey = "inVpak";
constexpr std::string_view kArchivePathKey = "vpakPath";
constexpr std::string_view kInnerPathKey = "filePath";

// The constructor's two errors.
constexpr std::string_view kInvalidPathError = "The archive path is invalid.";
constexpr std::string_view kCannotOpenError = "Unable to open this archive.";

// The native object behind one script instance. It belongs to its wrapper
// (ScriptWrappableBase): when the instance is collected the holder is deleted
// and drops its reference; the archive itself stays in the process-wide cache,
// so its descriptor stays valid and a later instance shares it.
class JsArchiveHolder : public ScriptWrappableBase {
 public:
  explicit JsArchiveHolder(std::shared_ptr<Archive> archive)
      : archive_(std::move(archive)) {}

  Archive* archive() const { return archive_.get(); }

 private:
  const std::shared_ptr<Archive> archive_;
};

// Builds a result object; a property that cannot be set (only while script is
// being terminated) leaves the call without a result.
class ResultObject {
 public:
  explicit ResultObject(v8::Isolate* isolate)
      : isolate_(isolate), object_(v8::Object::New(isolate)) {}

  ResultObject& Set(std::string_view key, v8::Local<v8::Value> value) {
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    if (ok_ &&
        !object_
             ->CreateDataProperty(
                 context, engine::InternalizedStringToScript(isolate_, key),
                 value)
             .FromMaybe(false)) {
      ok_ = false;
    }
    return *this;
  }
  ResultObject& SetNumber(std::string_view key, double value) {
    return Set(key, v8::Number::New(isolate_, value));
  }
  ResultObject& SetBoolean(std::string_view key, bool value) {
    return Set(key, v8::Boolean::New(isolate_, value));
  }
  // False (and nothing set) when `text` is beyond the engine's string limit.
  bool SetString(std::string_view key, std::string_view text) {
    v8::Local<v8::String> string;
    if (!engine::StringToScript(isolate_, text).ToLocal(&string))
      return false;
    Set(key, string);
    return true;
  }

  // Empty when a property could not be set.
  v8::MaybeLocal<v8::Object> Get() const {
    return ok_ ? v8::MaybeLocal<v8::Object>(object_)
               : v8::MaybeLocal<v8::Object>();
  }
  void ReturnFrom(const v8::FunctionCallbackInfo<v8::Value>& info) const {
    v8::Local<v8::Object> object;
    if (Get().ToLocal(&object))
      info.GetReturnValue().Set(object);
  }

 private:
  v8::Isolate* isolate_;
  v8::Local<v8::Object> object_;
  bool ok_ = true;
};

// The UTF-8 text of |string|. The module loader's paths are mostly ASCII
// (often held as two-byte strings, built from ones that were), and ASCII text
// is its own UTF-8: copied once, without measuring its UTF-8 length first.
bool PathTextFromScript(v8::Isolate* isolate,
                        v8::Local<v8::String> string,
                        std::string* out) {
  if (string->IsOneByte() || string->ContainsOnlyOneByte()) {
    const int length = string->Length();
    out->resize(static_cast<size_t>(length));
    string->WriteOneByte(isolate, reinterpret_cast<uint8_t*>(out->data()), 0,
                         length, v8::String::NO_NULL_TERMINATION);
    if (std::all_of(out->begin(), out->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return true;
  }
  return engine::ConvertFromScript(isolate, string, out);
}

// The path argument: a string (a path in UTF-8), or nothing at all (missing,
// null or undefined), which is the empty path and names an archive's root.
// Any other value fails, and so does a string with a NUL character, which no
// file path holds (the file system would see only the text before it).
bool ReadPathArgument(ScriptArguments& arguments, engine::NativePath* out) {
  v8::Local<v8::Value> value = arguments.PeekNext();
  if (value->IsNullOrUndefined()) {
    *out = engine::NativePath();
    return true;
  }
  std::string text;
  if (!value->IsString() ||
      !PathTextFromScript(arguments.isolate(), value.As<v8::String>(), &text) ||
      text.find('\0') != std::string::npos) {
    return false;
  }
  *out = engine::NativePath(text);
  return true;
}

void ReturnFalse(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(false);
}

void ReturnString(const v8::FunctionCallbackInfo<v8::Value>& info,
                  std::string_view text) {
  v8::Local<v8::String> string;
  if (engine::StringToScript(info.GetIsolate(), text).ToLocal(&string))
    info.GetReturnValue().Set(string);
  else
    ReturnFalse(info);
}

// The script side of the class: the constructor and the prototype's methods.
// Each method reads its holder and its path and answers false when either is
// missing or the reader says no.
class JsArchive {
 public:
  static void New(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void DescribeFile(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void DescribeEntry(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void GetEntryKind(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ListEntries(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ResolveLink(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ExtractFile(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void GetDescriptor(const v8::FunctionCallbackInfo<v8::Value>& info);

  static v8::Local<v8::FunctionTemplate> MakeClass(v8::Isolate* isolate);

 private:
  // The archive of the receiver (matched by the methods' signature, then
  // brand-checked), or null when the receiver has no holder.
  static Archive* ArchiveOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JsArchiveHolder* holder =
        ScriptWrappableBase::FromScriptObjectAs<JsArchiveHolder>(info.Holder());
    return holder ? holder->archive() : nullptr;
  }
  // The receiver's entry at the path argument: false when the path does not
  // convert, the receiver has no archive or the archive has no such entry.
  static bool StatEntryOfArgument(
      const v8::FunctionCallbackInfo<v8::Value>& info,
      ScriptArguments& arguments,
      ArchiveEntryStats* stats) {
    engine::NativePath path;
    Archive* archive = ArchiveOf(info);
    stats->kind = ArchiveEntryKind::kFile;
    return ReadPathArgument(arguments, &path) && archive &&
           archive->StatEntry(path.value(), stats);
  }
};

// static
void JsArchive::New(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  // Refused before any file is opened for it.
  if (!info.IsConstructCall()) {
    arguments.ThrowTypeErrorWithMessage(kIllegalConstructorError);
    return;
  }
  ScriptDispatchPolicy::CallScope scope(arguments);
  engine::NativePath path;
  if (!ReadPathArgument(arguments, &path)) {
    arguments.ThrowTypeErrorWithMessage(kInvalidPathError);
    return;
  }
  std::shared_ptr<Archive> archive = GetOrCreateArchive(path);
  if (!archive) {
    arguments.ThrowErrorWithMessage(kCannotOpenError);
    return;
  }
  // On failure InitWithArgs() has thrown and deleted the holder.
  if ((new JsArchiveHolder(std::move(archive)))->InitWithArgs(info))
    info.GetReturnValue().Set(info.This());
}

// static
void JsArchive::DescribeFile(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  engine::NativePath path;
  Archive* archive = ArchiveOf(info);
  ArchiveFileInfo file;
  if (!ReadPathArgument(arguments, &path) || !archive ||
      !archive->GetFileInfo(path.value(), &file)) {
    ReturnFalse(info);
    return;
  }
  v8::Isolate* isolate = info.GetIsolate();
  ResultObject result(isolate);
  result.SetNumber(kSizeKey, file.size)
      .SetBoolean(kUnpackedKey, file.unpacked)
      .SetNumber(kOffsetKey, static_cast<double>(file.offset));
  if (file.integrity) {
    // The reader hands out SHA-256 records only.
    CHECK(file.integrity->algorithm == IntegrityAlgorithm::kSha256)
        << "an archived file's integrity data with an unknown algorithm";
    ResultObject integrity(isolate);
    v8::Local<v8::Object> integrity_object;
    if (!integrity.SetString(kAlgorithmKey, kIntegritySha256Name) ||
        !integrity.SetString(kHashKey, file.integrity->hash) ||
        !integrity.Get().ToLocal(&integrity_object)) {
      ReturnFalse(info);
      return;
    }
    result.Set(kIntegrityKey, integrity_object);
  }
  result.ReturnFrom(info);
}

// static
void JsArchive::DescribeEntry(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  ArchiveEntryStats stats;
  if (!StatEntryOfArgument(info, arguments, &stats)) {
    ReturnFalse(info);
    return;
  }
  // Links and directories report size and offset 0 (the reader leaves them).
  ResultObject(info.GetIsolate())
      .SetNumber(kSizeKey, stats.size)
      .SetNumber(kOffsetKey, static_cast<double>(stats.offset))
      .SetNumber(kKindKey, static_cast<int32_t>(stats.kind))
      .ReturnFrom(info);
}

// static
void JsArchive::GetEntryKind(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  ArchiveEntryStats stats;
  if (!StatEntryOfArgument(info, arguments, &stats)) {
    ReturnFalse(info);
    return;
  }
  info.GetReturnValue().Set(static_cast<int32_t>(stats.kind));
}

// static
void JsArchive::ListEntries(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  engine::NativePath path;
  Archive* archive = ArchiveOf(info);
  std::vector<std::string> names;
  if (!ReadPathArgument(arguments, &path) || !archive ||
      !archive->ListDirectory(path.value(), &names)) {
    ReturnFalse(info);
    return;
  }
  v8::Isolate* isolate = info.GetIsolate();
  std::vector<v8::Local<v8::Value>> elements;
  elements.reserve(names.size());
  for (const std::string& name : names) {
    v8::Local<v8::String> string;
    if (!engine::StringToScript(isolate, name).ToLocal(&string)) {
      ReturnFalse(info);
      return;
    }
    elements.push_back(string);
  }
  info.GetReturnValue().Set(
      v8::Array::New(isolate, elements.data(), elements.size()));
}

// static
void JsArchive::ResolveLink(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  engine::NativePath path;
  Archive* archive = ArchiveOf(info);
  std::string target;
  if (!ReadPathArgument(arguments, &path) || !archive ||
      !archive->ResolveLinkPath(path.value(), &target)) {
    ReturnFalse(info);
    return;
  }
  ReturnString(info, target);
}

// static
void JsArchive::ExtractFile(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  engine::NativePath path;
  Archive* archive = ArchiveOf(info);
  engine::NativePath real_path;
  if (!ReadPathArgument(arguments, &path) || !archive ||
      !archive->CopyFileOut(path.value(), &real_path)) {
    ReturnFalse(info);
    return;
  }
  ReturnString(info, real_path.value());
}

// static
void JsArchive::GetDescriptor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  Archive* archive = ArchiveOf(info);
  info.GetReturnValue().Set(archive ? archive->GetDescriptor() : -1);
}

// The path split, with the archive itself allowed (its inner path is empty).
void SplitAtArchive(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  ScriptDispatchPolicy::CallScope scope(arguments);
  engine::NativePath path;
  if (!ReadPathArgument(arguments, &path)) {
    ReturnFalse(info);
    return;
  }
  engine::NativePath archive_path;
  engine::NativePath inner_path;
  ResultObject result(info.GetIsolate());
  if (!GetArchivePathOf(path, &archive_path, &inner_path,
                        /*allow_archive_itself=*/true)) {
    result.SetBoolean(kInArchiveKey, false).ReturnFrom(info);
    return;
  }
  result.SetBoolean(kInArchiveKey, true);
  if (!result.SetString(kArchivePathKey, archive_path.value()) ||
      !result.SetString(kInnerPathKey, inner_path.value())) {
    ReturnFalse(info);
    return;
  }
  result.ReturnFrom(info);
}

// A method of the class: its signature makes the engine refuse any receiver
// that is not an instance with its own TypeError before the callback runs, and
// it cannot be called as a constructor.
v8::Local<v8::FunctionTemplate> MethodTemplate(
    v8::Isolate* isolate,
    std::string_view name,
    v8::FunctionCallback callback,
    v8::Local<v8::Signature> signature) {
  v8::Local<v8::FunctionTemplate> method =
      v8::FunctionTemplate::New(isolate, callback, v8::Local<v8::Value>(),
                                signature, 0, v8::ConstructorBehavior::kThrow);
  method->SetClassName(engine::InternalizedStringToScript(isolate, name));
  return method;
}

// static
v8::Local<v8::FunctionTemplate> JsArchive::MakeClass(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> constructor =
      v8::FunctionTemplate::New(isolate, &JsArchive::New);
  constructor->SetClassName(
      engine::InternalizedStringToScript(isolate, kArchiveClassName));
  constructor->InstanceTemplate()->SetInternalFieldCount(1);
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, constructor);
  struct Method {
    std::string_view name;
    v8::FunctionCallback callback;
  };
  // In the prototype's order.
  const Method methods[] = {
      {kDescribeFileName, &JsArchive::DescribeFile},
      {kDescribeEntryName, &JsArchive::DescribeEntry},
      {kEntryKindName, &JsArchive::GetEntryKind},
      {kListEntriesName, &JsArchive::ListEntries},
      {kResolveLinkName, &JsArchive::ResolveLink},
      {kExtractFileName, &JsArchive::ExtractFile},
      {kGetDescriptorName, &JsArchive::GetDescriptor},
  };
  ScriptTemplateBuilder builder(isolate, constructor->PrototypeTemplate());
  for (const Method& method : methods) {
    builder.SetValue(method.name, MethodTemplate(isolate, method.name,
                                                 method.callback, signature));
  }
  builder.Build();
  return constructor;
}

void SetExport(v8::Local<v8::Context> context,
               v8::Local<v8::Object> exports,
               std::string_view name,
               v8::Local<v8::FunctionTemplate> function_template) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  CHECK(function_template->GetFunction(context).ToLocal(&function))
      << "cannot make " << name;
  CHECK(exports
            ->Set(context, engine::InternalizedStringToScript(isolate, name),
                  function)
            .FromMaybe(false))
      << "cannot set " << name;
}

}  // namespace

void ArchiveModuleInitialize(v8::Local<v8::Object> exports,
                             v8::Local<v8::Value> module,
                             v8::Local<v8::Context> context,
                             void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  SetExport(context, exports, kArchiveClassName, JsArchive::MakeClass(isolate));
  SetExport(context, exports, kSplitAtArchiveName,
            MethodTemplate(isolate, kSplitAtArchiveName, &SplitAtArchive,
                           v8::Local<v8::Signature>()));
}

}  // namespace vornelle
