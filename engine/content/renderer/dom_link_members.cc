// Hyperlink members of <a> and <area>.
#include "engine/content/renderer/dom_link_members.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/string_util.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_url_parts.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

bool HasAnyTag(const DomElement* e, std::initializer_list<const char*> tags) {
  for (const char* tag : tags) {
    if (e->HasTagName(tag))
      return true;
  }
  return false;
}

// The hyperlink behind the receiver: an <a> or <area>. Other elements read
// undefined (when |undefined_otherwise|) and are left alone.
DomElement* LinkOf(Holder h, Args* a, bool undefined_otherwise) {
  // A null from ElementOf ends the call here with no return value set by this function.
  DomElement* e = ElementOf(h, a);
  if (!e)
    return nullptr;
  if (HasAnyTag(e, {"a", "area"}))
    return e;
  // Getters pass true so that a <p>, say, reads undefined. Setters pass false, since they have no
  // result to give.
  if (undefined_otherwise)
    a->SetReturnValue(v8::Undefined(a->isolate()));
  return nullptr;
}

// The link's URL: its href resolved against the document's base URL;
// nullopt without an href or when it does not parse.
std::optional<CanonicalUrl> LinkUrl(const DomElement* e) {
  // A null pointer means the attribute is absent. An empty href is still an href: it goes on to be
  // resolved against the base URL.
  const std::string* href = e->GetAttribute("href");
  DomDocument* document = e->document();
  if (!href || !document)
    return std::nullopt;
  CanonicalUrl url = DocumentBaseUrl(*document).Resolve(*href);
  if (!url.is_valid())
    return std::nullopt;
  return url;
}

// The getter behind the LINK_PART rows and origin. The tag check comes first, so "no URL" (an
// empty string or ":") stays distinct from "not a link" (undefined).
void GetPart(Holder h, Args* a, UrlPart part) {
  DomElement* e = LinkOf(h, a, true);
  if (!e)
    return;
  std::optional<CanonicalUrl> url = LinkUrl(e);
  if (!url)
    return ReturnString(a, part == UrlPart::kProtocol ? ":" : "");
  ReturnString(a, GetUrlPart(*url, part));
}

void SetPart(Holder h, Args* a, UrlPart part) {
  DomElement* e = LinkOf(h, a, false);
  std::string value;
  if (!e || !NextString(a, &value))
    return;
  // The href is read after the value has been taken, so a change made to it while the value was
  // being converted would be seen here.
  std::optional<CanonicalUrl> url = LinkUrl(e);
  CanonicalUrl changed;
  // When ChangeUrlPart refuses the value the attribute is not written at all, so a relative href
  // stays relative and no attribute change happens.
  if (url && ChangeUrlPart(*url, part, value, &changed))
    e->SetAttribute("href", changed.spec());
}

// The referrer policy keywords; any other text reads as "".
std::string ReferrerPolicyOf(const DomElement* e) {
  // Kept in lower case because the entry itself is returned: an attribute of "ORIGIN" matches
  // without regard to case and reads as "origin", while "bogus" matches nothing and reads as "".
  static constexpr const char* kPolicies[] = {
      "no-referrer",
      "no-referrer-when-downgrade",
      "same-origin",
      "origin",
      "strict-origin",
      "origin-when-cross-origin",
      "strict-origin-when-cross-origin",
      "unsafe-url",
  };
  const std::string* value = e->GetAttribute("referrerpolicy");
  if (!value)
    return std::string();
  for (const char* policy : kPolicies) {
    if (EqualsCaseInsensitiveASCII(*value, policy))
      return policy;
  }
  return std::string();
}

// One row with both accessors for a URL part. The part is pasted into each lambda as a constant,
// so the lambdas need no capture. Origin has its own row because it has no setter.
#define LINK_PART(NAME, PART)                                       \
  {                                                                 \
    NAME, nullptr,                                                  \
        [](Holder h, Args* a) { GetPart(h, a, UrlPart::PART); },    \
        [](Holder h, Args* a) { SetPart(h, a, UrlPart::PART); }     \
  }

// clang-format off
const DomMemberRow kLinkRows[] = {
    DOM_REFLECTED_ATTRIBUTE_ROW("target", "target", "a", "area"),
    DOM_REFLECTED_ATTRIBUTE_ROW("download", "download", "a", "area"),
    DOM_REFLECTED_ATTRIBUTE_ROW("hreflang", "hreflang", "a"),
    {"referrerPolicy", nullptr,
     [](Holder h, Args* a) {
       // Not a plain reflected row: the getter lets through known keywords only, while the setter
       // stores whatever text it is given.
       if (DomElement* e = LinkOf(h, a, true)) ReturnString(a, ReferrerPolicyOf(e)); },
     [](Holder h, Args* a) { SetReflectedAttribute(h, a, {"a", "area"}, "referrerpolicy"); }},
    {"relList", nullptr,
     [](Holder h, Args* a) {
       // LinkOf is called for its check alone; on other elements it has already set undefined, and
       // no token list is made. Assigning to relList writes the rel attribute.
       if (LinkOf(h, a, true)) ReturnAttributeTokenList(h, a, "rel"); },
     [](Holder h, Args* a) { SetReflectedAttribute(h, a, {"a", "area"}, "rel"); }},
    {"origin", nullptr, [](Holder h, Args* a) { GetPart(h, a, UrlPart::kOrigin); }, nullptr},
    LINK_PART("protocol", kProtocol),
    LINK_PART("username", kUsername),
    LINK_PART("password", kPassword),
    LINK_PART("host", kHost),
    LINK_PART("hostname", kHostname),
    LINK_PART("port", kPort),
    LINK_PART("pathname", kPathname),
    LINK_PART("search", kSearch),
    LINK_PART("hash", kHash),
};
// clang-format on

#undef LINK_PART

}  // namespace

// Must run before the element template is first instantiated in a context, since V8 templates are
// not to be changed after that.
void AddLinkMembers(v8::Isolate* isolate,
                    v8::Local<v8::FunctionTemplate> element) {
  ApplyMemberRows(isolate, element->PrototypeTemplate(), "Element", kLinkRows);
}

}  // namespace engine
