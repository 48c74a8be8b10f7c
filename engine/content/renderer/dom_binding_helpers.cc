// The document model's shared binding helpers.
#include "engine/content/renderer/dom_binding_helpers.h"

#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "engine/binding/binding_template_builder.h"
#include "engine/content/renderer/dom_custom_elements.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {

// Connects script calls to the document model in both directions. Member tables become accessors
// and methods on a V8 template; inside such a call, one group of helpers unwraps the receiver,
// another takes arguments in order from the shared cursor, and a last group wraps the result.
// Helpers that reject a receiver or an argument leave a JavaScript exception pending and return
// null or false, so a caller has to return at once without running more script or setting a
// result.
void ApplyMemberRows(v8::Isolate* isolate,
                     v8::Local<v8::ObjectTemplate> object_template,
                     const char* type_name,
                     const DomMemberRow* rows,
                     size_t count,
                     DomRowReactions reactions) {
  BindingTemplateBuilder builder(isolate, type_name, object_template);
  auto with_reactions = [](DomRowCall call) {
    // The function is captured by value, so the wrapper does not depend on the row table. The
    // scope lives just as long as the call: it ends after the member's work and before control
    // returns to the script.
    return [call](v8::Local<v8::Object> holder, BindingArgumentCursor* args) {
      DomReactionScope reaction_scope;
      call(holder, args);
    };
  };
  const bool run_reactions = reactions == DomRowReactions::kRunBeforeReturn;
  for (size_t i = 0; i < count; ++i) {
    const DomMemberRow& row = rows[i];
    // The first match decides what a row becomes: a method, then a property with a setter, then a
    // read-only property. A row with a method has its getter and setter ignored. Getters are never
    // wrapped in a reaction scope.
    if (row.method && run_reactions)
      builder.SetMethod(row.name, with_reactions(row.method));
    else if (row.method)
      builder.SetMethod(row.name, row.method);
    else if (row.setter && run_reactions)
      builder.SetProperty(row.name, row.getter, with_reactions(row.setter));
    else if (row.setter)
      builder.SetProperty(row.name, row.getter, row.setter);
    else
      builder.SetProperty(row.name, row.getter);
  }
  builder.Build();
}

v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  // A length past int's range would wrap into a negative (or strlen) one.
  if (text.size() > size_t(std::numeric_limits<int>::max()))
    return v8::String::Empty(isolate);
  // The length is passed explicitly, so text may contain NUL characters and need not end in one. A
  // failed creation gives the empty string, which ReturnString relies on to notice the failure.
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// The units are copied as they are, so an unpaired surrogate survives.
v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::u16string_view text) {
  return v8::String::NewFromTwoByte(
             isolate, reinterpret_cast<const uint16_t*>(text.data()),
             v8::NewStringType::kNormal, static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// Works on a value of any type, but reports no failure: an empty handle gives "". Callers that
// must pass on a conversion's exception use ConvertToUtf8 instead.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value.IsEmpty())
    return std::string();
  if (value->IsString()) {
    // Written straight into the result: no intermediate buffer, and one
    // pass for the common text of one-byte characters below 0x80.
    v8::Local<v8::String> text = value.As<v8::String>();
    const int length = text->Length();
    std::string out;
    // One-byte strings hold Latin-1, which equals UTF-8 only below 0x80, so the copied bytes are
    // scanned before being returned.
    if (text->IsOneByte()) {
      out.resize(size_t(length));
      text->WriteOneByte(isolate, reinterpret_cast<uint8_t*>(out.data()), 0,
                         length, v8::String::NO_NULL_TERMINATION);
      // Through a plain pointer: the loop stays cheap in unoptimised builds.
      const unsigned char* bytes =
          reinterpret_cast<const unsigned char*>(out.data());
      const unsigned char* end = bytes + out.size();
      while (bytes != end && *bytes < 0x80)
        ++bytes;
      if (bytes == end)
        return out;
    }
    // Reached for two-byte strings and for Latin-1 with a high character, whose copy is
    // overwritten. For "é" the length is 1 and the byte 0xE9 stops the scan; the buffer then grows
    // to 2 and receives 0xC3 0xA9.
    out.resize(size_t(text->Utf8Length(isolate)));
    text->WriteUtf8(isolate, out.data(), int(out.size()), nullptr,
                    v8::String::NO_NULL_TERMINATION);
    return out;
  }
  v8::String::Utf8Value text(isolate, value);
  // The pointer is null when the value could not be converted, and the result is then empty.
  return *text ? std::string(*text, size_t(text.length())) : std::string();
}

bool ConvertToUtf8(v8::Isolate* isolate,
                   v8::Local<v8::Value> value,
                   std::string* out) {
  return ConvertToUtf8(isolate->GetCurrentContext(), value, out);
}

bool ConvertToUtf8(v8::Local<v8::Context> context,
                   v8::Local<v8::Value> value,
                   std::string* out) {
  v8::Local<v8::String> text;
  // Converting an object can run page script such as its toString, and a Symbol throws. On false
  // the exception is pending and out is untouched.
  if (!value->ToString(context).ToLocal(&text))
    return false;
  *out = ToUtf8(context->GetIsolate(), text);
  return true;
}

bool ConvertToUtf16(v8::Isolate* isolate,
                    v8::Local<v8::Value> value,
                    std::u16string* out) {
  v8::Local<v8::String> text;
  if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text))
    return false;
  // Length() counts UTF-16 units, so a character outside the basic plane takes two places. The
  // buffer must have its full size before Write fills it.
  out->assign(size_t(text->Length()), u'\0');
  text->Write(isolate, reinterpret_cast<uint16_t*>(out->data()), 0,
              text->Length(), v8::String::NO_NULL_TERMINATION);
  return true;
}

