// Dialogs, name, screen and window geometry members of a window.
#include "engine/content/renderer/dom_window_members.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {
namespace {

// The value travels as the integer data of a function template: AddDomWindowMembers stores it and
// MemberCallback casts it back, so one native callback serves the whole list. It selects a branch
// there and has no meaning to script.
enum class Member {
  kAlert,
  kConfirm,
  kPrompt,
  kName,
  kSetName,
  kScreen,
  kScreenX,
  kScreenY,
  kMoveTo,
  kMoveBy,
  kResizeTo,
  kResizeBy,
  kScroll,
};

// What `screen` shows.
enum class ScreenMember {
  kWidth,
  kHeight,
  kAvailWidth,
  kAvailHeight,
  kAvailLeft,
  kAvailTop,
  // Answers both colorDepth and pixelDepth.
  kColorDepth,
};

// A fixed answer; unlike the sizes, it isn't read from the ScreenInfoRecord.
constexpr int kColorDepth = 24;

// String(value); false when that threw (the exception stays pending).
bool StringArgument(const v8::FunctionCallbackInfo<v8::Value>& info,
                    int index,
                    std::string* out) {
  // A missing argument gives an empty string, while an explicit undefined goes through the
  // conversion below and gives "undefined". So alert() has empty text and alert(undefined) does
  // not.
  if (index >= info.Length()) {
    out->clear();
    return true;
  }
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::String> text;
  // Converting an object can run its toString in script, which may throw. The caller must then
  // return at once and leave the exception to V8.
  if (!info[index]->ToString(isolate->GetCurrentContext()).ToLocal(&text))
    return false;
  // The text is copied by length, so a NUL character inside it does not end it early.
  v8::String::Utf8Value utf8(isolate, text);
  *out = *utf8 ? std::string(*utf8, size_t(utf8.length())) : std::string();
  return true;
}

// A `long` argument as the window methods take it: NaN and infinities are
// 0, the rest truncated into 32 bits' range. False when the conversion threw.
bool LongArgument(const v8::FunctionCallbackInfo<v8::Value>& info,
                  int index,
                  int64_t* out) {
  double number = 0;
  // A missing argument reads as undefined and converts to NaN, which becomes 0 below. An object's
  // valueOf may run here and throw.
  if (!info[index]
           ->NumberValue(info.GetIsolate()->GetCurrentContext())
           .To(&number)) {
    return false;
  }
  // This has to come before the clamp: NaN would pass through std::clamp unchanged, and casting it
  // to an integer is undefined behaviour. It also makes infinity 0 and not the largest value.
  if (!std::isfinite(number))
    number = 0;
  // For example, -7.9 becomes -7 and 3e10 becomes 2147483647. With the result inside 32 bits,
  // MoveResize can add it to a window coordinate in 64 bits without overflow.
  number = std::clamp(std::trunc(number),
                      double(std::numeric_limits<int32_t>::min()),
                      double(std::numeric_limits<int32_t>::max()));
  *out = static_cast<int64_t>(number);
  return true;
}

// Saturates where a plain cast would wrap: 2147483647 + 10 stays 2147483647 and does not turn
// negative.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
}

// Returns a reference, not a copy. Without a client it refers to a static default record, so
// callers need no null check and the reference stays valid after the return.
const ScreenInfoRecord& ScreenInfoOf(DomScriptContext* context) {
  static const ScreenInfoRecord kNone;
  DomWindowClient* client = context->window_client();
  return client ? client->GetScreenInfo() : kNone;
}

// ForApi gives the same key for the same string throughout the isolate. The value still differs
// per context, because it is stored on each context's own global, where script can't see it.
v8::Local<v8::Private> NameKey(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, ToV8(isolate, "vornelle.window.name"));
}

// Getter behind each property of `screen`. It reads the record anew on each access, so the cached
// screen object never holds stale sizes.
void ScreenMemberCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  if (!context)
    return;
  const ScreenInfoRecord& screen = ScreenInfoOf(context);
  switch (static_cast<ScreenMember>(info.Data().As<v8::Int32>()->Value())) {
    case ScreenMember::kWidth:
      info.GetReturnValue().Set(screen.screen.width);
      return;
    case ScreenMember::kHeight:
      info.GetReturnValue().Set(screen.screen.height);
      return;
    case ScreenMember::kAvailWidth:
      info.GetReturnValue().Set(screen.available.width);
      return;
    case ScreenMember::kAvailHeight:
      info.GetReturnValue().Set(screen.available.height);
      return;
    case ScreenMember::kAvailLeft:
      info.GetReturnValue().Set(screen.available.x);
      return;
    case ScreenMember::kAvailTop:
      info.GetReturnValue().Set(screen.available.y);
      return;
    case ScreenMember::kColorDepth:
      info.GetReturnValue().Set(kColorDepth);
      return;
  }
}

