// Script web contents: saving the page to disk (SavePageHandler).
#include <string>
#include <string_view>
#include <tuple>

#include "browser/api/js_web_contents.h"
#include "browser/save_page_handler.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/native_path.h"
#include "engine/base/string_util.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/download_manager.h"

namespace vornelle {

namespace {

// Turns a script call with a path and a format name into a page save whose outcome arrives through
// a promise. Arguments of the wrong type throw at once, while a string path that is not absolute
// rejects the returned promise instead. When both checks pass, a heap-allocated handler takes over
// the promise and the work, and the method returns the promise handle it took earlier.
constexpr char kSavePathNotAbsoluteError[] =
    "The path to save the page to must be absolute";
constexpr char kSaveTypeType[] =
    "one of \"htmlOnly\", \"htmlComplete\" and \"mhtml\"";

// The save formats by their lower-cased script names, sorted.
struct SaveTypeName {
  std::string_view name;
  engine::SavePageType type;
};
constexpr SaveTypeName kSaveTypeNames[] = {
    {"htmlcomplete", engine::SavePageType::kHtmlComplete},
    {"htmlonly", engine::SavePageType::kHtmlOnly},
    {"mhtml", engine::SavePageType::kMhtml},
};

// Matches without regard to ASCII case: "htmlOnly" is lowered to "htmlonly", which gives
// kHtmlOnly. `type` is written only on a match.
bool ScriptValueToSavePageType(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               engine::SavePageType* type) {
  if (value.IsEmpty() || !value->IsString())
    return false;
  // A failed conversion leaves a null pointer, which a string_view must not be built from; the
  // empty text used instead matches no entry.
  v8::String::Utf8Value text(isolate, value);
  const std::string lower =
      engine::ToLowerASCII(std::string_view(*text ? *text : "", text.length()));
  for (const SaveTypeName& entry : kSaveTypeNames) {
    if (entry.name == lower) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

// A path from the root ("//name" among them: two leading separators).
bool IsAbsoluteSavePath(std::string_view path) {
  return engine::NativePath(path).IsAbsolute();
}

}  // namespace

v8::Local<v8::Value> JsWebContents::SavePage(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> path_value;
  if (!arguments->GetNext(&path_value) || !path_value->IsString()) {
    ThrowArgumentType(arguments, 0, "path", "a string");
    return v8::Undefined(isolate);
  }
  v8::Local<v8::Value> type_value;
  // This initial value is not a default for callers: a missing or unknown saveType throws below.
  engine::SavePageType type = engine::SavePageType::kHtmlOnly;
  if (!arguments->GetNext(&type_value) ||
      !ScriptValueToSavePageType(isolate, type_value, &type)) {
    ThrowArgumentType(arguments, 1, "saveType", kSaveTypeType);
    return v8::Undefined(isolate);
  }
  v8::String::Utf8Value path_text(isolate, path_value);
  const std::string path(*path_text ? *path_text : "", path_text.length());
  ScriptPromiseBase promise(isolate);
  // Taken before the promise is moved into the handler, because both the rejecting and the saving
  // path return it.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  if (!IsAbsoluteSavePath(path)) {
    PromiseSettleScope scope(promise);
    std::ignore = promise.RejectWithErrorMessage(kSavePathNotAbsoluteError);
    return handle;
  }
  // Null when there is no browser context; the handler is still started and is passed that null.
  engine::DownloadManager* downloads =
      browser_context_ ? browser_context_->GetDownloadManager() : nullptr;
  // The handler settles the promise and deletes itself.
  auto* handler = new SavePageHandler(web_contents_, std::move(promise));
  handler->Handle(engine::NativePath(path), type, downloads);
  return handle;
}

}  // namespace vornelle
