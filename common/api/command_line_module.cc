// The command-line module's five functions.
#include "common/api/command_line_module.h"

#include <string>

#include "common/api/module_function.h"
#include "common/script_arguments.h"
#include "engine/base/command_line.h"
#include "engine/base/native_path.h"
#include "engine/base/string_util.h"
#include "engine/content/common/net_log_switches.h"

namespace vornelle {

namespace {

static_assert(sizeof(kPathSwitchSuffix) - 1 == 5);

constexpr char kHasSwitchName[] = "hasSwitch";
constexpr char kGetSwitchValueName[] = "getSwitchValue";
constexpr char kAppendSwitchName[] = "appendSwitch";
constexpr char kRemoveSwitchName[] = "removeSwitch";
constexpr char kAppendArgumentName[] = "appendArgument";
static_assert(sizeof(kHasSwitchName) - 1 == 9 &&
              sizeof(kGetSwitchValueName) - 1 == 14 &&
              sizeof(kAppendSwitchName) - 1 == 12 &&
              sizeof(kRemoveSwitchName) - 1 == 12 &&
              sizeof(kAppendArgumentName) - 1 == 14);

// The process's command line. Every process kind sets it up at entry; an
// embedding that did not (a test binary) gets it from /proc/self/cmdline
// rather than a failed CHECK from script.
engine::ProcessCommandLine* CurrentCommandLine() {
  if (!engine::ProcessCommandLine::InitializedForCurrentProcess())
    engine::ProcessCommandLine::Init(0, nullptr);
  return engine::ProcessCommandLine::ForCurrentProcess();
}

bool IsPathSwitch(const std::string& name) {
  return engine::EndsWith(name, kPathSwitchSuffix,
                          engine::CompareCase::INSENSITIVE_ASCII) ||
         name == engine::switches::kLogNetLog;
}

bool QuerySwitchPresence(const std::string& name) {
  return CurrentCommandLine()->HasSwitch(engine::ToLowerASCII(name));
}

std::string QuerySwitchValue(const std::string& name) {
  return CurrentCommandLine()->GetSwitchValueNative(engine::ToLowerASCII(name));
}

// The optional value is read here: it is taken only when it has the expected
// type, and a value of another type is left alone (never an error).
void AddSwitch(const std::string& name, ScriptArguments* arguments) {
  const std::string lowered = engine::ToLowerASCII(name);
  engine::ProcessCommandLine* command_line = CurrentCommandLine();
  v8::Local<v8::Value> next = arguments->PeekNext();
  const bool has_next = arguments->next() < arguments->Length();
  if (IsPathSwitch(name)) {
    std::string path;
    if (has_next && (next->IsString() || next->IsNullOrUndefined())) {
      if (next->IsString())
        arguments->GetNext(&path);
      else
        arguments->Skip();
    }
    command_line->AppendSwitchPath(lowered, engine::NativePath(path));
    return;
  }
  std::string value;
  if (has_next && next->IsString() && arguments->GetNext(&value)) {
    command_line->AppendSwitchNative(lowered, value);
    return;
  }
  command_line->AppendSwitch(lowered);
}

void DropSwitch(const std::string& name) {
  CurrentCommandLine()->RemoveSwitch(engine::ToLowerASCII(name));
}

void AddPlainArgument(const std::string& text) {
  CurrentCommandLine()->AppendArg(text);
}

}  // namespace

void InitializeCommandLineModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  SetModuleFunction(context, exports, kHasSwitchName, &QuerySwitchPresence);
  SetModuleFunction(context, exports, kGetSwitchValueName, &QuerySwitchValue);
  SetModuleFunction(context, exports, kAppendSwitchName, &AddSwitch);
  SetModuleFunction(context, exports, kRemoveSwitchName, &DropSwitch);
  SetModuleFunction(context, exports, kAppendArgumentName, &AddPlainArgument);
}

}  // namespace vornelle
