// The console of a window context: formatting, previews, counters, timers,
// groups and tables.
#include "engine/content/renderer/dom_console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {

// Gives script its `console` object and turns what is passed to it into text for the window
// client. Install() creates one function per method, all sharing the static Callback() and
// carrying the enum value as data; Callback() finds the console of the current context and Run()
// switches on that value. Text comes from FormatValues(), Table() or a Previewer, which walks a
// value down to a depth limit and watches for cycles. Whatever is printed goes through Send(),
// which adds the group indent and the calling script's position. Counters, timers and the group
// depth outlast a call and are changed by Run() alone.
enum class DomConsole::Method {
  kLog,
  kInfo,
  kDebug,
  kWarn,
  kError,
  kTrace,
  kAssert,
  kDir,
  kTable,
  kCount,
  kCountReset,
  kTime,
  kTimeLog,
  kTimeEnd,
  kGroup,
  kGroupCollapsed,
  kGroupEnd,
};

namespace {

// Entries a preview shows of one array, object, map or set.
constexpr uint32_t kMaxPreviewEntries = 100;
// Stack frames console.trace shows.
constexpr int kMaxTraceFrames = 10;

// String(value) that runs no script for symbols and never throws.
std::string StringOf(v8::Isolate* isolate,
                     v8::Local<v8::Context> context,
                     v8::Local<v8::Value> value) {
  // Symbols come first because ToString() throws a TypeError for them. Symbol("a") gives
  // "Symbol(a)", and one without a description gives "Symbol()".
  if (value->IsSymbol()) {
    v8::Local<v8::Value> description =
        value.As<v8::Symbol>()->Description(isolate);
    return "Symbol(" +
           (description->IsUndefined() ? std::string()
                                       : ToUtf8(isolate, description)) +
           ")";
  }
  // ToString() on an object may run the page's own toString(). An exception from it is caught
  // here, so that logging a value does not throw into the calling script.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text))
    return value->IsObject() ? "[object]" : "";
  return ToUtf8(isolate, text);
}

// Renders values as console text. stack_ is empty again after each outermost Preview(), so one
// Previewer can serve several values in a row. It keeps Local handles, so the caller's HandleScope
// must outlive it.
class Previewer {
 public:
  Previewer(v8::Isolate* isolate, v8::Local<v8::Context> context)
      : isolate_(isolate), context_(context) {}

  // `top`: a string shows without quotes.
  std::string Preview(v8::Local<v8::Value> value, int depth, bool top) {
    // Quotes tell the string '1' from the number 1 inside arrays and objects; the text between
    // them is not escaped.
    if (value->IsString()) {
      std::string text = ToUtf8(isolate_, value);
      return top ? text : "'" + text + "'";
    }
    if (value->IsNumber()) {
      double number = value.As<v8::Number>()->Value();
      // String(-0) is "0" in JavaScript, so the sign has to be tested for separately.
      if (number == 0 && std::signbit(number))
        return "-0";
      return StringOf(isolate_, context_, value);
    }
    // The suffix sets a BigInt apart from a number: 5n shows as "5n", not "5".
    if (value->IsBigInt())
      return StringOf(isolate_, context_, value) + "n";
    if (!value->IsObject())
      return StringOf(isolate_, context_, value);
    v8::Local<v8::Object> object = value.As<v8::Object>();
    // Functions, errors, dates and regular expressions are objects too, so they must be picked out
    // before the general object path below, which would list their properties instead.
    if (value->IsFunction()) {
      std::string name =
          ToUtf8(isolate_, value.As<v8::Function>()->GetDebugName());
      return name.empty() ? "[Function (anonymous)]"
                          : "[Function: " + name + "]";
    }
    if (value->IsNativeError()) {
      // Reading `stack` can run script if the page has redefined it. When that throws or yields no
      // string, the error falls back to its String() form, such as "TypeError: x".
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Value> stack;
      if (object->Get(context_, ToV8(isolate_, "stack")).ToLocal(&stack) &&
          stack->IsString()) {
        return ToUtf8(isolate_, stack);
      }
      return StringOf(isolate_, context_, value);
    }
    if (value->IsDate() || value->IsRegExp())
      return StringOf(isolate_, context_, value);
    // Nodes are shown flat, without recursion, so they need neither the cycle check nor the depth
    // limit.
    if (DomNode* node = DomScriptContext::Unwrap(value))
      return PreviewNode(node);
    // stack_ holds only the objects that enclose this one, not everything seen so far. With a.self
    // = a, `a` shows "{ self: [Circular] }", while an array holding the same object twice shows it
    // in full both times.
    for (v8::Local<v8::Object> seen : stack_) {
      if (seen == object)
        return "[Circular]";
    }
    // Depth falls by one per level and the limit shows below zero. Starting at 2, { a: { b: { c: {
    // d: 1 } } } } reaches -1 at the value of c and gives "{ a: { b: { c: [Object] } } }". Maps
    // and sets past the limit also read "[Object]".
    if (depth < 0)
      return value->IsArray() ? "[Array]" : "[Object]";
    // The push and the pop must stay paired: an entry left behind would make a later sibling that
    // is the same object read "[Circular]".
    stack_.push_back(object);
    std::string text =
        value->IsArray() ? PreviewArray(object, depth)
        : value->IsMap() ? PreviewMap(object.As<v8::Map>(), depth)
        : value->IsSet() ? PreviewSet(object.As<v8::Set>(), depth)
                         : PreviewObject(object, depth);
    stack_.pop_back();
    return text;
  }

