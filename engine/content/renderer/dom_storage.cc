// localStorage, sessionStorage, the storage event and document.cookie.
#include "engine/content/renderer/dom_storage.h"

#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// The Storage object's own field: which area it shows.
constexpr int kStorageKindField = 0;

// For values that are strings already, such as property names, so no script runs and nothing can
// throw. Length() counts UTF-16 code units, so a surrogate pair takes two places and an unpaired
// surrogate is kept as it is.
std::u16string ToUtf16(v8::Isolate* isolate, v8::Local<v8::String> text) {
  std::u16string out(size_t(text->Length()), u'\0');
  // The buffer holds exactly Length() units, and the string keeps its own terminator, so V8 must
  // not count on room for one.
  text->Write(isolate, reinterpret_cast<uint16_t*>(out.data()), 0,
              text->Length(), v8::String::NO_NULL_TERMINATION);
  return out;
}

// Keeps an unset field apart from an empty one: no value reads as null in script, while a stored
// empty string reads as "".
v8::Local<v8::Value> NullableString(v8::Isolate* isolate,
                                    const std::optional<std::u16string>& text) {
  if (!text)
    return v8::Null(isolate);
  return ToV8(isolate, *text);
}

// Null when the context has no script context or that has no client, so callers must check. AreaOf
// turns null into a SecurityError, and reading the cookie into an empty string.
DomWindowClient* ClientOf(v8::Local<v8::Context> context) {
  DomScriptContext* script_context = DomScriptContext::From(context);
  return script_context ? script_context->window_client() : nullptr;
}

// The area a Storage object shows; throws and answers null when it has
// none (the object outlived its document's storage, or is no Storage).
DomStorageArea* AreaOf(v8::Isolate* isolate, v8::Local<v8::Object> holder) {
  // Must come before GetInternalField, since V8 treats reading a field the object does not have as
  // a fatal error and not as an exception.
  if (holder->InternalFieldCount() <= kStorageKindField) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, "Illegal invocation: the receiver is not a Storage.")));
    return nullptr;
  }
  // The object stores just the number of its area, and the area is looked up through the client on
  // every call. A Storage object that script still holds after its area is gone thus gets an error
  // and not a stale pointer. A field holding no Int32 takes the same way out.
  v8::Local<v8::Value> kind = holder->GetInternalField(kStorageKindField);
  DomWindowClient* client = ClientOf(isolate->GetCurrentContext());
  DomStorageArea* area =
      kind->IsInt32() && client
          ? client->GetStorageArea(
                static_cast<StorageAreaKind>(kind.As<v8::Int32>()->Value()))
          : nullptr;
  // The exception is now pending, so callers return at once without setting a result.
  if (!area) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kSecurityError,
                                "Access to storage is denied in this document."));
  }
  return area;
}

// Counts the arguments passed, not their values, so an explicit undefined is enough. With one
// argument for setItem the message ends in "2 arguments required, but only 1 present."
bool NeedArguments(const v8::FunctionCallbackInfo<v8::Value>& info,
                   int count,
                   const char* method) {
  if (info.Length() >= count)
    return true;
  v8::Isolate* isolate = info.GetIsolate();
  isolate->ThrowException(v8::Exception::TypeError(ToV8(
      isolate, std::string("Failed to execute '") + method +
                   "' on 'Storage': " + std::to_string(count) +
                   " argument" + (count == 1 ? "" : "s") +
                   " required, but only " + std::to_string(info.Length()) +
                   " present.")));
  return false;
}

// The common path of setItem and of assigning a named property, so both convert and report a full
// area in the same way.
void SetItemOn(v8::Isolate* isolate,
               DomStorageArea* area,
               v8::Local<v8::Value> key_value,
               v8::Local<v8::Value> value) {
  std::u16string key, text;
  // Both conversions can run script and fail. They finish before the area is touched, so a value
  // that cannot be converted leaves the old item in place.
  if (!ConvertToUtf16(isolate, key_value, &key) ||
      !ConvertToUtf16(isolate, value, &text))
    return;
  DomStatus status = area->Set(key, text);
  if (!status.ok())
    ThrowDomException(isolate, status);
}

