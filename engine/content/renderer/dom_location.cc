// window.location: one native function per member, the member in its data.
#include "engine/content/renderer/dom_location.h"

#include <string>
#include <string_view>

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

// What a `location` member does; the function's data.
enum class LocationMember {
  // Zero, and so what LocationCallback falls back to when a function's data does not read as a
  // number. LocationPart has no case for it: its default returns the whole URL.
  kHref,
  kProtocol,
  kHost,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kOrigin,
  kAssign,
  kReplace,
  kReload,
  // Shared by two setters, that of href and that of window.location itself.
  kSetHref,
  kSetHash,
};

// Rebuilds a part from the canonical URL with its punctuation: the scheme gets its ':' back, while
// '?', '#' and the port's ':' are added only when there is something to follow them. With port
// 8080 and query a=1, kHost ends in ":8080", kPort is "8080" and kSearch is "?a=1"; with neither,
// kHost is the bare host and the other two are empty strings.
std::string LocationPart(const CanonicalUrl& url, LocationMember member) {
  switch (member) {
    case LocationMember::kProtocol:
      return std::string(url.scheme()) + ":";
    case LocationMember::kHost:
      return std::string(url.host()) +
             (url.port().empty() ? "" : ":" + std::string(url.port()));
    case LocationMember::kHostname:
      return std::string(url.host());
    case LocationMember::kPort:
      return std::string(url.port());
    case LocationMember::kPathname:
      return std::string(url.path());
    case LocationMember::kSearch:
      return url.query().empty() ? "" : "?" + std::string(url.query());
    case LocationMember::kHash:
      return url.ref().empty() ? "" : "#" + std::string(url.ref());
    case LocationMember::kOrigin:
      return UrlOrigin::Create(url).Serialize();
    default:
      return url.spec();
  }
}

// The argument as a string the way script converts it; false with the
// exception pending when it cannot be converted.
bool ArgumentText(const v8::FunctionCallbackInfo<v8::Value>& info,
                  std::string* text) {
  v8::Isolate* isolate = info.GetIsolate();
  // An assignment hands its setter one value, so this is for calls such as assign() with nothing
  // in the brackets.
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, "1 argument required, but only 0 present.")));
    return false;
  }
  v8::Local<v8::String> string;
  // Converting an object can run the page's own toString, which may throw; that exception is left
  // pending for the caller's script.
  if (!info[0]->ToString(isolate->GetCurrentContext()).ToLocal(&string))
    return false;
  // The length goes along with the pointer below, so text with a NUL inside is not cut short
  // there.
  v8::String::Utf8Value utf8(isolate, string);
  *text = std::string(*utf8 ? *utf8 : "", size_t(utf8.length()));
  return true;
}

// Runs for each function made by InstallLocation's helper. The member comes from the function's
// data and the frame from the current context, which inside a callback is the one the function was
// made in, so the receiver is not looked at.
void LocationCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  RendererFrame* frame = RendererFrame::FromContext(context);
  if (!frame)
    return;  // the document this location was for is gone
  const auto member = static_cast<LocationMember>(
      info.Data()->Int32Value(context).FromMaybe(0));
  // Made anew on each call, so the parts follow the document's URL when it changes.
  const CanonicalUrl current(frame->GetDocumentUrl());
  switch (member) {
    case LocationMember::kReload:
      frame->GoToHistoryOffset(0);
      return;
    case LocationMember::kAssign:
    case LocationMember::kReplace:
    case LocationMember::kSetHref: {
      std::string target;
      if (!ArgumentText(info, &target))
        return;
      // Relative text resolves against the frame's base URL, which can differ from the document's
      // URL.
      CanonicalUrl url = frame->GetBaseUrl().Resolve(target);
      if (!url.is_valid()) {
        ThrowDomException(isolate,
                          DomStatus(DomExceptionCode::kSyntaxError,
                                    "'" + target + "' is not a valid URL."));
        return;
      }
      // Only replace() passes true; assign() and both setters pass false.
      frame->NavigateFromPage(url, member == LocationMember::kReplace);
      return;
    }
    case LocationMember::kSetHash: {
      std::string fragment;
      if (!ArgumentText(info, &fragment))
        return;
      // One leading '#' is optional: "#top" and "top" mean the same, and "##top" keeps its second
      // '#'.
      if (!fragment.empty() && fragment[0] == '#')
        fragment.erase(0, 1);
      // Resolved against the document's own URL and not the base URL, so that only the fragment
      // can change. If the URL ends in "#a", setting "a" stops at the check below, while setting
      // "" gives an empty ref and navigates.
      CanonicalUrl url = current.WithoutRef().Resolve("#" + fragment);
      // The same fragment again navigates nowhere.
      if (!url.is_valid() || url.ref() == current.ref())
        return;
      frame->NavigateFromPage(url, false);
      return;
    }
    default:
      info.GetReturnValue().Set(ToV8(isolate, LocationPart(current, member)));
  }
}

}  // namespace

void InstallLocation(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // The object and functions below are created in the current context, so `context` has to be
  // entered first.
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> location = v8::Object::New(isolate);
  auto function = [&](LocationMember member) {
    return v8::Function::New(context, &LocationCallback,
                             v8::Integer::New(isolate, int(member)))
        .ToLocalChecked();
  };
  struct Part {
    const char* name;
    LocationMember member;
  };
  // These get a getter and no setter, so an assignment from script leaves them as they are.
  constexpr Part kParts[] = {
      {"protocol", LocationMember::kProtocol},
      {"host", LocationMember::kHost},
      {"hostname", LocationMember::kHostname},
      {"port", LocationMember::kPort},
      {"pathname", LocationMember::kPathname},
      {"search", LocationMember::kSearch},
      {"origin", LocationMember::kOrigin},
  };
  for (const Part& part : kParts)
    location->SetAccessorProperty(ToV8(isolate, part.name),
                                  function(part.member));
  location->SetAccessorProperty(ToV8(isolate, "href"),
                                function(LocationMember::kHref),
                                function(LocationMember::kSetHref));
  location->SetAccessorProperty(ToV8(isolate, "hash"),
                                function(LocationMember::kHash),
                                function(LocationMember::kSetHash));
  struct Method {
    const char* name;
    LocationMember member;
  };
  // toString shares kHref's getter path, so turning the object into a string gives the same text
  // as reading href.
  constexpr Method kMethods[] = {
      {"assign", LocationMember::kAssign},
      {"replace", LocationMember::kReplace},
      {"reload", LocationMember::kReload},
      {"toString", LocationMember::kHref},
  };
  for (const Method& method : kMethods) {
    location->Set(context, ToV8(isolate, method.name), function(method.member))
        .Check();
  }
  // window.location gives the object; assigning to it sets its href.
  v8::Local<v8::Function> getter =
      v8::Function::New(
          context,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            // The data is the location object itself, so each read of window.location gives the
            // same object.
            info.GetReturnValue().Set(info.Data());
          },
          location)
          .ToLocalChecked();
  context->Global()->SetAccessorProperty(ToV8(isolate, "location"), getter,
                                         function(LocationMember::kSetHref),
                                         v8::DontDelete);
}

}  // namespace engine