 private:
  static std::string Wrap(const std::string& open,
                          const std::vector<std::string>& items,
                          const std::string& close) {
    // Empty containers close up without inner spaces: "[]", "{}" or "Map(0) {}", against "[ 1, 2
    // ]" for filled ones.
    if (items.empty())
      return open + close;
    std::string text = open + " ";
    for (size_t i = 0; i < items.size(); ++i)
      text += (i ? ", " : "") + items[i];
    return text + " " + close;
  }

  std::string PreviewArray(v8::Local<v8::Object> object, int depth) {
    v8::Local<v8::Array> array = object.As<v8::Array>();
    std::vector<std::string> items;
    const uint32_t length = array->Length();
    for (uint32_t i = 0; i < std::min(length, kMaxPreviewEntries); ++i) {
      // Each element gets its own TryCatch, so an accessor that throws costs only its own entry,
      // shown as "?", and the rest of the array still appears.
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Value> item;
      items.push_back(array->Get(context_, i).ToLocal(&item)
                          ? Preview(item, depth - 1, false)
                          : "?");
    }
    // An array of 250 elements shows the first 100 and then "... 150 more items".
    if (length > kMaxPreviewEntries) {
      items.push_back("... " + std::to_string(length - kMaxPreviewEntries) +
                      " more items");
    }
    return Wrap("[", items, "]");
  }

  // Appends up to kMaxPreviewEntries entries to `items`. With `pairs`, `entries` is a map's flat
  // list of key, value, key, value, and two slots make one "key => value" item; without it each
  // slot is an item of a set.
  std::string PreviewEntries(v8::Local<v8::Array> entries,
                             bool pairs,
                             int depth,
                             std::vector<std::string>* items) {
    const uint32_t step = pairs ? 2 : 1;
    // Testing i + step - 1 makes sure that the last slot of a pair exists as well, not just its
    // first.
    for (uint32_t i = 0;
         i + step - 1 < entries->Length() && items->size() < kMaxPreviewEntries;
         i += step) {
      v8::Local<v8::Value> key;
      v8::Local<v8::Value> item;
      if (!entries->Get(context_, i).ToLocal(&key))
        break;
      std::string text = Preview(key, depth - 1, false);
      if (pairs && entries->Get(context_, i + 1).ToLocal(&item))
        text += " => " + Preview(item, depth - 1, false);
      items->push_back(std::move(text));
    }
    return std::string();
  }

  std::string PreviewMap(v8::Local<v8::Map> map, int depth) {
    std::vector<std::string> items;
    PreviewEntries(map->AsArray(), true, depth, &items);
    // Size() gives the full count even when the entries are cut: a map of 250 pairs reads
    // "Map(250) {" and lists 100 of them.
    return Wrap("Map(" + std::to_string(map->Size()) + ") {", items, "}");
  }