// ---- Storage methods ----

void GetItem(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!NeedArguments(info, 1, "getItem"))
    return;
  DomStorageArea* area = AreaOf(isolate, info.This());
  std::u16string key;
  if (!area || !ConvertToUtf16(isolate, info[0], &key))
    return;
  // A null pointer means there is no such key, which getItem reports as null. An item with an
  // empty value still gives a pointer and reads as "".
  const std::u16string* value = area->Get(key);
  if (value)
    info.GetReturnValue().Set(ToV8(isolate, *value));
  else
    info.GetReturnValue().SetNull();
}

void SetItem(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!NeedArguments(info, 2, "setItem"))
    return;
  if (DomStorageArea* area = AreaOf(isolate, info.This()))
    SetItemOn(isolate, area, info[0], info[1]);
}

void RemoveItem(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!NeedArguments(info, 1, "removeItem"))
    return;
  DomStorageArea* area = AreaOf(isolate, info.This());
  std::u16string key;
  // Removing a key that is not there is no error: the map reports no change and nothing is sent.
  if (area && ConvertToUtf16(isolate, info[0], &key))
    area->Remove(key);
}

void ClearItems(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (DomStorageArea* area = AreaOf(info.GetIsolate(), info.This()))
    area->Clear();
}

void KeyAt(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!NeedArguments(info, 1, "key"))
    return;
  DomStorageArea* area = AreaOf(isolate, info.This());
  uint32_t index = 0;
  // Uint32Value follows ToUint32: key(-1) becomes 4294967295, which is past the end and gives
  // null, and key('x') becomes 0 and gives the first key. If the conversion throws, the exception
  // is left to script.
  if (!area || !info[0]->Uint32Value(isolate->GetCurrentContext()).To(&index))
    return;
  const std::u16string* key = area->Key(index);
  if (key)
    info.GetReturnValue().Set(ToV8(isolate, *key));
  else
    info.GetReturnValue().SetNull();
}

void Length(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (DomStorageArea* area = AreaOf(info.GetIsolate(), info.This()))
    info.GetReturnValue().Set(static_cast<uint32_t>(area->length()));
}

// ---- the items as named properties ----

void NamedGetter(v8::Local<v8::Name> name,
                 const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomStorageArea* area = AreaOf(isolate, info.Holder());
  if (!area)
    return;
  // When the key is missing no return value is set, and V8 goes on with its normal lookup. A
  // missing item therefore reads as undefined here, where getItem gives null.
  const std::u16string* value =
      area->Get(ToUtf16(isolate, name.As<v8::String>()));
  if (value)
    info.GetReturnValue().Set(ToV8(isolate, *value));
}

void NamedSetter(v8::Local<v8::Name> name,
                 v8::Local<v8::Value> value,
                 const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomStorageArea* area = AreaOf(isolate, info.Holder());
  if (!area)
    return;
  SetItemOn(isolate, area, name, value);
  // Setting a return value tells V8 that the assignment was handled; otherwise it would also
  // create an ordinary property on the object. This happens even if the store failed, when the
  // exception is already pending.
  info.GetReturnValue().Set(value);
}

void NamedQuery(v8::Local<v8::Name> name,
                const v8::PropertyCallbackInfo<v8::Integer>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomStorageArea* area = AreaOf(isolate, info.Holder());
  // Answers whether the item exists. None means no restrictions, so an item looks like a writable,
  // enumerable and deletable property; without an answer V8 goes on as if there were no
  // interceptor.
  if (area && area->Get(ToUtf16(isolate, name.As<v8::String>())))
    info.GetReturnValue().Set(static_cast<int32_t>(v8::None));
}

void NamedDeleter(v8::Local<v8::Name> name,
                  const v8::PropertyCallbackInfo<v8::Boolean>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomStorageArea* area = AreaOf(isolate, info.Holder());
  if (!area)
    return;
  const std::u16string key = ToUtf16(isolate, name.As<v8::String>());
  // A key that is no item is left to V8's ordinary delete. For an item, the true below says that
  // the deletion was handled here.
  if (!area->Get(key))
    return;
  area->Remove(key);
  info.GetReturnValue().Set(true);
}

