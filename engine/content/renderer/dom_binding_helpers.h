// The small conversions and checks every document-model binding file uses:
// strings to and from script, receiver lookups, argument reading, errors,
// and the member-row tables interfaces are declared in.
//
// Included by the binding .cc files only (never by a header), so a file
// that still keeps a private copy of one of these names does not clash
// with others. Threading: the thread of the isolate passed in.
#ifndef ENGINE_CONTENT_RENDERER_DOM_BINDING_HELPERS_H_
#define ENGINE_CONTENT_RENDERER_DOM_BINDING_HELPERS_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/binding/binding_argument_cursor.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomEvent;
class DomNode;
class DomScriptContext;
class DomStatus;

// The native call behind one row: the receiver, then the arguments.
using DomRowCall = void (*)(v8::Local<v8::Object>, BindingArgumentCursor*);

// One row of an interface table: a method, or a property with a getter and
// an optional setter.
struct DomMemberRow {
  const char* name;
  DomRowCall method;
  DomRowCall getter;
  DomRowCall setter;
};

enum class DomRowReactions {
  kNone,
  // Methods and setters run the custom-element reactions they cause before
  // they return.
  kRunBeforeReturn,
};

// Adds `rows` to `object_template` (a prototype or instance template).
void ApplyMemberRows(v8::Isolate* isolate,
                     v8::Local<v8::ObjectTemplate> object_template,
                     const char* type_name,
                     const DomMemberRow* rows,
                     size_t count,
                     DomRowReactions reactions = DomRowReactions::kNone);

template <size_t N>
void ApplyMemberRows(v8::Isolate* isolate,
                     v8::Local<v8::ObjectTemplate> object_template,
                     const char* type_name,
                     const DomMemberRow (&rows)[N],
                     DomRowReactions reactions = DomRowReactions::kNone) {
  ApplyMemberRows(isolate, object_template, type_name, rows, N, reactions);
}

// ---- strings ----

// A script string of UTF-8 (or UTF-16) text; the empty string when the
// text is too long for the engine.
v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text);
v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::u16string_view text);

// The UTF-8 text of `value` ("" for an empty handle or when converting
// threw). Use ConvertToUtf8 where a throw must stop the caller.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value);

// String(value) as script converts it; false with the exception pending
// when that threw.
bool ConvertToUtf8(v8::Isolate* isolate,
                   v8::Local<v8::Value> value,
                   std::string* out);
// The same in `context` (where it is not the isolate's current one).
bool ConvertToUtf8(v8::Local<v8::Context> context,
                   v8::Local<v8::Value> value,
                   std::string* out);
bool ConvertToUtf16(v8::Isolate* isolate,
                    v8::Local<v8::Value> value,
                    std::u16string* out);

// ---- errors ----

void ThrowTypeError(v8::Isolate* isolate, std::string_view message);

// An Error whose name and legacy code are those of a DOMException.
v8::Local<v8::Value> MakeNamedError(v8::Isolate* isolate,
                                    const char* name,
                                    int code,
                                    std::string_view message);
void ThrowNamedError(v8::Isolate* isolate,
                     const char* name,
                     int code,
                     std::string_view message);

// The DOMException-like error ThrowDomException would throw, as a value.
v8::Local<v8::Value> MakeDomException(v8::Isolate* isolate,
                                      const DomStatus& status);

// Throws the status's DOMException-like error when it failed; true then.
bool ThrowIfFailed(BindingArgumentCursor* args, const DomStatus& status);

// ---- receivers (each throws the illegal-invocation TypeError when the
// receiver is not one) ----

DomScriptContext* ContextOf(BindingArgumentCursor* args);
DomNode* NodeOf(v8::Local<v8::Object> holder, BindingArgumentCursor* args);
DomElement* ElementOf(v8::Local<v8::Object> holder,
                      BindingArgumentCursor* args);
DomDocument* DocumentOf(v8::Local<v8::Object> holder,
                        BindingArgumentCursor* args);
