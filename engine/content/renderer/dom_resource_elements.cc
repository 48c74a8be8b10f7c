// Links', style elements' and plug-in placeholders' members.
#include "engine/content/renderer/dom_resource_elements.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/string_util.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_css_rules.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_link_members.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_resource_loads.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Gives script the URL, reflected and `crossOrigin` attributes of links and related elements, and
// the `sheet` object of links and style elements. A table of getter and setter rows is installed
// on the shared Element prototype, so the getters test the tag themselves and return undefined for
// other elements. `sheet` goes through StyleSheetOf, which picks the CSS text and a key for it,
// and returns the sheet kept on the element's wrapper while that key still matches; otherwise
// MakeSheet builds a new one.
void Set(v8::Local<v8::Context> context,
         v8::Local<v8::Object> object,
         const char* key,
         v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  // Defines an own property directly, so no setter that script put on Object.prototype runs.
  // Check() ends the process on failure, so this suits only fresh objects that accept new
  // properties.
  object->CreateDataProperty(context, ToV8(isolate, key), value).Check();
}

// ForApi looks the key up in an isolate-wide registry, so the same name gives the same key on each
// call; that is how StyleSheetOf finds what an earlier call stored.
v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, const char* name) {
  return v8::Private::ForApi(isolate, ToV8(isolate, name));
}

// Builds a plain object that is a snapshot of `text`: the rules are split once, here, and later
// changes to the element show only when StyleSheetOf builds another sheet.
v8::Local<v8::Object> MakeSheet(v8::Isolate* isolate,
                                DomElement* element,
                                v8::Local<v8::Object> wrapper,
                                v8::Local<v8::Value> href,
                                const std::string& text) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> sheet = v8::Object::New(isolate);
  Set(context, sheet, "href", href);
  Set(context, sheet, "ownerNode", wrapper);
  Set(context, sheet, "type", ToV8(isolate, "text/css"));
  const std::string* title = element->GetAttribute("title");
  // A missing title attribute reads as null, while an empty one stays an empty string.
  Set(context, sheet, "title",
      title ? ToV8(isolate, *title).As<v8::Value>()
            : v8::Null(isolate).As<v8::Value>());
  Set(context, sheet, "disabled", v8::False(isolate));
  const std::vector<CssRuleText> rules = SplitCssRules(text);
  v8::Local<v8::Array> list = v8::Array::New(isolate, int(rules.size()));
  for (size_t i = 0; i < rules.size(); ++i) {
    v8::Local<v8::Object> rule = v8::Object::New(isolate);
    Set(context, rule, "type", v8::Integer::New(isolate, rules[i].type));
    Set(context, rule, "cssText", ToV8(isolate, rules[i].css_text));
    // Sheet and rules refer to each other, which the garbage collector handles as a cycle.
    Set(context, rule, "parentStyleSheet", sheet);
    list->Set(context, uint32_t(i), rule).Check();
  }
  // Both names hold the same array, so they compare equal and a change through one shows in the
  // other.
  Set(context, sheet, "cssRules", list);
  Set(context, sheet, "rules", list);
  return sheet;
}

// The href of a link (<a>, <area>, <link>) and a placeholder's data read as
// the URL they name (resolved against the document's base URL), as written
// when they name none, "" when absent. A <base>'s href resolves against the
// document's own URL, since it is what sets the base URL.
void UrlAttribute(Holder h,
                  Args* a,
                  std::initializer_list<const char*> tags,
                  const char* name) {
  DomElement* e = ElementOf(h, a);
  if (!e)
    return;
  // An element whose tag is not listed yields undefined, as if it had no such member; a listed one
  // without the attribute yields "".
  bool has_member = false;
  for (const char* tag : tags)
    has_member = has_member || e->HasTagName(tag);
  if (!has_member)
    return a->SetReturnValue(v8::Undefined(a->isolate()));
  const std::string* value = e->GetAttribute(name);
  if (!value)
    return a->Return(std::string());
  CanonicalUrl url;
  // With no document `url` stays invalid, and the attribute is returned as written, just as when
  // resolving fails.
  if (DomDocument* document = e->document()) {
    const CanonicalUrl base =
        e->HasTagName("base")
            ? CanonicalUrl(document->inherited_base_url().empty()
                               ? document->url()
                               : document->inherited_base_url())
            : DocumentBaseUrl(*document);
    url = base.Resolve(*value);
  }
  a->Return(url.is_valid() ? url.spec() : *value);
}

// NAME serves as both the member name and the content attribute. The tags are expanded inside the
// lambdas, which therefore capture nothing and can convert to plain function pointers.
#define URL_MEMBER(NAME, ...)                                               \
  {                                                                         \
    NAME, nullptr,                                                          \
        [](Holder h, Args* a) { UrlAttribute(h, a, {__VA_ARGS__}, NAME); }, \
        [](Holder h, Args* a) { SetReflectedAttribute(h, a, {__VA_ARGS__}, NAME); }  \
  }