void ThrowTypeError(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(v8::Exception::TypeError(ToV8(isolate, message)));
}

v8::Local<v8::Value> MakeNamedError(v8::Isolate* isolate,
                                    const char* name,
                                    int code,
                                    std::string_view message) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> error = v8::Exception::Error(ToV8(isolate, message));
  if (error->IsObject()) {
    v8::Local<v8::Object> object = error.As<v8::Object>();
    // Defined as an own property, so it hides the name inherited from Error.prototype and runs no
    // setter.
    object
        ->CreateDataProperty(context, ToV8(isolate, "name"),
                             ToV8(isolate, name))
        .FromMaybe(false);
    object
        ->CreateDataProperty(context, ToV8(isolate, "code"),
                             v8::Integer::New(isolate, code))
        .FromMaybe(false);
  }
  return error;
}

void ThrowNamedError(v8::Isolate* isolate,
                     const char* name,
                     int code,
                     std::string_view message) {
  isolate->ThrowException(MakeNamedError(isolate, name, code, message));
}

v8::Local<v8::Value> MakeDomException(v8::Isolate* isolate,
                                      const DomStatus& status) {
  // Builds the exception by throwing it and catching it here, so the caller gets an object and
  // nothing stays pending.
  v8::TryCatch try_catch(isolate);
  ThrowDomException(isolate, status);
  return try_catch.Exception();
}

// True means that an exception was thrown and the caller should return; an ok status throws
// nothing.
bool ThrowIfFailed(BindingArgumentCursor* args, const DomStatus& status) {
  if (status.ok())
    return false;
  ThrowDomException(args->isolate(), status);
  return true;
}

DomScriptContext* ContextOf(BindingArgumentCursor* args) {
  return DomScriptContext::From(args->isolate()->GetCurrentContext());
}

DomNode* NodeOf(v8::Local<v8::Object> holder, BindingArgumentCursor* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  if (!node)
    args->ThrowTypeError("Illegal invocation: the receiver is not a Node.");
  return node;
}

DomElement* ElementOf(v8::Local<v8::Object> holder,
                      BindingArgumentCursor* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  // A node of another kind, such as the document, is refused as well as a receiver that is no node
  // at all. The null result comes with the TypeError already thrown.
  if (!node || !node->IsElement()) {
    args->ThrowTypeError("Illegal invocation: the receiver is not an Element.");
    return nullptr;
  }
  return node->AsElement();
}