// The window's `screen`, one per context.
v8::Local<v8::Value> ScreenObject(v8::Isolate* isolate,
                                  v8::Local<v8::Context> context) {
  v8::Local<v8::Private> key =
      v8::Private::ForApi(isolate, ToV8(isolate, "vornelle.window.screen"));
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> existing;
  // A key that was never set reads as undefined, hence the IsObject check. Reusing the stored
  // object keeps `screen === screen` true and preserves properties script has added to it.
  if (global->GetPrivate(context, key).ToLocal(&existing) &&
      existing->IsObject()) {
    return existing;
  }
  struct Entry {
    const char* name;
    ScreenMember member;
  };
  // clang-format off
  const Entry kEntries[] = {
      {"width", ScreenMember::kWidth}, {"height", ScreenMember::kHeight},
      {"availWidth", ScreenMember::kAvailWidth},
      {"availHeight", ScreenMember::kAvailHeight},
      {"availLeft", ScreenMember::kAvailLeft},
      {"availTop", ScreenMember::kAvailTop},
      {"colorDepth", ScreenMember::kColorDepth},
      {"pixelDepth", ScreenMember::kColorDepth},
  };
  // clang-format on
  v8::Local<v8::Object> screen = v8::Object::New(isolate);
  for (const Entry& entry : kEntries) {
    v8::Local<v8::Function> getter;
    // The enum value becomes the function's data, which ScreenMemberCallback casts back.
    if (!v8::Function::New(context, &ScreenMemberCallback,
                           v8::Integer::New(isolate, int(entry.member)), 0,
                           v8::ConstructorBehavior::kThrow)
             .ToLocal(&getter)) {
      // Nothing has been stored at this point, so the next read of `screen` starts over.
      return v8::Undefined(isolate);
    }
    // No setter is given, so assigning to these properties doesn't change them.
    screen->SetAccessorProperty(ToV8(isolate, entry.name), getter);
  }
  (void)global->SetPrivate(context, key, screen);
  return screen;
}

// Converts the arguments, asks the client, then turns the answer into the return value of the
// given kind. If a conversion throws, no dialog is shown.
void RunDialog(const v8::FunctionCallbackInfo<v8::Value>& info,
               DomScriptContext* context,
               ScriptDialogKind kind) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string message;
  std::string default_text;
  if (!StringArgument(info, 0, &message))
    return;
  // Only prompt converts a second argument. For alert and confirm it is left alone, so its
  // toString never runs.
  if (kind == ScriptDialogKind::kPrompt &&
      !StringArgument(info, 1, &default_text)) {
    return;
  }
  // The default answer is "not accepted", and it stands when there is no client: confirm then
  // returns false and prompt returns null.
  ScriptDialogAnswer answer;
  if (DomWindowClient* client = context->window_client()) {
    // Blocks until answered. Both texts are cut to the byte limit first, on a character boundary.
    answer = client->RunScriptDialog(
        kind, CutUtf8(std::move(message), kMaxScriptDialogTextBytes),
        CutUtf8(std::move(default_text), kMaxScriptDialogTextBytes));
  }
  switch (kind) {
    case ScriptDialogKind::kAlert:
      return;
    case ScriptDialogKind::kConfirm:
      info.GetReturnValue().Set(answer.accepted);
      return;
    case ScriptDialogKind::kPrompt:
      // An accepted but empty prompt returns "", which script can tell from the null of a
      // dismissed one.
      if (answer.accepted)
        info.GetReturnValue().Set(ToV8(isolate, answer.user_input));
      else
        info.GetReturnValue().SetNull();
      return;
  }
}