// Supplies the item keys for Object.keys and for-in. If an array element cannot be set, no list is
// returned.
void NamedEnumerator(const v8::PropertyCallbackInfo<v8::Array>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomStorageArea* area = AreaOf(isolate, info.Holder());
  if (!area)
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> keys =
      v8::Array::New(isolate, static_cast<int>(area->length()));
  uint32_t index = 0;
  for (const auto& [key, value] : area->map().items()) {
    if (!keys->Set(context, index++, ToV8(isolate, key)).FromMaybe(false))
      return;
  }
  info.GetReturnValue().Set(keys);
}

// ---- window.localStorage, window.sessionStorage ----

void StorageGetter(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Both window properties share this callback; AddDomStorageWindowMembers put the kind into the
  // function's data.
  const auto kind =
      static_cast<StorageAreaKind>(info.Data().As<v8::Int32>()->Value());
  v8::Local<v8::Object> storage;
  if (!GetStorageObject(isolate->GetCurrentContext(), kind).ToLocal(&storage)) {
    ThrowDomException(
        isolate, DomStatus(DomExceptionCode::kSecurityError,
                           "Access to storage is denied in this document."));
    return;
  }
  info.GetReturnValue().Set(storage);
}

// ---- StorageEvent ----

// new StorageEvent(type, {key, oldValue, newValue, url, storageArea,
// bubbles, cancelable}); never trusted.
void ConstructStorageEvent(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* script_context = nullptr;
  std::string type;
  v8::Local<v8::Value> init;
  if (!ReadEventConstructorArguments(info, "StorageEvent", &script_context,
                                     &type, &init)) {
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  scoped_refptr<DomEvent> event = DomEvent::Create(
      std::move(type), DomEventInterface::kStorageEvent,
      InitField(context, init, "bubbles")->BooleanValue(isolate),
      InitField(context, init, "cancelable")->BooleanValue(isolate),
      /*trusted=*/false);
  DomStorageFields& fields = event->storage();
  // Null and undefined leave a field unset, so {key: null} and {} both read back as null, while
  // {key: ''} reads back as "". A failed conversion returns before the wrapper is adopted below.
  for (const auto& [name, out] :
       {std::pair{"key", &fields.key}, std::pair{"oldValue", &fields.old_value},
        std::pair{"newValue", &fields.new_value}}) {
    v8::Local<v8::Value> value = InitField(context, init, name);
    if (value->IsNullOrUndefined())
      continue;
    std::u16string text;
    if (!ConvertToUtf16(isolate, value, &text))
      return;
    *out = std::move(text);
  }
  v8::Local<v8::Value> url = InitField(context, init, "url");
  // Unlike the three fields above, only undefined is skipped here, so a url of null becomes the
  // text "null".
  if (!url->IsUndefined()) {
    v8::Local<v8::String> text;
    if (!url->ToString(context).ToLocal(&text))
      return;
    v8::String::Utf8Value utf8(isolate, text);
    // Utf8Value holds a null pointer if its conversion failed. The length is passed along so that
    // a NUL inside the text does not cut it short.
    fields.url.assign(*utf8 ? *utf8 : "", size_t(utf8.length()));
  }
  v8::Local<v8::Value> area = InitField(context, init, "storageArea");
  // The storageArea value is kept as the event's detail, where the storageArea getter reads it
  // back; one that was left out becomes null.
  event->SetDetail(script_context, isolate,
                   area->IsUndefined() ? v8::Local<v8::Value>(v8::Null(isolate))
                                       : area);
  // Ties the object made by new to the event. It comes last, so that a constructor that threw
  // leaves no half-filled event behind the object.
  script_context->AdoptEventWrapper(event.get(), info.This());
}

}  // namespace

DomStorageArea::DomStorageArea(StorageAreaKind kind,
                               std::string storage_key,
                               std::vector<StorageItemRecord> items,
                               Sender send)
    : kind_(kind),
      storage_key_(std::move(storage_key)),
      send_(std::move(send)),
      map_(kStorageAreaQuotaBytes) {
  // The initial items go straight into the map, without Send, since they are not changes made by
  // this document.
  for (StorageItemRecord& item : items)
    map_.Load(std::move(item.key), std::move(item.value));
}