// clang-format off
const DomMemberRow kResourceElementRows[] = {
    URL_MEMBER("href", "a", "area", "link", "base"),
    URL_MEMBER("data", "object"),
    DOM_REFLECTED_ATTRIBUTE_ROW("rel", "rel", "link", "a", "area"),
    DOM_REFLECTED_ATTRIBUTE_ROW("as", "as", "link"),
    DOM_REFLECTED_ATTRIBUTE_ROW("media", "media", "link"),
    DOM_REFLECTED_ATTRIBUTE_ROW("width", "width", "embed", "object"),
    DOM_REFLECTED_ATTRIBUTE_ROW("height", "height", "embed", "object"),
    {"crossOrigin", nullptr, [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e) return;
       if (!e->HasTagName("link") && !e->HasTagName("script"))
         return a->SetReturnValue(v8::Undefined(a->isolate()));
       const std::string* value = e->GetAttribute("crossorigin");
       if (!value) return a->SetReturnValue(v8::Null(a->isolate()));
       // Any present value other than "use-credentials" reads as "anonymous": "USE-CREDENTIALS"
       // gives "use-credentials", while "" and "other" give "anonymous".
       a->Return(std::string(EqualsCaseInsensitiveASCII(*value, "use-credentials")
                                 ? "use-credentials" : "anonymous")); },
     [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e || (!e->HasTagName("link") && !e->HasTagName("script"))) return;
       // Peeking leaves the argument in place for NextString below. Null or a missing argument
       // removes the attribute, after which the getter returns null; undefined is not null and
       // goes on to the string conversion.
       v8::Local<v8::Value> value = a->PeekNext();
       if (value.IsEmpty() || value->IsNull()) {
         e->RemoveAttribute("crossorigin");
         return;
       }
       std::string text;
       // When the conversion fails, the attribute keeps its old value.
       if (NextString(a, &text)) e->SetAttribute("crossorigin", std::move(text)); }},
    {"sheet", nullptr, [](Holder h, Args* a) {
       if (DomElement* e = ElementOf(h, a))
         a->SetReturnValue(StyleSheetOf(a->isolate(), e, h)); }, nullptr},
};
// clang-format on

#undef URL_MEMBER

}  // namespace

void AddResourceElementMembers(v8::Isolate* isolate,
                               v8::Local<v8::FunctionTemplate> element) {
  ApplyMemberRows(isolate, element->PrototypeTemplate(), "Element",
                  kResourceElementRows);
  AddLinkMembers(isolate, element);
}

// Returns undefined for elements that cannot have a sheet and null for those that have none now.
// Repeated reads give the same object while the key is unchanged, so script can compare sheets and
// keep its own properties on them.
v8::Local<v8::Value> StyleSheetOf(v8::Isolate* isolate,
                                  DomElement* element,
                                  v8::Local<v8::Object> wrapper) {
  const bool is_link = element->HasTagName("link");
  if (!is_link && !element->HasTagName("style"))
    return v8::Undefined(isolate);
  // What the sheet is made of now, and what names that text.
  std::string text;
  v8::Local<v8::Value> href;
  v8::Local<v8::Value> key;
  if (is_link) {
    const DomResourceState* state = element->resource_state().get();
    if (!state || !state->sheet_loaded)
      return v8::Null(isolate);
    text = state->sheet_text;
    href = ToV8(isolate, state->sheet_url);
    // A link is keyed by its load generation instead of its text, so a new generation gives a new
    // sheet even if the text is equal.
    key = v8::Number::New(isolate, double(state->generation));
  } else {
    // A disconnected style element has no sheet, but the kept one stays on the wrapper:
    // reconnecting it with the same text returns the same object.
    if (!element->IsConnected())
      return v8::Null(isolate);
    text = element->TextContent();
    href = v8::Null(isolate);
    // The text is its own key, so any edit to the element's content leads to a new sheet.
    key = ToV8(isolate, text);
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Private> sheet_key = PrivateKey(isolate, "vornelle.sheet");
  v8::Local<v8::Private> text_key = PrivateKey(isolate, "vornelle.sheetKey");
  v8::Local<v8::Value> kept;
  v8::Local<v8::Value> kept_key;
  // On the first read the private property is absent and comes back as undefined, so IsObject
  // fails and a sheet is built. StrictEquals compares numbers and strings by value, so a freshly
  // made key can match the stored one.
  if (wrapper->GetPrivate(context, sheet_key).ToLocal(&kept) &&
      kept->IsObject() &&
      wrapper->GetPrivate(context, text_key).ToLocal(&kept_key) &&
      kept_key->StrictEquals(key)) {
    return kept;
  }
  v8::Local<v8::Object> sheet =
      MakeSheet(isolate, element, wrapper, href, text);
  // The sheet and its key are stored as a pair, since the test above needs both; if either write
  // fails the caller gets null.
  if (wrapper->SetPrivate(context, sheet_key, sheet).IsNothing() ||
      wrapper->SetPrivate(context, text_key, key).IsNothing()) {
    return v8::Null(isolate);
  }
  return sheet;
}

}  // namespace engine