// Starts from the window's present rectangle, changes either the position or the size, and sends
// the whole rectangle on. `name` is used only in the error message.
void MoveResize(const v8::FunctionCallbackInfo<v8::Value>& info,
                DomScriptContext* context,
                Member member,
                const char* name) {
  v8::Isolate* isolate = info.GetIsolate();
  // Checked before any conversion, so a call with too few arguments runs no script of the page's
  // objects.
  if (info.Length() < 2) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, std::string("Failed to execute '") + name +
                          "' on 'Window': 2 arguments required, but only " +
                          std::to_string(info.Length()) + " present.")));
    return;
  }
  int64_t first = 0;
  int64_t second = 0;
  // Converted left to right; if the first throws, the second is not converted.
  if (!LongArgument(info, 0, &first) || !LongArgument(info, 1, &second))
    return;
  DomWindowClient* client = context->window_client();
  if (!client)
    return;
  const WindowRectRecord& now = client->GetScreenInfo().window;
  WindowRectRecord bounds = now;
  switch (member) {
    case Member::kMoveTo:
      bounds.x = ClampToInt32(first);
      bounds.y = ClampToInt32(second);
      break;
    case Member::kMoveBy:
      // The sum is formed in 64 bits and then clamped: x at 2147483600 moved by 100 gives
      // 2147483700, sent as 2147483647.
      bounds.x = ClampToInt32(now.x + first);
      bounds.y = ClampToInt32(now.y + second);
      break;
    case Member::kResizeTo:
      // Negative sizes become 0, since RequestMoveResize takes widths and heights of at least 0.
      bounds.width = ClampToInt32(std::max<int64_t>(first, 0));
      bounds.height = ClampToInt32(std::max<int64_t>(second, 0));
      break;
    // This is kResizeBy, the only other member MemberCallback passes in. A width of 800 resized by
    // -1000 gives -200, sent as 0.
    default:
      bounds.width = ClampToInt32(std::max<int64_t>(now.width + first, 0));
      bounds.height = ClampToInt32(std::max<int64_t>(now.height + second, 0));
      break;
  }
  // Only a request: nothing is stored here, and screenX and screenY keep reporting what the
  // client's record says.
  client->RequestMoveResize(bounds);
}

// Entry point for the window members. It works from the current context and not from the receiver;
// without a DomScriptContext the call returns undefined.
void MemberCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> v8_context = isolate->GetCurrentContext();
  DomScriptContext* context = DomScriptContext::From(v8_context);
  if (!context)
    return;
  DomWindowClient* client = context->window_client();
  const auto member = static_cast<Member>(info.Data().As<v8::Int32>()->Value());
  switch (member) {
    case Member::kAlert:
      RunDialog(info, context, ScriptDialogKind::kAlert);
      return;
    case Member::kConfirm:
      RunDialog(info, context, ScriptDialogKind::kConfirm);
      return;
    case Member::kPrompt:
      RunDialog(info, context, ScriptDialogKind::kPrompt);
      return;
    case Member::kName: {
      if (client) {
        info.GetReturnValue().Set(ToV8(isolate, client->GetWindowName()));
        return;
      }
      // Without a client the name lives in a private property of the global. Before the first
      // assignment that is undefined, so script gets an empty string.
      v8::Local<v8::Value> name;
      if (v8_context->Global()
              ->GetPrivate(v8_context, NameKey(isolate))
              .ToLocal(&name) &&
          name->IsString()) {
        info.GetReturnValue().Set(name);
      } else {
        info.GetReturnValue().SetEmptyString();
      }
      return;
    }
    case Member::kSetName: {
      std::string name;
      // If the conversion throws, the old name stays.
      if (info.Length() < 1 || !StringArgument(info, 0, &name))
        return;
      if (client) {
        client->SetWindowName(std::move(name));
      } else {
        (void)v8_context->Global()->SetPrivate(v8_context, NameKey(isolate),
                                               ToV8(isolate, name));
      }
      return;
    }
    case Member::kScreen:
      info.GetReturnValue().Set(ScreenObject(isolate, v8_context));
      return;
    case Member::kScreenX:
      info.GetReturnValue().Set(ScreenInfoOf(context).window.x);
      return;
    case Member::kScreenY:
      info.GetReturnValue().Set(ScreenInfoOf(context).window.y);
      return;
    case Member::kMoveTo:
      MoveResize(info, context, member, "moveTo");
      return;
    case Member::kMoveBy:
      MoveResize(info, context, member, "moveBy");
      return;
    case Member::kResizeTo:
      MoveResize(info, context, member, "resizeTo");
      return;
    case Member::kResizeBy:
      MoveResize(info, context, member, "resizeBy");
      return;
    case Member::kScroll:
      return;  // nothing scrolls without layout
  }
}

// The setter of a replaceable member: the script's value becomes an own data
// property in the member's place (`var screenX = ...` in an old script).
void ReplaceCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() < 1 || !info.This()->IsObject())
    return;
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  // Defining an own property matters here: an ordinary Set would find the accessor again and call
  // this setter without end. The data carries the property's name, since one callback serves each
  // replaceable member.
  if (info.This()
          .As<v8::Object>()
          ->CreateDataProperty(context, info.Data().As<v8::Name>(), info[0])
          .IsNothing()) {
    return;  // what stopped it is thrown
  }
}

}  // namespace