DomStorageArea::~DomStorageArea() = default;

// Gives the key at a position, or null past the end. The map is walked by iterator, so the last
// position is remembered: after Key(4), Key(5) moves one step, while Key(2) starts again at the
// beginning and moves two. A loop over key(0), key(1) and so on is then linear and not quadratic.
// The pointer points into the map, so use it before the next change.
const std::u16string* DomStorageArea::Key(size_t index) const {
  if (index >= map_.size())
    return nullptr;
  auto it = map_.items().begin();
  size_t at = 0;
  if (key_cursor_ && key_cursor_->first <= index)
    std::tie(at, it) = *key_cursor_;
  std::advance(it, index - at);
  // Reached only with an index inside the map, so the cursor always stands on a real item.
  // Whatever changes the map must reset it first, as its iterator and position may no longer hold.
  key_cursor_.emplace(index, it);
  return &it->first;
}

// Stores an item and reports it through Send. Setting the value a key already has succeeds without
// a message, and a set over the quota sends nothing and returns the error that SetItemOn throws to
// script.
DomStatus DomStorageArea::Set(const std::u16string& key,
                              const std::u16string& value) {
  key_cursor_.reset();
  switch (map_.Set(key, value)) {
    case StorageAreaMap::Result::kOverQuota:
      return DomStatus(DomExceptionCode::kQuotaExceededError,
                       "Setting the value exceeded the quota of " +
                           std::to_string(kStorageAreaQuotaBytes / 1024 /
                                          1024) +
                           " MiB.");
    case StorageAreaMap::Result::kChanged:
      Send(StorageChangeKind::kSet, key, value);
      break;
    case StorageAreaMap::Result::kUnchanged:
      break;
  }
  return DomStatus::Ok();
}

void DomStorageArea::Remove(const std::u16string& key) {
  key_cursor_.reset();
  if (map_.Remove(key) == StorageAreaMap::Result::kChanged)
    Send(StorageChangeKind::kRemove, key, std::u16string());
}

void DomStorageArea::Clear() {
  key_cursor_.reset();
  // Clearing an empty area sends nothing. The key and value are empty fillers here; the change
  // kind alone says what happened.
  if (map_.Clear() == StorageAreaMap::Result::kChanged)
    Send(StorageChangeKind::kClear, std::u16string(), std::u16string());
}

// Applies a change that came from outside. It never calls Send, or the change would be sent back
// out. The record's form chooses the action: no key clears the area, a key with a new value sets
// it, and a key without one removes it.
void DomStorageArea::ApplyRemoteChange(const StorageEventRecord& event) {
  key_cursor_.reset();
  if (!event.key) {
    map_.Clear();
  } else if (event.new_value) {
    // The main process kept it within the quota.
    if (map_.Set(*event.key, *event.new_value) ==
        StorageAreaMap::Result::kOverQuota) {
      // The map refused the value, so the old entry is taken out and the new one goes in through
      // Load, the way the constructor fills the map.
      map_.Remove(*event.key);
      map_.Load(*event.key, *event.new_value);
    }
  } else {
    map_.Remove(*event.key);
  }
}

void DomStorageArea::Send(StorageChangeKind change,
                          const std::u16string& key,
                          const std::u16string& value) {
  // Runs after the map has changed. The kind and storage key go along to tell which area the
  // change belongs to.
  send_.Run(StorageChangeRecord{kind_, storage_key_, change, key, value});
}

