// The shell module's functions over engine::OsShell and the shortcut files.
#include "common/shell/shell_module.h"

#include <optional>
#include <string>
#include <utility>

#include "common/api/module_function.h"
#include "common/api/path_value.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/task_traits.h"
#include "engine/base/thread_pool.h"
#include "engine/base/thread_restrictions.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/common/canonical_url.h"
#include "engine/os/os_shell.h"
#include "engine/os/os_shortcut_link.h"
#include "engine/os/os_trash.h"

namespace vornelle {

namespace {

using engine::ShortcutLinkOperation;
using engine::ShortcutLinkProperties;

// Gives script access to the desktop shell and to shortcut links through functions that
// ShellModuleInitialize installs on the exports. The two opening functions create a promise, keep
// its handle to return, and post the blocking work to the pool; the reply settles the promise on
// the calling thread. Trashing has the same shape but goes through its own asynchronous call.
// These three first check for a current task runner, because the reply needs one to return to.
// Showing an item posts work without a reply, while the beep and the shortcut functions run
// directly on the calling thread.
constexpr char kNoTaskRunnerError[] =
    "Shell operations are not available on this thread";

// Open-URL options.
constexpr char kActivateKey[] = "activate";
constexpr char kWorkingDirectoryKey[] = "workingDirectory";
constexpr char kLogUsageKey[] = "logUsage";

// Shortcut keys, in the order they are read and reported.
constexpr char kTargetKey[] = "target";
constexpr char kCwdKey[] = "cwd";
constexpr char kArgsKey[] = "args";
constexpr char kDescriptionKey[] = "description";
constexpr char kIconKey[] = "icon";
constexpr char kIconIndexKey[] = "iconIndex";
constexpr char kAppUserModelIdKey[] = "appUserModelId";
constexpr char kToastActivatorClsidKey[] = "toastActivatorClsid";

// The reply of openPath, which reports failure as the text its promise resolves with and success
// as an empty text, rather than by rejecting.
void ResolveWithText(ScriptPromiseBase promise, std::string text) {
  PromiseSettleScope scope(promise);
  v8::Local<v8::String> value;
  if (!engine::StringToScript(promise.isolate(), text).ToLocal(&value))
    return;
  promise.GetResolver()->Resolve(scope.context(), value).Check();
}

// An empty error stands for success and resolves with undefined; other text becomes the message of
// the rejection.
void SettleWithError(ScriptPromiseBase promise, std::string error) {
  if (error.empty())
    promise.ResolveWithUndefined();
  else
    promise.RejectWithErrorMessage(error);
}

// Runs |task| on the pool and |reply| with its text on this thread, which
// must have a task runner.
void PostShellTask(engine::OnceCallback<std::string()> task,
                   engine::OnceCallback<void(std::string)> reply) {
  // MayBlock tells the pool that the task can wait on files or on other programs, so it must not
  // be dropped from tasks that do.
  engine::ThreadPool::PostTaskAndReplyWithResult(
      FROM_HERE, {engine::MayBlock()}, std::move(task), std::move(reply));
}

// Nothing comes back from this task: script gets no promise and learns of no failure. That is also
// why there is no task runner check here, unlike in the functions that reply.
void ShowItemInFolder(PathArgument path) {
  engine::ThreadPool::PostTask(
      FROM_HERE, {engine::MayBlock()},
      engine::BindOnce(
          [](engine::NativePath path) {
            engine::OsShell::Get()->ShowItemInFolder(path);
          },
          std::move(path.path)));
}

v8::Local<v8::Promise> OpenPath(PathArgument path, v8::Isolate* isolate) {
  ScriptPromiseBase promise(isolate);
  // The handle is taken now because promise is moved into the reply below and cannot be used after
  // that.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  if (!engine::SequencedTaskRunner::HasCurrentDefault()) {
    // This failure also resolves rather than rejects, so script finds openPath's errors in one
    // place, the resolved text.
    ResolveWithText(std::move(promise), kNoTaskRunnerError);
    return handle;
  }
  // A pool that no longer runs tasks (shutdown) drops both halves: the
  // promise then stays pending, as the process is ending.
  PostShellTask(engine::BindOnce(
                    [](engine::NativePath path) {
                      return engine::OsShell::Get()->OpenPath(path);
                    },
                    std::move(path.path)),
                engine::BindOnce(&ResolveWithText, std::move(promise)));
  return handle;
}

v8::Local<v8::Promise> OpenExternal(const std::string& url,
                                    ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  bool activate = true;
  bool log_usage = false;
  engine::NativePath working_directory;
  // The options may be left out, and a second argument that is not an object is ignored rather
  // than refused: openExternal(url, 5) opens the URL with the defaults.
  if (arguments->next() < arguments->Length() &&
      arguments->PeekNext()->IsObject()) {
    v8::Local<v8::Value> options_value;
    arguments->GetNext(&options_value);
    engine::BindingDictionary options(isolate, options_value.As<v8::Object>());
    // No desktop launcher on Linux takes these two; they are read and kept
    // to the documented types all the same.
    options.Get(kActivateKey, &activate);
    options.Get(kLogUsageKey, &log_usage);
    v8::Local<v8::Value> directory;
    // Without this key working_directory stays the empty path, and the pool task passes it on as
    // such.
    if (options.Get(kWorkingDirectoryKey, &directory))
      ScriptValueToNativePath(isolate, directory, &working_directory);
  }
  // A URL that does not parse is refused here, before any program starts.
  if (!engine::CanonicalUrl(url).is_valid()) {
    promise.RejectWithErrorMessage("Invalid URL: '" + url + "'");
    return handle;
  }
  if (!engine::SequencedTaskRunner::HasCurrentDefault()) {
    promise.RejectWithErrorMessage(kNoTaskRunnerError);
    return handle;
  }
  // The canonical form above served only to judge the URL. The task gets the caller's own text,
  // copied into the callback because the reference may not outlive this call.
  PostShellTask(engine::BindOnce(
                    [](std::string url, engine::NativePath directory) {
                      return engine::OsShell::Get()->OpenExternal(url,
                                                                  directory);
                    },
                    url, std::move(working_directory)),
                engine::BindOnce(&SettleWithError, std::move(promise)));
  return handle;
}

v8::Local<v8::Promise> TrashItem(PathArgument path, v8::Isolate* isolate) {
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  if (!engine::SequencedTaskRunner::HasCurrentDefault()) {
    promise.RejectWithErrorMessage(kNoTaskRunnerError);
    return handle;
  }
  // The result arrives as a flag and a text. The reply folds them into the single string
  // SettleWithError expects, so a text that came along with success is dropped and cannot reject
  // the promise.
  engine::MoveItemToRecycleBinAsync(
      path.path, engine::BindOnce(
                     [](ScriptPromiseBase promise, bool success,
                        const std::string& error) {
                       SettleWithError(std::move(promise),
                                       success ? std::string() : error);
                     },
                     std::move(promise)));
  return handle;
}

void Beep() {
  engine::OsShell::Get()->Beep();
}

// The operation name, when the next argument is one: "" and "create",
// "replace", "update". Anything else is left unread.
std::optional<ShortcutLinkOperation> ParseOperation(
    ScriptArguments* arguments) {
  // Peeking leaves the argument in place, so in writeShortcutLink(path, options) the object is
  // still there for the caller to read as the options.
  if (arguments->next() >= arguments->Length() ||
      !arguments->PeekNext()->IsString()) {
    return std::nullopt;
  }
  std::string name;
  engine::ConvertFromScript(arguments->isolate(), arguments->PeekNext(), &name);
  std::optional<ShortcutLinkOperation> operation;
  if (name.empty() || name == "create")
    operation = ShortcutLinkOperation::kCreate;
  else if (name == "replace")
    operation = ShortcutLinkOperation::kReplace;
  else if (name == "update")
    operation = ShortcutLinkOperation::kUpdate;
  // Only a recognised name is consumed. With 'remove' the cursor stays at index 1, where the
  // caller then fails to read an object, and the error names that index.
  if (operation)
    arguments->Skip();
  return operation;
}

bool WriteShortcutLink(PathArgument path, ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  // A call without an operation name creates the link.
  const ShortcutLinkOperation operation =
      ParseOperation(arguments).value_or(ShortcutLinkOperation::kCreate);
  v8::Local<v8::Object> options_object;
  if (!arguments->GetNext(&options_object)) {
    // The failed read has moved past the argument: the kit's error names it.
    arguments->engine::BindingArgumentCursor::ThrowArgumentError();
    return false;
  }
  engine::BindingDictionary options(isolate, options_object);
  // The bits in fields mark which values the caller supplied. An update keeps the link's existing
  // value where a bit is clear, so a bit must be set only after its value was read.
  ShortcutLinkProperties properties;
  using Field = ShortcutLinkProperties;
  // A key set to null counts as given and stores the empty path, so {cwd: null} in an update
  // clears the working directory, whereas leaving the key out keeps it.
  auto read_path = [&](const char* key, engine::NativePath* out) {
    v8::Local<v8::Value> value;
    return options.Get(key, &value) &&
           ScriptValueToNativePath(isolate, value, out);
  };
  if (read_path(kTargetKey, &properties.target))
    properties.fields |= Field::kTarget;
  if (read_path(kCwdKey, &properties.working_directory))
    properties.fields |= Field::kWorkingDirectory;
  if (options.Get(kArgsKey, &properties.arguments))
    properties.fields |= Field::kArguments;
  if (options.Get(kDescriptionKey, &properties.description))
    properties.fields |= Field::kDescription;
  // These are read into locals so that an icon without a usable index leaves properties untouched.
  engine::NativePath icon;
  int32_t icon_index = 0;
  // The icon and its index go together or not at all.
  if (read_path(kIconKey, &icon) && options.Get(kIconIndexKey, &icon_index)) {
    properties.icon = icon;
    properties.icon_index = icon_index;
    properties.fields |= Field::kIcon;
  }
  if (options.Get(kAppUserModelIdKey, &properties.app_id))
    properties.fields |= Field::kAppId;
  std::string clsid;
  if (options.Get(kToastActivatorClsidKey, &clsid)) {
    // Text that does not parse as a class identifier is treated like an absent key: the bit stays
    // clear and the rest of the link is still written.
    if (std::optional<engine::ClassId> id = engine::ParseClassId(clsid)) {
      properties.toast_activator_class_id = *id;
      properties.fields |= Field::kToastActivatorClassId;
    }
  }
  // The file is written on the calling thread, which may be one where blocking is otherwise
  // disallowed; the permission lasts until the function returns.
  engine::ScopedAllowBlocking allow_blocking;
  // The text is not passed on: script sees a failed write only as false.
  std::string error;
  return engine::WriteShortcutLink(path.path, properties, operation, &error);
}

v8::Local<v8::Value> ReadShortcutLink(PathArgument path, v8::Isolate* isolate) {
  std::optional<ShortcutLinkProperties> properties;
  {
    // The inner block ends the permission to block before any script objects are built.
    engine::ScopedAllowBlocking allow_blocking;
    properties = engine::ReadShortcutLink(path.path);
  }
  if (!properties) {
    ErrorThrower(isolate).ThrowError("Cannot read the shortcut at '" +
                                     path.path.value() + "'");
    // The exception thrown above is what script sees; null only fills the return value.
    return v8::Null(isolate);
  }
  auto result = engine::BindingDictionary::CreateEmpty(isolate);
  // Script can observe the order of these calls, for example through JSON.stringify. Values the
  // link does not have are still set, as an empty text or, for the icon index, 0.
  result.Set(kTargetKey, properties->target.value());
  result.Set(kCwdKey, properties->working_directory.value());
  result.Set(kArgsKey, properties->arguments);
  result.Set(kDescriptionKey, properties->description);
  result.Set(kIconKey, properties->icon.value());
  result.Set(kIconIndexKey, properties->icon_index);
  result.Set(kAppUserModelIdKey, properties->app_id);
  // Unlike the keys above, this one is present only when the link carries an identifier, so script
  // can test for it with 'in'. It comes back in braces and upper case, whatever form it was
  // written in.
  if (properties->fields & ShortcutLinkProperties::kToastActivatorClassId) {
    result.Set(kToastActivatorClsidKey,
               engine::ClassIdToString(properties->toast_activator_class_id));
  }
  return result.GetHandle();
}

}  // namespace

void ShellModuleInitialize(v8::Local<v8::Object> exports,
                           v8::Local<v8::Value> module,
                           v8::Local<v8::Context> context,
                           void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  // Object.keys lists the functions in the order they are set here, and a test checks that order.
  SetModuleFunction(context, exports, "showItemInFolder", &ShowItemInFolder);
  SetModuleFunction(context, exports, "openPath", &OpenPath);
  SetModuleFunction(context, exports, "openExternal", &OpenExternal);
  SetModuleFunction(context, exports, "trashItem", &TrashItem);
  SetModuleFunction(context, exports, "beep", &Beep);
  SetModuleFunction(context, exports, "writeShortcutLink", &WriteShortcutLink);
  SetModuleFunction(context, exports, "readShortcutLink", &ReadShortcutLink);
}

}  // namespace vornelle