  std::string PreviewSet(v8::Local<v8::Set> set, int depth) {
    std::vector<std::string> items;
    PreviewEntries(set->AsArray(), false, depth, &items);
    return Wrap("Set(" + std::to_string(set->Size()) + ") {", items, "}");
  }

  std::string PreviewObject(v8::Local<v8::Object> object, int depth) {
    // Listing keys or fetching a descriptor can run a proxy's traps. What they throw stops here,
    // and the object is shown with whatever could be read.
    v8::TryCatch try_catch(isolate_);
    std::vector<std::string> items;
    v8::Local<v8::Array> keys;
    // Keys are converted to strings because integer keys would otherwise come back as numbers,
    // fail the IsName() test below and vanish from the preview.
    if (object
            ->GetOwnPropertyNames(context_, v8::ONLY_ENUMERABLE,
                                  v8::KeyConversionMode::kConvertToString)
            .ToLocal(&keys)) {
      for (uint32_t i = 0; i < keys->Length(); ++i) {
        // Counts the items shown, not the keys visited, so skipped keys do not use up the limit.
        // The "..." is added only when a further key exists.
        if (items.size() == kMaxPreviewEntries) {
          items.push_back("...");
          break;
        }
        v8::Local<v8::Value> key;
        v8::Local<v8::Value> descriptor;
        if (!keys->Get(context_, i).ToLocal(&key) || !key->IsName() ||
            !object->GetOwnPropertyDescriptor(context_, key.As<v8::Name>())
                 .ToLocal(&descriptor) ||
            !descriptor->IsObject()) {
          continue;
        }
        // The property is read through its descriptor rather than with Get() on the object, since
        // Get() would run an accessor. An accessor's descriptor has a `get` field and a data
        // property's has `value`.
        v8::Local<v8::Object> fields = descriptor.As<v8::Object>();
        v8::Local<v8::Value> item;
        std::string shown;
        // Getters are not run to show them.
        if (fields->Has(context_, ToV8(isolate_, "get")).FromMaybe(false)) {
          shown = "[Getter]";
        } else if (fields->Get(context_, ToV8(isolate_, "value"))
                       .ToLocal(&item)) {
          shown = Preview(item, depth - 1, false);
        }
        items.push_back(ToUtf8(isolate_, key) + ": " + shown);
      }
    }
    std::string name = ToUtf8(isolate_, object->GetConstructorName());
    // Plain objects get no prefix; an instance of class Foo with x = 1 reads "Foo { x: 1 }".
    std::string open = name.empty() || name == "Object" ? "{" : name + " {";
    return Wrap(open, items, "}");
  }

  // An element shows as its opening tag with its attributes, for example <a href="x">, without
  // children; other nodes show their node name.
  std::string PreviewNode(DomNode* node) {
    if (!node->IsElement())
      return node->NodeName();
    DomElement* element = node->AsElement();
    std::string text = "<" + element->local_name();
    for (const DomAttribute& attribute : element->attributes())
      text += " " + attribute.name + "=\"" + attribute.value + "\"";
    return text + ">";
  }

  v8::Isolate* const isolate_;
  v8::Local<v8::Context> context_;
  std::vector<v8::Local<v8::Object>> stack_;
};

double NumberOf(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  // Objects become NaN without a conversion, so no valueOf() of the page runs, and symbols do too
  // because converting them would throw.
  if (value->IsSymbol() || value->IsObject())
    return std::nan("");
  return value->NumberValue(context).FromMaybe(std::nan(""));
}

// Goes through V8 so that the digits match what script prints: 0.1 stays "0.1" and 1e21 gives
// "1e+21". Unlike in Preview(), -0 comes out as "0".
std::string FormatNumber(v8::Isolate* isolate,
                         v8::Local<v8::Context> context,
                         double number) {
  return StringOf(isolate, context, v8::Number::New(isolate, number));
}

}  // namespace

DomConsole::DomConsole(DomScriptContext* context) : context_(context) {}

DomConsole::~DomConsole() = default;