// Gives the context's one Storage object for a kind, made at first use, so that localStorage ===
// localStorage holds in script. The result is empty when there is no area or the object could not
// be made.
v8::MaybeLocal<v8::Object> GetStorageObject(v8::Local<v8::Context> context,
                                            StorageAreaKind kind) {
  v8::Isolate* isolate = context->GetIsolate();
  DomScriptContext* script_context = DomScriptContext::From(context);
  DomWindowClient* client = ClientOf(context);
  // Checked before the cache, so an object made earlier is not handed out once its area is gone.
  if (!script_context || !client || !client->GetStorageArea(kind))
    return v8::MaybeLocal<v8::Object>();
  v8::Local<v8::Object> global = context->Global();
  // A private symbol on the global object: script can neither see nor replace the cached object,
  // and it lives as long as the global. The two kinds need different names, or both properties
  // would give the same object.
  v8::Local<v8::Private> key = v8::Private::ForApi(
      isolate, ToV8(isolate, kind == StorageAreaKind::kLocal
                                 ? "vornelle.storage.local"
                                 : "vornelle.storage.session"));
  v8::Local<v8::Value> cached;
  if (global->GetPrivate(context, key).ToLocal(&cached) && cached->IsObject())
    return cached.As<v8::Object>();
  v8::Local<v8::Object> storage;
  // Making the instance from the instance template does not call the constructor callback, which
  // would throw "Illegal constructor".
  if (!script_context->bindings()
           .Get(isolate, DomBindingTemplates::kStorage)
           ->InstanceTemplate()
           ->NewInstance(context)
           .ToLocal(&storage)) {
    return v8::MaybeLocal<v8::Object>();
  }
  // The prototype, made with the first storage object of the context, has
  // a wrapper's fields but wraps nothing.
  v8::Local<v8::Value> prototype = storage->GetPrototype();
  if (prototype->IsObject())
    ClearBindingFields(prototype.As<v8::Object>());
  // From here on AreaOf can tell which area the object shows.
  storage->SetInternalField(kStorageKindField,
                            v8::Integer::New(isolate, int32_t(kind)));
  // A failure to cache is ignored: the caller still gets a working object, and the next call makes
  // another.
  global->SetPrivate(context, key, storage).FromMaybe(false);
  return storage;
}

// Builds the Storage interface and, on the way, adds the cookie property to the Document template
// passed in. It must therefore run before that template makes its first instance.
v8::Local<v8::FunctionTemplate> MakeStorageTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> document) {
  v8::Local<v8::FunctionTemplate> storage = v8::FunctionTemplate::New(
      isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        info.GetIsolate()->ThrowException(v8::Exception::TypeError(
            ToV8(info.GetIsolate(), "Illegal constructor")));
      });
  storage->SetClassName(ToV8(isolate, "Storage"));
  storage->InstanceTemplate()->SetInternalFieldCount(kStorageKindField + 1);
  // With this signature V8 checks the receiver before it calls a method, so getItem.call({})
  // throws a TypeError without reaching GetItem.
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, storage);
  struct Method {
    const char* name;
    v8::FunctionCallback callback;
    int length;
  };
  const Method kMethods[] = {
      {"getItem", GetItem, 1}, {"setItem", SetItem, 2},
      {"removeItem", RemoveItem, 1}, {"clear", ClearItems, 0},
      {"key", KeyAt, 1},
  };
  v8::Local<v8::ObjectTemplate> prototype = storage->PrototypeTemplate();
  for (const Method& method : kMethods) {
    prototype->Set(ToV8(isolate, method.name),
                   v8::FunctionTemplate::New(
                       isolate, method.callback, v8::Local<v8::Value>(),
                       signature, method.length,
                       v8::ConstructorBehavior::kThrow));
  }
  prototype->SetAccessorProperty(
      ToV8(isolate, "length"),
      v8::FunctionTemplate::New(isolate, Length, v8::Local<v8::Value>(),
                                signature, 0, v8::ConstructorBehavior::kThrow));
  // kNonMasking lets properties on the object or its prototype chain win, so an item stored under
  // "getItem" does not hide the method; getItem('getItem') still reads it. kOnlyInterceptStrings
  // keeps symbols away from the handlers, which cast the name to a string unchecked.
  storage->InstanceTemplate()->SetHandler(v8::NamedPropertyHandlerConfiguration(
      NamedGetter, NamedSetter, NamedQuery, NamedDeleter, NamedEnumerator,
      v8::Local<v8::Value>(),
      static_cast<v8::PropertyHandlerFlags>(
          static_cast<int>(v8::PropertyHandlerFlags::kNonMasking) |
          static_cast<int>(v8::PropertyHandlerFlags::kOnlyInterceptStrings))));

  BindingTemplateBuilder(isolate, "Document", document->PrototypeTemplate())
      .SetProperty(
          "cookie",
          +[](Holder h, Args* a) {
            DomWindowClient* client =
                ClientOf(a->isolate()->GetCurrentContext());
            a->Return(client ? client->GetDocumentCookie() : std::string());
          },
          +[](Holder h, Args* a) {
            v8::Isolate* isolate = a->isolate();
            v8::Local<v8::String> text;
            // The conversion can run script and throw, for example for a symbol. The exception is
            // then left pending and no cookie is set.
            if (!a->PeekNext()
                     ->ToString(isolate->GetCurrentContext())
                     .ToLocal(&text)) {
              return;
            }
            v8::String::Utf8Value utf8(isolate, text);
            std::string line(*utf8 ? *utf8 : "", size_t(utf8.length()));
            DomWindowClient* client = ClientOf(isolate->GetCurrentContext());
            // A line this long makes no cookie the store would keep.
            if (client && line.size() <= kMaxScriptCookieLineBytes)
              client->SetDocumentCookie(line);
          })
      .Build();
  return storage;
}