void GetReflectedAttribute(v8::Local<v8::Object> holder,
                           BindingArgumentCursor* args,
                           std::initializer_list<const char*> tags,
                           const char* name) {
  DomElement* e = ElementOf(holder, args);
  if (!e)
    return;
  for (const char* tag : tags) {
    if (e->HasTagName(tag)) {
      const std::string* value = e->GetAttribute(name);
      // An element with a listed tag but without the attribute reads as "", while one whose tag is
      // not listed reads as undefined.
      return args->Return(value ? *value : std::string());
    }
  }
  args->SetReturnValue(v8::Undefined(args->isolate()));
}

void SetReflectedAttribute(v8::Local<v8::Object> holder,
                           BindingArgumentCursor* args,
                           std::initializer_list<const char*> tags,
                           const char* name) {
  DomElement* e = ElementOf(holder, args);
  std::string value;
  // The argument is converted before the tag is looked at, so a missing or throwing value is an
  // error even on an element whose tag is not listed. For such an element a good value is dropped
  // silently.
  if (!e || !NextString(args, &value))
    return;
  for (const char* tag : tags) {
    if (e->HasTagName(tag)) {
      e->SetAttribute(name, std::move(value));
      return;
    }
  }
}

DomDocument* DocumentOf(v8::Local<v8::Object> holder,
                        BindingArgumentCursor* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  // The kind test has to come before the static_cast below, which checks nothing itself.
  if (!node || !node->IsDocument()) {
    args->ThrowTypeError("Illegal invocation: the receiver is not a Document.");
    return nullptr;
  }
  return static_cast<DomDocument*>(node);
}

DomEvent* EventOf(v8::Local<v8::Object> holder, BindingArgumentCursor* args) {
  DomEvent* event = DomScriptContext::UnwrapEvent(holder);
  if (!event)
    args->ThrowTypeError("Illegal invocation: the receiver is not an Event.");
  return event;
}

// A missing argument throws, but an explicit undefined is converted like any value and gives
// "undefined".
bool NextString(BindingArgumentCursor* args, std::string* out) {
  v8::Local<v8::Value> value;
  if (!args->GetNext(&value)) {
    args->ThrowArgumentError();
    return false;
  }
  return ConvertToUtf8(args->isolate(), value, out);
}

bool NextStringOrEmpty(BindingArgumentCursor* args, std::string* out) {
  // Only a null or undefined that was really passed becomes "". A missing argument falls through
  // to NextString and throws. The value is peeked at first so that NextString still finds it when
  // it is something else.
  if (args->next() < args->Length()) {
    v8::Local<v8::Value> value = args->PeekNext();
    if (value->IsNullOrUndefined()) {
      args->Skip();
      out->clear();
      return true;
    }
  }
  return NextString(args, out);
}

bool NextNumber(BindingArgumentCursor* args, double* out) {
  v8::Local<v8::Value> value;
  if (!args->GetNext(&value)) {
    args->ThrowArgumentError();
    return false;
  }
  // Conversion can run a valueOf and throw, which gives false. Undefined is no error here: it
  // gives NaN.
  return value->NumberValue(args->isolate()->GetCurrentContext()).To(out);
}

// For optional flags: a missing argument is false, not an error. The result is the flag itself,
// unlike the two-argument overload, whose result says whether an argument was there.
bool NextBool(BindingArgumentCursor* args) {
  if (args->next() >= args->Length())
    return false;
  v8::Local<v8::Value> value = args->PeekNext();
  args->Skip();
  return value->BooleanValue(args->isolate());
}

bool NextBool(BindingArgumentCursor* args, bool* out) {
  v8::Local<v8::Value> value;
  if (!args->GetNext(&value)) {
    args->ThrowArgumentError();
    return false;
  }
  *out = value->BooleanValue(args->isolate());
  return true;
}