void DomConsole::Install() {
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  struct Entry {
    const char* name;
    Method method;
  };
  // clang-format off
  const Entry kMethods[] = {
      {"log", Method::kLog}, {"info", Method::kInfo},
      {"debug", Method::kDebug}, {"warn", Method::kWarn},
      {"error", Method::kError}, {"trace", Method::kTrace},
      {"assert", Method::kAssert}, {"dir", Method::kDir},
      {"table", Method::kTable}, {"count", Method::kCount},
      {"countReset", Method::kCountReset}, {"time", Method::kTime},
      {"timeLog", Method::kTimeLog}, {"timeEnd", Method::kTimeEnd},
      {"group", Method::kGroup}, {"groupCollapsed", Method::kGroupCollapsed},
      {"groupEnd", Method::kGroupEnd},
  };
  // clang-format on
  v8::Local<v8::Object> console = v8::Object::New(isolate);
  // The enum value travels as the function's data and Callback() casts it back, so the order of
  // the enum can change freely. kThrow makes `new console.log()` throw.
  for (const Entry& entry : kMethods) {
    v8::Local<v8::Function> function;
    if (!v8::Function::New(context, &DomConsole::Callback,
                           v8::Integer::New(isolate, int(entry.method)), 0,
                           v8::ConstructorBehavior::kThrow)
             .ToLocal(&function)) {
      continue;
    }
    function->SetName(ToV8(isolate, entry.name));
    console->CreateDataProperty(context, ToV8(isolate, entry.name), function)
        .Check();
  }
  // DontEnum keeps `console` out of loops over the global's properties; page script can still
  // replace it.
  context->Global()
      ->DefineOwnProperty(context, ToV8(isolate, "console"), console,
                          v8::DontEnum)
      .Check();
}

// static
void DomConsole::Callback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  // With no script context or console behind the current context the call does nothing, and script
  // gets undefined.
  if (!context || !context->console())
    return;
  context->console()->Run(
      static_cast<Method>(info.Data().As<v8::Int32>()->Value()), info);
}

// static
std::string DomConsole::FormatValues(
    v8::Isolate* isolate,
    v8::Local<v8::Context> context,
    const std::vector<v8::Local<v8::Value>>& values) {
  Previewer previewer(isolate, context);
  std::string text;
  size_t next = 0;
  // Only a leading string is a format. Otherwise `next` stays 0 and every value goes through the
  // loop at the end; percent signs in later strings are copied as they are.
  if (!values.empty() && values[0]->IsString()) {
    std::string format = ToUtf8(isolate, values[0]);
    next = 1;
    for (size_t i = 0; i < format.size(); ++i) {
      // A '%' at the very end has no directive after it and is plain text, as in "100%".
      if (format[i] != '%' || i + 1 == format.size()) {
        text.push_back(format[i]);
        continue;
      }
      const char directive = format[i + 1];
      if (directive == '%') {
        text.push_back('%');
        ++i;
        continue;
      }
      // An unknown directive, or one with no argument left, keeps its '%' and consumes nothing;
      // the next pass copies the letter. "%s %s" with the single argument "a" gives "a %s".
      if (std::string_view("sdifoOc").find(directive) ==
              std::string_view::npos ||
          next >= values.size()) {
        text.push_back('%');
        continue;
      }
      v8::Local<v8::Value> value = values[next++];
      ++i;
      switch (directive) {
        case 's':
          // Objects expand one nested level, with their strings quoted; anything else is shown as
          // at top level, so "%s" with "a" gives a, not 'a'.
          text += value->IsObject() && !value->IsFunction()
                      ? previewer.Preview(value, 1, false)
                      : previewer.Preview(value, 0, true);
          break;
        case 'd':
        case 'i': {
          // Taken before the number path to keep every digit; a double is exact for integers only
          // up to 2^53.
          if (value->IsBigInt()) {
            text += StringOf(isolate, context, value) + "n";
            break;
          }
          double number = NumberOf(context, value);
          // Rounds toward zero: 3.7 gives 3 and -3.7 gives -3. The text "abc" gives NaN, and
          // Infinity stays as it is.
          text +=
              FormatNumber(isolate, context,
                           std::isfinite(number) ? std::trunc(number) : number);
          break;
        }
        case 'f':
          text += FormatNumber(isolate, context, NumberOf(context, value));
          break;
        case 'o':
          text += previewer.Preview(value, 4, false);
          break;
        case 'O':
          text += previewer.Preview(value, 2, false);
          break;
        case 'c':
          break;  // styles do not reach a text console
      }
    }
  }
  for (; next < values.size(); ++next) {
    // Testing `next` as well as `text` keeps the separator after an empty leading string: ("",
    // "a") gives " a". For (1, 2) the first pass has next == 0 and empty text, so no space leads
    // the line.
    if (!text.empty() || next > 0)
      text.push_back(' ');
    text += previewer.Preview(values[next], 2, true);
  }
  return text;
}

