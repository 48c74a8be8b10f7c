// Script function sets, kept per isolate.
#include "common/script_function_set.h"

#include <memory>
#include <utility>

#include "node.h"

namespace vornelle {

// static
ScriptFunctionSet* ScriptFunctionSet::For(v8::Isolate* isolate,
                                          v8::Local<v8::Context> context,
                                          const Kind& kind) {
  // Fast path for repeated events: the slot answers without a lookup in the isolate's data, but
  // only if both isolate and context match.
  ScriptFunctionSet* last = kind.last();
  if (last && last->isolate_ == isolate && last->context_ == context)
    return last;
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  if (!data)
    return nullptr;
  auto* set = static_cast<ScriptFunctionSet*>(data->GetUserData(kind.key));
  // There is one entry per key, so asking for another context replaces the set. Alternating
  // between two contexts would run the source again at each change.
  if (!set || set->context_ != context) {
    if (!node::GetCurrentEnvironment(context))
      return nullptr;
    auto made = std::make_unique<ScriptFunctionSet>(isolate, kind.last);
    if (!made->Make(context, kind.make_source()))
      return nullptr;
    // The raw pointer is taken before the move empties `made`.
    set = made.get();
    data->SetUserData(kind.key, std::move(made));
  }
  // Written after the new set is stored: if storing destroys the old set, its destructor may clear
  // the slot, and this line then points it at the new one.
  kind.last() = set;
  return set;
}

ScriptFunctionSet::ScriptFunctionSet(v8::Isolate* isolate, LastSetSlot last)
    : isolate_(isolate), last_(last) {}

ScriptFunctionSet::~ScriptFunctionSet() {
  ScriptFunctionSet*& last = last_();
  // The slot may already point to another set of the same kind, which must stay cached.
  if (last == this)
    last = nullptr;
}

bool ScriptFunctionSet::Make(v8::Local<v8::Context> context,
                             const std::string& source) {
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Exceptions from compiling, running or reading the array stop here, so the caller sees only a
  // false result and no pending exception.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> source_string;
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  if (!v8::String::NewFromUtf8(isolate, source.data(),
                               v8::NewStringType::kNormal,
                               static_cast<int>(source.size()))
           .ToLocal(&source_string) ||
      !v8::Script::Compile(context, source_string).ToLocal(&script) ||
      !script->Run(context).ToLocal(&result) || !result->IsArray()) {
    return false;
  }
  v8::Local<v8::Array> array = result.As<v8::Array>();
  // Filled locally and moved into the member only once each element has proved to be a function,
  // so a failure leaves the set without context or functions.
  std::vector<v8::Global<v8::Function>> functions(array->Length());
  for (uint32_t i = 0; i < functions.size(); ++i) {
    v8::Local<v8::Value> function;
    if (!array->Get(context, i).ToLocal(&function) || !function->IsFunction())
      return false;
    functions[i].Reset(isolate, function.As<v8::Function>());
  }
  context_.Reset(isolate, context);
  functions_ = std::move(functions);
  return true;
}

namespace {

std::string ReplaceMarker(std::string text,
                          std::string_view marker,
                          std::string_view replacement) {
  // Only the first occurrence is replaced, so a template can use each marker once; a text without
  // the marker comes back unchanged.
  const size_t at = text.find(marker);
  if (at != std::string::npos)
    text.replace(at, marker.size(), replacement);
  return text;
}

std::string WithLists(std::string_view function_source,
                      std::string_view parameters) {
  return ReplaceMarker(
      ReplaceMarker(std::string(function_source), "PARAMETERS", parameters),
      "ARGUMENTS", parameters);
}

}  // namespace

std::string FixedArityFunctions(std::string_view function_source,
                                int32_t count) {
  std::string source;
  std::string parameters;
  // The list grows after its use, so each arity sees only its own parameters. With count 2 the
  // lists are "", ", a0" and ", a0, a1", and the rest version follows at index 3.
  for (int32_t arity = 0; arity <= count; ++arity) {
    source += WithLists(function_source, parameters) + ",\n";
    parameters += ", a" + std::to_string(arity);
  }
  source += WithLists(function_source, ", ...args");
  return source;
}

}  // namespace vornelle