bool ReadEventConstructorArguments(
    const v8::FunctionCallbackInfo<v8::Value>& info,
    const std::string& interface_name,
    DomScriptContext** context,
    std::string* type,
    v8::Local<v8::Value>* init) {
  v8::Isolate* isolate = info.GetIsolate();
  const std::string failed = "Failed to construct '" + interface_name + "': ";
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, failed + "Please use the 'new' operator.");
    return false;
  }
  if (info.Length() < 1) {
    ThrowTypeError(isolate,
                   failed + "1 argument required, but only 0 present.");
    return false;
  }
  v8::Local<v8::Context> v8_context = isolate->GetCurrentContext();
  *context = DomScriptContext::From(v8_context);
  // The type is converted before the second argument is examined, so when both are bad the
  // exception from the type's conversion is the one thrown.
  if (!*context || !ConvertToUtf8(v8_context, info[0], type))
    return false;
  *init = info.Length() > 1 ? info[1]
                            : v8::Local<v8::Value>(v8::Undefined(isolate));
  // Null and undefined both pass as "no init"; a primitive such as 5 is a TypeError.
  if (!(*init)->IsNullOrUndefined() && !(*init)->IsObject()) {
    ThrowTypeError(isolate, failed + "parameter 2 is not of type '" +
                                interface_name + "Init'.");
    return false;
  }
  return true;
}

v8::Local<v8::Value> InitField(v8::Local<v8::Context> context,
                               v8::Local<v8::Value> init,
                               const char* name) {
  v8::Local<v8::Value> value;
  // An init that is not an object gives undefined, the same as a field that is absent, so callers
  // can read fields without testing init first. Reading one may run a getter of the page.
  if (!init->IsObject() ||
      !init.As<v8::Object>()
           ->Get(context, ToV8(context->GetIsolate(), name))
           .ToLocal(&value)) {
    return v8::Undefined(context->GetIsolate());
  }
  return value;
}

void ReturnString(BindingArgumentCursor* args, std::string_view text) {
  v8::Local<v8::String> string = ToV8(args->isolate(), text);
  // Too long for the engine: an error, never a silently empty result.
  if (!text.empty() && string->Length() == 0) {
    args->isolate()->ThrowException(v8::Exception::RangeError(
        ToV8(args->isolate(), "The result is too long for a string (" +
                                  std::to_string(text.size()) + " bytes).")));
    return;
  }
  args->SetReturnValue(string);
}

void ReturnNode(BindingArgumentCursor* args, DomNode* node) {
  DomScriptContext* context = ContextOf(args);
  // Both a null node and a context without a DomScriptContext come out as null in script.
  if (!node || !context) {
    args->SetReturnValue(v8::Null(args->isolate()));
    return;
  }
  args->SetReturnValue(context->Wrap(node));
}

void ReturnNodes(BindingArgumentCursor* args,
                 const std::vector<DomNode*>& nodes) {
  DomScriptContext* context = ContextOf(args);
  v8::Local<v8::Context> v8_context = args->isolate()->GetCurrentContext();
  v8::Local<v8::Array> array =
      v8::Array::New(args->isolate(), static_cast<int>(nodes.size()));
  for (size_t i = 0; i < nodes.size() && context; ++i) {
    // A failed store ends the call with no return value set, leaving the exception pending.
    if (array
            ->Set(v8_context, static_cast<uint32_t>(i), context->Wrap(nodes[i]))
            .IsNothing()) {
      return;
    }
  }
  args->SetReturnValue(array);
}

// The pairs are copied into a new array and that array's own iterator is returned, so later
// changes to the source do not show in an iteration already begun.
void ReturnPairIterator(BindingArgumentCursor* args,
                        const DomValuePairs& pairs,
                        int kind) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> items = v8::Array::New(isolate, int(pairs.size()));
  for (uint32_t i = 0; i < pairs.size(); ++i) {
    v8::Local<v8::Value> item;
    if (kind == kIterateEntries) {
      v8::Local<v8::Value> pair[] = {pairs[i].first, pairs[i].second};
      item = v8::Array::New(isolate, pair, 2);
    } else {
      // Any kind other than entries and keys yields values.
      item = kind == kIterateKeys ? pairs[i].first : pairs[i].second;
    }
    items->Set(context, i, item).FromMaybe(false);
  }
  v8::Local<v8::Value> values;
  v8::Local<v8::Value> iterator;
  // Looked up by name on the array, so it is tested for being a function before the call. If a
  // step fails, no return value is set.
  if (items->Get(context, ToV8(isolate, "values")).ToLocal(&values) &&
      values->IsFunction() &&
      values.As<v8::Function>()
          ->Call(context, items, 0, nullptr)
          .ToLocal(&iterator)) {
    args->SetReturnValue(iterator);
  }
}

}  // namespace engine