// Adds the script position and group indent, then passes the message on. Without a client the text
// is dropped, but counters, timers and groups have still changed in Run().
void DomConsole::Send(ConsoleMessageLevel level, std::string text) {
  DomWindowClient* client = context_->window_client();
  if (!client)
    return;
  v8::Isolate* isolate = context_->isolate();
  int32_t line = 0;
  std::string source;
  // One frame is enough, as the topmost script frame is the one that called the console. With no
  // script on the stack the line stays 0 and the source empty.
  v8::Local<v8::StackTrace> stack =
      v8::StackTrace::CurrentStackTrace(isolate, 1, v8::StackTrace::kDetailed);
  if (stack->GetFrameCount() > 0) {
    v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, 0);
    line = frame->GetLineNumber();
    source = ToUtf8(isolate, frame->GetScriptName());
  }
  // Every line is indented, not just the first, so stack traces and tables stay inside their
  // group. At depth 2, "a\nb" becomes "    a\n    b".
  if (group_depth_ > 0) {
    std::string indent(size_t(group_depth_) * 2, ' ');
    std::string indented = indent;
    for (char c : text) {
      indented.push_back(c);
      if (c == '\n')
        indented += indent;
    }
    text = std::move(indented);
  }
  client->AddConsoleMessage(level, std::move(text), line, std::move(source));
}

std::string DomConsole::Label(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // count(), count(undefined) and count("default") share one entry, while null is the label
  // "null".
  if (info.Length() < 1 || info[0]->IsUndefined())
    return "default";
  return StringOf(info.GetIsolate(), info.GetIsolate()->GetCurrentContext(),
                  info[0]);
}