DomEvent* EventOf(v8::Local<v8::Object> holder, BindingArgumentCursor* args);

// A string attribute `name` reflected on the elements of `tags`: the getter
// returns its text ("" when absent), undefined on other elements; the setter
// writes it on those elements only.
void GetReflectedAttribute(v8::Local<v8::Object> holder,
                           BindingArgumentCursor* args,
                           std::initializer_list<const char*> tags,
                           const char* name);
void SetReflectedAttribute(v8::Local<v8::Object> holder,
                           BindingArgumentCursor* args,
                           std::initializer_list<const char*> tags,
                           const char* name);
// The member row `NAME` of a table of DomMemberRow reflecting `ATTRIBUTE` on
// the elements whose tags follow.
#define DOM_REFLECTED_ATTRIBUTE_ROW(NAME, ATTRIBUTE, ...)              \
  {                                                                    \
    NAME, nullptr,                                                     \
        [](v8::Local<v8::Object> holder,                               \
           ::engine::BindingArgumentCursor* args) {                    \
          ::engine::GetReflectedAttribute(holder, args, {__VA_ARGS__}, \
                                          ATTRIBUTE);                  \
        },                                                             \
        [](v8::Local<v8::Object> holder,                               \
           ::engine::BindingArgumentCursor* args) {                    \
          ::engine::SetReflectedAttribute(holder, args, {__VA_ARGS__}, \
                                          ATTRIBUTE);                  \
        }                                                              \
  }

// ---- arguments (false with an exception pending when the argument is
// missing or converting it threw) ----

bool NextString(BindingArgumentCursor* args, std::string* out);
// As NextString, but null and undefined read as "".
bool NextStringOrEmpty(BindingArgumentCursor* args, std::string* out);
// Undefined reads as NaN.
bool NextNumber(BindingArgumentCursor* args, double* out);
// A missing argument reads as false.
bool NextBool(BindingArgumentCursor* args);
// As script converts it; a missing argument throws.
bool NextBool(BindingArgumentCursor* args, bool* out);

// ---- event constructors ----

// What `new <interface_name>(type, init)` was given: the type as a string
// and the init (undefined when left out). False, with a TypeError thrown
// (not a construct call, no type, an init that is neither an object nor
// null or undefined) or the conversion's exception pending, when the event
// cannot be made; `*context` is the window's document-model context.
bool ReadEventConstructorArguments(
    const v8::FunctionCallbackInfo<v8::Value>& info,
    const std::string& interface_name,
    DomScriptContext** context,
    std::string* type,
    v8::Local<v8::Value>* init);

// init[name], undefined when init is no object or reading it threw.
v8::Local<v8::Value> InitField(v8::Local<v8::Context> context,
                               v8::Local<v8::Value> init,
                               const char* name);

// ---- results ----

// Throws a RangeError when the text is too long for a script string.
void ReturnString(BindingArgumentCursor* args, std::string_view text);
// The node's wrapper; null for no node.
void ReturnNode(BindingArgumentCursor* args, DomNode* node);
void ReturnNodes(BindingArgumentCursor* args,
                 const std::vector<DomNode*>& nodes);
// What an iterator over (key, value) pairs yields.
enum DomPairIteration { kIterateEntries = 0, kIterateKeys = 1, kIterateValues = 2 };
using DomValuePairs =
    std::vector<std::pair<v8::Local<v8::Value>, v8::Local<v8::Value>>>;
// An iterator over a snapshot of `pairs`: [key, value] arrays, the keys or
// the values (`kind`, a DomPairIteration).
void ReturnPairIterator(BindingArgumentCursor* args,
                        const DomValuePairs& pairs,
                        int kind);
template <typename T>
std::vector<DomNode*> AsNodes(const std::vector<T*>& elements) {
  return std::vector<DomNode*>(elements.begin(), elements.end());
}

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_BINDING_HELPERS_H_