void AddDomStorageWindowMembers(v8::Isolate* isolate,
                                v8::Local<v8::ObjectTemplate> global) {
  for (const auto& [name, kind] :
       {std::pair{"localStorage", StorageAreaKind::kLocal},
        std::pair{"sessionStorage", StorageAreaKind::kSession}}) {
    // The properties have a getter and no setter. The empty signature puts no condition on the
    // receiver; StorageGetter goes by the current context.
    global->SetAccessorProperty(
        ToV8(isolate, name),
        v8::FunctionTemplate::New(isolate, StorageGetter,
                                  v8::Integer::New(isolate, int32_t(kind)),
                                  v8::Local<v8::Signature>(), 0,
                                  v8::ConstructorBehavior::kThrow));
  }
}

v8::Local<v8::FunctionTemplate> MakeStorageEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event) {
  v8::Local<v8::FunctionTemplate> made =
      v8::FunctionTemplate::New(isolate, ConstructStorageEvent);
  made->SetClassName(ToV8(isolate, "StorageEvent"));
  // An event object needs the full set of binding fields for AdoptEventWrapper and EventOf, unlike
  // a Storage object with its single field.
  made->InstanceTemplate()->SetInternalFieldCount(kBindingInternalFieldCount);
  // Brings in the members of the base event, so that only the storage fields are added below. The
  // getters leave the result unset when EventOf finds no event behind the receiver.
  made->Inherit(event);
  BindingTemplateBuilder(isolate, "StorageEvent", made->PrototypeTemplate())
      .SetProperty("key",
                   +[](Holder h, Args* a) {
                     if (DomEvent* e = EventOf(h, a))
                       a->SetReturnValue(
                           NullableString(a->isolate(), e->storage().key));
                   })
      .SetProperty("oldValue",
                   +[](Holder h, Args* a) {
                     if (DomEvent* e = EventOf(h, a))
                       a->SetReturnValue(NullableString(
                           a->isolate(), e->storage().old_value));
                   })
      .SetProperty("newValue",
                   +[](Holder h, Args* a) {
                     if (DomEvent* e = EventOf(h, a))
                       a->SetReturnValue(NullableString(
                           a->isolate(), e->storage().new_value));
                   })
      .SetProperty("url",
                   +[](Holder h, Args* a) {
                     if (DomEvent* e = EventOf(h, a))
                       a->Return(e->storage().url);
                   })
      .SetProperty("storageArea",
                   +[](Holder h, Args* a) {
                     if (DomEvent* e = EventOf(h, a)) {
                       // The value is fetched for the current script context, the same kind of
                       // pairing with which the constructor stored it through SetDetail.
                       a->SetReturnValue(e->GetDetail(
                           DomScriptContext::From(
                               a->isolate()->GetCurrentContext()),
                           a->isolate()));
                     }
                   })
      .Build();
  return made;
}

}  // namespace engine