void DomConsole::Run(Method method,
                     const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto arguments = [&](int from) {
    std::vector<v8::Local<v8::Value>> values;
    for (int i = from; i < info.Length(); ++i)
      values.push_back(info[i]);
    return values;
  };
  auto format = [&](int from) {
    return FormatValues(isolate, context, arguments(from));
  };
  // Must be called only for a label known to be in timers_, since operator[] would add a missing
  // one. A label "t" after 12.3456 ms gives "t: 12.346 ms".
  auto elapsed = [&](const std::string& label) {
    double ms = (TimeTicks::Now() - timers_[label]).InMillisecondsF();
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f ms", ms);
    return label + ": " + text;
  };
  switch (method) {
    case Method::kLog:
    case Method::kInfo:
      Send(ConsoleMessageLevel::kInfo, format(0));
      return;
    case Method::kDebug:
      Send(ConsoleMessageLevel::kVerbose, format(0));
      return;
    case Method::kWarn:
      Send(ConsoleMessageLevel::kWarning, format(0));
      return;
    case Method::kError:
      Send(ConsoleMessageLevel::kError, format(0));
      return;
    case Method::kTrace: {
      // The message comes first and the frames below it; a function without a name shows only its
      // script:line:column, without parentheses.
      std::string text = info.Length() ? format(0) : "console.trace";
      v8::Local<v8::StackTrace> stack =
          v8::StackTrace::CurrentStackTrace(isolate, kMaxTraceFrames);
      for (int i = 0; i < stack->GetFrameCount(); ++i) {
        v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, i);
        std::string function = ToUtf8(isolate, frame->GetFunctionName());
        std::string where = ToUtf8(isolate, frame->GetScriptName()) + ":" +
                            std::to_string(frame->GetLineNumber()) + ":" +
                            std::to_string(frame->GetColumn());
        text += "\n    at " +
                (function.empty() ? where : function + " (" + where + ")");
      }
      Send(ConsoleMessageLevel::kInfo, std::move(text));
      return;
    }
    case Method::kAssert: {
      // No arguments at all counts as a failure. The text starts at the second argument, which may
      // itself be a format: (false, "%d left", 3) gives "Assertion failed: 3 left".
      if (info.Length() > 0 && info[0]->BooleanValue(isolate))
        return;
      std::string rest = format(1);
      Send(ConsoleMessageLevel::kError,
           rest.empty() ? "Assertion failed" : "Assertion failed: " + rest);
      return;
    }
    case Method::kDir: {
      // Skips the format handling, so percent signs stay and a string appears in quotes. Arguments
      // after the first are ignored.
      Previewer previewer(isolate, context);
      Send(ConsoleMessageLevel::kInfo,
           previewer.Preview(
               info.Length() ? info[0] : v8::Undefined(isolate).As<v8::Value>(),
               2, false));
      return;
    }
    case Method::kTable:
      // Only an object has rows to lay out; primitives, functions and an empty call print as
      // console.log would.
      if (info.Length() < 1 || !info[0]->IsObject() || info[0]->IsFunction()) {
        Send(ConsoleMessageLevel::kInfo, format(0));
        return;
      }
      Send(ConsoleMessageLevel::kInfo, Table(info[0]));
      return;
    case Method::kCount: {
      std::string label = Label(info);
      // A new label starts from 0 in the map, so its first count prints 1.
      Send(ConsoleMessageLevel::kInfo,
           label + ": " + std::to_string(++counts_[label]));
      return;
    }
    case Method::kCountReset: {
      std::string label = Label(info);
      auto it = counts_.find(label);
      if (it == counts_.end()) {
        Send(ConsoleMessageLevel::kWarning,
             "Count for '" + label + "' does not exist");
        return;
      }
      // The entry is kept at zero instead of being erased, so the next count prints 1 and a second
      // reset of the same label gives no warning.
      it->second = 0;
      return;
    }
    case Method::kTime: {
      std::string label = Label(info);
      // A running timer keeps its original start; the second call only warns.
      if (timers_.count(label)) {
        Send(ConsoleMessageLevel::kWarning,
             "Timer '" + label + "' already exists");
        return;
      }
      timers_[label] = TimeTicks::Now();
      return;
    }
    case Method::kTimeLog:
    case Method::kTimeEnd: {
      std::string label = Label(info);
      if (!timers_.count(label)) {
        Send(ConsoleMessageLevel::kWarning,
             "Timer '" + label + "' does not exist");
        return;
      }
      // Read before the erase below, which drops the start time, and before the extra arguments
      // are formatted, so that formatting them does not add to the time shown.
      std::string text = elapsed(label);
      if (method == Method::kTimeEnd) {
        timers_.erase(label);
      } else {
        std::string rest = format(1);
        if (!rest.empty())
          text += " " + rest;
      }
      Send(ConsoleMessageLevel::kInfo, std::move(text));
      return;
    }
    case Method::kGroup:
    case Method::kGroupCollapsed:
      // The label is sent before the depth goes up, so it lines up with the text outside the
      // group. A collapsed group prints just like an open one.
      Send(ConsoleMessageLevel::kInfo,
           info.Length() ? format(0) : std::string("console.group"));
      ++group_depth_;
      return;
    case Method::kGroupEnd:
      // Surplus groupEnd calls are ignored, which keeps the depth from going negative and
      // swallowing the indent of later groups.
      if (group_depth_ > 0)
        --group_depth_;
      return;
  }
}