// The name is passed as the function's data, where ReplaceCallback reads it. The script's value is
// kept as given, without conversion.
v8::Local<v8::FunctionTemplate> ReplaceableMemberSetter(v8::Isolate* isolate,
                                                        const char* name) {
  return v8::FunctionTemplate::New(
      isolate, &ReplaceCallback, ToV8(isolate, name),
      v8::Local<v8::Signature>(), 1, v8::ConstructorBehavior::kThrow);
}

std::string CutUtf8(std::string text, size_t max_bytes) {
  // Past this check text[max_bytes] exists, so the loop below can read it.
  if (text.size() <= max_bytes)
    return text;
  size_t size = max_bytes;
  // text[size] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
  // would split a character, so it moves back to that character's first byte. "aé" is 61 C3 A9;
  // with a limit of 2, A9 moves the cut to 1, C3 stops it, and "a" remains.
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
    --size;
  text.resize(size);
  return text;
}

void AddNoLayoutElementMembers(v8::Isolate* isolate,
                               v8::Local<v8::FunctionTemplate> element) {
  // With this signature V8 throws a TypeError when a member is called on something not made from
  // the `element` template.
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, element);
  auto make = [&](v8::FunctionCallback callback, int length) {
    return v8::FunctionTemplate::New(isolate, callback, v8::Local<v8::Value>(),
                                     signature, length,
                                     v8::ConstructorBehavior::kThrow);
  };
  auto zero = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(0);
  };
  auto nothing = [](const v8::FunctionCallbackInfo<v8::Value>&) {};
  // Each call returns a new empty array, so script changing one doesn't affect the next.
  auto no_rects = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(v8::Array::New(info.GetIsolate()));
  };
  // Members go on the prototype, so elements inherit them and script can override them on a single
  // element.
  v8::Local<v8::ObjectTemplate> prototype = element->PrototypeTemplate();
  for (const char* name : {"scrollWidth", "scrollHeight"})
    prototype->SetAccessorProperty(ToV8(isolate, name), make(zero, 0));
  for (const char* name : {"scrollIntoView", "scroll", "scrollTo", "scrollBy"})
    prototype->Set(isolate, name, make(nothing, 0));
  prototype->Set(isolate, "getClientRects", make(no_rects, 0));
}

void AddDomWindowMembers(v8::Isolate* isolate,
                         v8::Local<v8::ObjectTemplate> global) {
  // No signature is set, so the receiver goes unchecked. `length` is only what script reads as the
  // function's length; MoveResize enforces its two arguments itself.
  auto function = [&](Member member, int length) {
    return v8::FunctionTemplate::New(
        isolate, &MemberCallback, v8::Integer::New(isolate, int(member)),
        v8::Local<v8::Signature>(), length, v8::ConstructorBehavior::kThrow);
  };
  struct Method {
    const char* name;
    Member member;
    int length;
  };
  // clang-format off
  const Method kMethods[] = {
      {"alert", Member::kAlert, 0}, {"confirm", Member::kConfirm, 0},
      {"prompt", Member::kPrompt, 0}, {"moveTo", Member::kMoveTo, 2},
      {"moveBy", Member::kMoveBy, 2}, {"resizeTo", Member::kResizeTo, 2},
      {"resizeBy", Member::kResizeBy, 2}, {"scroll", Member::kScroll, 0},
  };
  struct Property {
    const char* name;
    Member getter;
  };
  const Property kProperties[] = {
      {"screen", Member::kScreen},
      {"screenX", Member::kScreenX}, {"screenLeft", Member::kScreenX},
      {"screenY", Member::kScreenY}, {"screenTop", Member::kScreenY},
  };
  // clang-format on
  for (const Method& method : kMethods)
    global->Set(isolate, method.name, function(method.member, method.length));
  // Aliases such as screenX and screenLeft share a getter, but each has its own setter, so
  // replacing one leaves the other live.
  for (const Property& property : kProperties) {
    global->SetAccessorProperty(
        ToV8(isolate, property.name), function(property.getter, 0),
        ReplaceableMemberSetter(isolate, property.name));
  }
  // Unlike the properties above, assigning `name` keeps the accessor and converts the value: after
  // `name = 5`, the string "5" is what gets stored.
  global->SetAccessorProperty(ToV8(isolate, "name"), function(Member::kName, 0),
                              function(Member::kSetName, 1));
}

}  // namespace engine