// Builds the table in two passes: first it collects rows and column names, then it measures and
// renders, since a later row can add a column or widen one. [{a: 1, b: 2}, {b: 3}, 7] gets the
// header "(index) | a | b | Values".
std::string DomConsole::Table(v8::Local<v8::Value> data) {
  v8::Isolate* isolate = context_->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::TryCatch try_catch(isolate);
  Previewer previewer(isolate, context);
  v8::Local<v8::Object> object = data.As<v8::Object>();
  std::vector<std::string> columns;
  bool has_values = false;
  struct Row {
    std::string index;
    std::map<std::string, std::string> cells;
    std::string value;
  };
  std::vector<Row> rows;
  // Returns an empty list when the keys cannot be read, such as when a proxy trap throws, so
  // callers can loop without a check.
  auto keys_of = [&](v8::Local<v8::Object> of) {
    v8::Local<v8::Array> keys;
    if (!of->GetOwnPropertyNames(context, v8::ONLY_ENUMERABLE,
                                 v8::KeyConversionMode::kConvertToString)
             .ToLocal(&keys)) {
      keys = v8::Array::New(isolate);
    }
    return keys;
  };
  v8::Local<v8::Array> row_keys = keys_of(object);
  for (uint32_t i = 0; i < std::min(row_keys->Length(), kMaxPreviewEntries);
       ++i) {
    v8::Local<v8::Value> key;
    v8::Local<v8::Value> value;
    // Values are fetched with Get(), so accessors run here, unlike in object previews. A row whose
    // read throws is left out and the others stay.
    if (!row_keys->Get(context, i).ToLocal(&key) ||
        !object->Get(context, key).ToLocal(&value)) {
      continue;
    }
    Row row;
    row.index = ToUtf8(isolate, key);
    // An object spreads its properties over the columns; a primitive or function has none to
    // spread and goes into the "Values" column.
    if (value->IsObject() && !value->IsFunction()) {
      v8::Local<v8::Object> record = value.As<v8::Object>();
      v8::Local<v8::Array> cell_keys = keys_of(record);
      for (uint32_t j = 0; j < cell_keys->Length(); ++j) {
        v8::Local<v8::Value> cell_key;
        v8::Local<v8::Value> cell;
        if (!cell_keys->Get(context, j).ToLocal(&cell_key) ||
            !record->Get(context, cell_key).ToLocal(&cell)) {
          continue;
        }
        std::string column = ToUtf8(isolate, cell_key);
        // `columns` keeps names in the order first met, which fixes the column order; the map in
        // each row is sorted by name and serves only for lookup.
        if (std::find(columns.begin(), columns.end(), column) ==
            columns.end()) {
          columns.push_back(column);
        }
        // Depth 0 keeps cells short: { x: { y: 1 } } shows as "{ x: [Object] }".
        row.cells[column] = previewer.Preview(cell, 0, false);
      }
    } else {
      has_values = true;
      row.value = previewer.Preview(value, 0, false);
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::string> header = {"(index)"};
  header.insert(header.end(), columns.begin(), columns.end());
  if (has_values)
    header.push_back("Values");
  std::vector<std::vector<std::string>> lines = {header};
  for (const Row& row : rows) {
    // Each line gets exactly as many cells as the header, with blanks for missing ones; the width
    // loop and render() index `widths` by cell and rely on that.
    std::vector<std::string> line = {row.index};
    for (const std::string& column : columns) {
      auto it = row.cells.find(column);
      line.push_back(it == row.cells.end() ? "" : it->second);
    }
    if (has_values)
      line.push_back(row.value);
    lines.push_back(std::move(line));
  }
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i)
      widths[i] = std::max(widths[i], line[i].size());
  }
  auto render = [&](const std::vector<std::string>& line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (i)
        text += " | ";
      text += line[i];
      // The widths are maxima over all lines, header included, so this subtraction cannot go below
      // zero. The last cell needs no padding.
      if (i + 1 < line.size())
        text += std::string(widths[i] - line[i].size(), ' ');
    }
    // Blank cells at the end leave spaces behind. In the example above the first row ends as "0
    // | 1 | 2 |".
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  };
  std::string text = render(lines[0]);
  std::string rule;
  // "-+-" is as wide as " | ", so each plus sign falls under a bar of the header.
  for (size_t i = 0; i < widths.size(); ++i)
    rule += (i ? "-+-" : "") + std::string(widths[i], '-');
  text += "\n" + rule;
  for (size_t i = 1; i < lines.size(); ++i)
    text += "\n" + render(lines[i]);
  return text;
}

}  // namespace engine
