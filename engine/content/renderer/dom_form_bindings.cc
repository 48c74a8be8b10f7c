// Rows of forms and their controls on Element (one element class: each row
// answers undefined, or does nothing, for elements it does not concern).
#include <string>
#include <vector>

#include "engine/base/string_util.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_inserted_scripts.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Installs on Element's prototype the script-visible properties and methods of forms, fields,
// options, datalists and file inputs. A row typically unwraps its holder with ElementOf, tests the
// tag, and then reflects a content attribute or hands over to a form helper such as FormOwner,
// SubmitForm or SelectedIndex. Boolean and string attributes share templated getters and setters
// that are fixed to one attribute name at compile time. Setters here read their argument before
// they act and change nothing when that read fails. The only state the rows store themselves is
// the FileList cached on a file input's wrapper.
bool IsFormControl(const DomElement* e) {
  for (const char* tag : {"input", "button", "select", "textarea", "fieldset",
                          "output", "object", "option", "optgroup"}) {
    if (e->HasTagName(tag))
      return true;
  }
  return false;
}

bool IsForm(const DomElement* e) {
  return e->HasTagName("form");
}

void ReturnElements(Args* args, const std::vector<DomElement*>& elements) {
  DomScriptContext* context =
      DomScriptContext::From(args->isolate()->GetCurrentContext());
  v8::Local<v8::Context> v8_context = args->isolate()->GetCurrentContext();
  v8::Local<v8::Array> array =
      v8::Array::New(args->isolate(), int(elements.size()));
  for (size_t i = 0; i < elements.size() && context; ++i) {
    // An empty result from Set means that a script exception is pending, so the function leaves
    // without setting a return value.
    if (array->Set(v8_context, uint32_t(i), context->Wrap(elements[i]))
            .IsNothing()) {
      return;
    }
  }
  args->SetReturnValue(array);
}

void Undefined(Args* args) {
  args->SetReturnValue(v8::Undefined(args->isolate()));
}

// A boolean content attribute of form controls (and of forms, with
// kOnForm), reflected.
template <const char* kAttribute, bool kOnForm>
void GetBool(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  if (!e)
    return;
  // kOnForm widens the test to the form element itself. noValidate is installed with it on;
  // disabled, readOnly, required and multiple are installed with it off, so they read undefined on
  // a form.
  if (!IsFormControl(e) && !(kOnForm && IsForm(e)))
    return Undefined(a);
  a->Return(e->HasAttribute(kAttribute));
}

template <const char* kAttribute, bool kOnForm>
void SetBool(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  bool on = false;
  // The argument is read before the kind of element is tested, so the conversion takes place even
  // where the row then does nothing.
  if (!e || !NextBool(a, &on))
    return;
  if (!IsFormControl(e) && !(kOnForm && IsForm(e)))
    return;
  // A boolean attribute counts by its presence and not its text: true stores an empty value, false
  // removes the attribute. Writing the word "false" would still read back as true through
  // HasAttribute.
  if (on)
    e->SetAttribute(kAttribute, std::string());
  else
    e->RemoveAttribute(kAttribute);
}

// Named arrays are needed here because a string literal cannot be a template argument, while the
// address of a static array can.
constexpr char kDisabled[] = "disabled";
constexpr char kReadOnly[] = "readonly";
constexpr char kRequired[] = "required";
constexpr char kMultiple[] = "multiple";
constexpr char kNoValidate[] = "novalidate";

// A missing type and an empty one both come back as an empty string, so callers need no null test.
// The lower-casing lets them compare with plain lower-case keywords.
std::string LowerType(const DomElement* e) {
  const std::string* type = e->GetAttribute("type");
  return type ? ToLowerASCII(*type) : std::string();
}

// Reports the effective type and not the raw attribute for inputs, buttons and selects. An input
// with type="EMAIL" reads "email", and one with an unknown type or none reads "text"; the
// attribute itself is left as written.
void TypeGetter(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  if (!e)
    return;
  if (e->HasTagName("input")) {
    static constexpr const char* kKnown[] = {
        "text",   "search",   "url",   "tel",   "email",  "password",
        "hidden", "checkbox", "radio", "file",  "submit", "image",
        "reset",  "button",   "color", "range", "date",   "datetime-local",
        "month",  "time",     "week",  "number"};
    const std::string type = LowerType(e);
    for (const char* known : kKnown) {
      if (type == known)
        return a->Return(type);
    }
    return a->Return(std::string("text"));
  }
  if (e->HasTagName("button")) {
    const std::string type = LowerType(e);
    // Anything other than "reset" and "button", a missing type included, makes a submit button.
    // requestSubmit applies the same rule to its argument, so the two must change together.
    return a->Return(
        type == "reset" || type == "button" ? type : std::string("submit"));
  }
  if (e->HasTagName("select")) {
    // A select has no type of its own to reflect; the value follows the multiple attribute and
    // changes as soon as that does.
    return a->Return(std::string(e->HasAttribute("multiple") ? "select-multiple"
                                                             : "select-one"));
  }
  if (e->HasTagName("textarea"))
    return a->Return(std::string("textarea"));
  if (e->HasTagName("fieldset"))
    return a->Return(std::string("fieldset"));
  // Others (script, link, style, ...) reflect their attribute.
  const std::string* type = e->GetAttribute("type");
  a->Return(type ? *type : std::string());
}

// A plug-in placeholder's name (embed.name, object.name).
template <const char* kAttribute>
bool IsNamedPlaceholder(const DomElement* e) {
  // Compares the characters through string_view, since == on two const char pointers would compare
  // addresses. For any attribute but "name" the result is false whatever the element. "object"
  // already passes IsFormControl, so "embed" is the tag this adds for GetString and SetString.
  return std::string_view(kAttribute) == "name" &&
         (e->HasTagName("embed") || e->HasTagName("object"));
}

// The string attribute `attribute` of controls and forms (and the
// placeholders' name), reflected.
template <const char* kAttribute>
void GetString(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  if (!e)
    return;
  if (!IsFormControl(e) && !IsForm(e) && !IsNamedPlaceholder<kAttribute>(e))
    return Undefined(a);
  // A missing attribute reads as an empty string, whereas an element the row does not concern has
  // already answered undefined.
  const std::string* value = e->GetAttribute(kAttribute);
  a->Return(value ? *value : std::string());
}

template <const char* kAttribute>
void SetString(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  std::string value;
  if (!e || !a->GetNext(&value))
    return;
  if (IsFormControl(e) || IsForm(e) || IsNamedPlaceholder<kAttribute>(e))
    e->SetAttribute(kAttribute, std::move(value));
}

constexpr char kName[] = "name";
constexpr char kPattern[] = "pattern";
constexpr char kPlaceholder[] = "placeholder";

void SetType(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  std::string value;
  if (!e || !a->GetNext(&value))
    return;
  // Written for any element, with no test of the tag, because TypeGetter also reflects the
  // attribute on elements such as script and link. The text is stored as given; the mapping to
  // known keywords happens on reading.
  e->SetAttribute("type", std::move(value));
}

// Forms' attributes that read as URLs or keywords.
void ActionGetter(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  if (!e)
    return;
  if (!IsForm(e))
    return Undefined(a);
  const std::string* action = e->GetAttribute("action");
  // Resolved as a submission resolves it: against the base URL.
  CanonicalUrl base =
      e->document() ? DocumentBaseUrl(*e->document()) : CanonicalUrl();
  // A missing or empty action stands for the base URL itself. With a base in the directory /shop/,
  // the action "send" gives /shop/send.
  CanonicalUrl url = action && !action->empty() ? base.Resolve(*action) : base;
  // When resolution fails, script gets the attribute's raw text back, or an empty string if there
  // is no attribute.
  a->Return(url.is_valid() ? url.spec() : (action ? *action : std::string()));
}

void MethodGetter(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  if (!e)
    return;
  if (!IsForm(e))
    return Undefined(a);
  const std::string* method = e->GetAttribute("method");
  std::string lower = method ? *method : std::string();
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  // Only "post", in any letter case, reads as "post"; a missing, empty or unknown method reads as
  // "get".
  a->Return(std::string(lower == "post" ? "post" : "get"));
}

// Guards the methods that make sense only on a form. Null means either that the holder gave no
// element or that a TypeError has been thrown; callers return at once in both cases. Unlike the
// property rows, which answer undefined, a wrong element is an error here.
DomElement* FormOf(Holder h, Args* a, const char* member) {
  DomElement* e = ElementOf(h, a);
  if (e && !IsForm(e)) {
    a->ThrowTypeError(std::string("Illegal invocation: ") + member +
                      "() is a method of form elements.");
    return nullptr;
  }
  return e;
}

v8::Local<v8::Context> CurrentContext(Args* a) {
  return a->isolate()->GetCurrentContext();
}

}  // namespace

// Adds the rows to the prototype template, so elements of every tag share them and each row has to
// sort out the tag for itself. The unary plus before a lambda turns it into a plain function
// pointer, which works only while the lambda captures nothing; whatever a row needs must come from
// its holder and arguments.
void InstallFormRows(v8::Isolate* isolate,
                     v8::Local<v8::FunctionTemplate> element) {
  BindingTemplateBuilder(isolate, "Element", element->PrototypeTemplate())
      .SetProperty(
          "form",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!IsFormControl(e))
              return Undefined(a);
            DomElement* control = e;
            if (e->HasTagName("option")) {
              // An option's form is its select's.
              DomNode* up = e->parent();
              // Climbs past an optgroup, or any other element in between, to the nearest select.
              // The loop also ends at a non-element parent or at the top of a detached tree, and
              // `control` is then null, so the row passes null instead of asking FormOwner.
              while (up && up->IsElement() &&
                     !up->AsElement()->HasTagName("select")) {
                up = up->parent();
              }
              control = up && up->IsElement() ? up->AsElement() : nullptr;
            }
            ReturnNode(a, control ? FormOwner(control) : nullptr);
          })
      .SetProperty(
          "elements",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!IsForm(e) && !e->HasTagName("fieldset"))
              return Undefined(a);
            if (IsForm(e))
              return ReturnElements(a, FormElements(e));
            std::vector<DomElement*> inside;
            // A fieldset's elements are those of its form owner that have the fieldset among their
            // ancestors. The walk starts at each control's parent, so the fieldset never lists
            // itself, and a control inside a nested fieldset is listed for the inner and the outer
            // one. The order is that of FormElements.
            for (DomElement* c : FormElements(FormOwner(e))) {
              for (DomNode* n = c->parent(); n; n = n->parent()) {
                if (n == e) {
                  inside.push_back(c);
                  // Ends only the climb through the ancestors; the outer loop goes on with the
                  // next control.
                  break;
                }
              }
            }
            ReturnElements(a, inside);
          })
      .SetMethod(
          "submit",
          +[](Holder h, Args* a) {
            // No submitter is passed, and the flag tells SubmitForm that the request came from
            // submit() and not from requestSubmit().
            if (DomElement* form = FormOf(h, a, "submit"))
              SubmitForm(form, nullptr, /*from_submit_call=*/true);
          })
      .SetMethod(
          "requestSubmit",
          +[](Holder h, Args* a) {
            DomElement* form = FormOf(h, a, "requestSubmit");
            if (!form)
              return;
            DomElement* submitter = nullptr;
            // A missing, null or undefined argument means no submitter. Anything else must pass
            // both checks below before the form is submitted.
            if (a->Length() > 0 && !a->PeekNext()->IsNullOrUndefined()) {
              DomNode* node = DomScriptContext::Unwrap(a->PeekNext());
              DomElement* given =
                  node && node->IsElement() ? node->AsElement() : nullptr;
              const std::string type = given ? LowerType(given) : "";
              // A button without a type counts as a submit button, but an input without one does
              // not, since it is a text field. A value that is not an element leaves `given` null
              // and fails here too.
              const bool submit_button =
                  given && ((given->HasTagName("button") && type != "reset" &&
                             type != "button") ||
                            (given->HasTagName("input") &&
                             (type == "submit" || type == "image")));
              if (!submit_button) {
                a->ThrowTypeError(
                    "requestSubmit: the submitter is not a submit button.");
                return;
              }
              // Ownership is decided by FormOwner and not by the tree position alone. The kind of
              // button is tested first, so a wrong kind gives a TypeError even when the element
              // belongs to another form as well.
              if (FormOwner(given) != form) {
                a->ThrowError(
                    "NotFoundError: The submitter is not owned by this form.");
                return;
              }
              submitter = given;
            }
            SubmitForm(form, submitter, /*from_submit_call=*/false);
          })
      .SetMethod(
          "reset",
          +[](Holder h, Args* a) {
            if (DomElement* form = FormOf(h, a, "reset"))
              ResetForm(form);
          })
      .SetMethod(
          "checkValidity",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            // A form is answered for through CheckFormValidity, any other element through
            // IsControlValid, so the row never reads undefined.
            if (IsForm(e))
              return a->Return(CheckFormValidity(CurrentContext(a), e));
            a->Return(IsControlValid(CurrentContext(a), e));
          })
      .SetMethod(
          "reportValidity",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (IsForm(e))
              return a->Return(CheckFormValidity(CurrentContext(a), e));
            a->Return(IsControlValid(CurrentContext(a), e));
          })
      .SetProperty(
          "action", &ActionGetter,
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            std::string value;
            // Stores the text unresolved. ActionGetter resolves it on each read, so the value
            // script reads back may differ from the one it wrote, and it follows a later change of
            // the base URL.
            if (e && a->GetNext(&value) && IsForm(e))
              e->SetAttribute("action", std::move(value));
          })
      .SetProperty(
          "method", &MethodGetter,
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            std::string value;
            if (e && a->GetNext(&value) && IsForm(e))
              e->SetAttribute("method", std::move(value));
          })
      .SetProperty("noValidate", &GetBool<kNoValidate, true>,
                   &SetBool<kNoValidate, true>)
      .SetProperty("disabled", &GetBool<kDisabled, false>,
                   &SetBool<kDisabled, false>)
      .SetProperty("readOnly", &GetBool<kReadOnly, false>,
                   &SetBool<kReadOnly, false>)
      .SetProperty("required", &GetBool<kRequired, false>,
                   &SetBool<kRequired, false>)
      .SetProperty("multiple", &GetBool<kMultiple, false>,
                   &SetBool<kMultiple, false>)
      .SetProperty("name", &GetString<kName>, &SetString<kName>)
      .SetProperty("pattern", &GetString<kPattern>, &SetString<kPattern>)
      .SetProperty("placeholder", &GetString<kPlaceholder>,
                   &SetString<kPlaceholder>)
      .SetProperty("type", &TypeGetter, &SetType)
      .SetProperty(
          "checked",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("input"))
              return Undefined(a);
            // Asks IsChecked for the state, whereas defaultChecked below looks only at whether the
            // checked attribute is present.
            a->Return(IsChecked(e));
          },
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            bool on = false;
            if (e && NextBool(a, &on))
              SetChecked(e, on);
          })
      .SetProperty(
          "defaultChecked",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("input"))
              return Undefined(a);
            a->Return(e->HasAttribute("checked"));
          },
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            bool on = false;
            if (!e || !NextBool(a, &on) || !e->HasTagName("input"))
              return;
            if (on)
              e->SetAttribute("checked", std::string());
            else
              e->RemoveAttribute("checked");
          })
      .SetProperty(
          "defaultValue",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            // A textarea keeps its default in its text content, so both the getter and the setter
            // work on that; an input uses its value attribute.
            if (e->HasTagName("textarea"))
              return a->Return(e->TextContent());
            if (!e->HasTagName("input") && !e->HasTagName("output"))
              return Undefined(a);
            const std::string* value = e->GetAttribute("value");
            a->Return(value ? *value : std::string());
          },
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            std::string value;
            if (!e || !a->GetNext(&value))
              return;
            if (e->HasTagName("textarea"))
              e->SetTextContent(value);
            else if (e->HasTagName("input") || e->HasTagName("output"))
              e->SetAttribute("value", std::move(value));
          })
      .SetProperty(
          "options",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (e->HasTagName("datalist")) {
              std::vector<DomElement*> options;
              for (DomNode* n = e->first_child(); n; n = n->next_sibling()) {
                if (n->IsElement() && n->AsElement()->HasTagName("option")) {
                  options.push_back(n->AsElement());
                }
              }
              return ReturnElements(a, options);
            }
            if (!e->HasTagName("select"))
              return Undefined(a);
            ReturnElements(a, SelectOptions(e));
          })
      .SetProperty(
          "selectedIndex",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("select"))
              return Undefined(a);
            // The index is worked out by SelectedIndex on each read and nothing is cached here, so
            // it follows changes to the options.
            a->Return(SelectedIndex(e));
          },
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            int32_t index = 0;
            if (e && a->GetNext(&index) && e->HasTagName("select"))
              SetSelectedIndex(e, index);
          })
      .SetProperty(
          "selected",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("option"))
              return Undefined(a);
            a->Return(IsOptionSelected(e));
          },
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            bool on = false;
            if (e && NextBool(a, &on))
              SetOptionSelected(e, on);
          })
      .SetProperty(
          "defaultSelected",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("option"))
              return Undefined(a);
            // Reads the attribute, whereas "selected" above asks IsOptionSelected. No setter is
            // given for this row.
            a->Return(e->HasAttribute("selected"));
          })
      .SetProperty(
          "text",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            // One property serves two tags: a script gives its text content as it stands, an
            // option gives what OptionText makes of it. Writing goes to DomInsertedScripts.
            if (e->HasTagName("script"))
              return a->Return(e->TextContent());
            if (!e->HasTagName("option"))
              return Undefined(a);
            a->Return(OptionText(e));
          },
          &DomInsertedScripts::SetScriptText)
      .SetProperty(
          "label",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("option") && !e->HasTagName("optgroup")) {
              return Undefined(a);
            }
            const std::string* label = e->GetAttribute("label");
            // Presence decides, not content: an option with label="" reads as an empty string, and
            // only one without the attribute falls back to its text. An optgroup without a label
            // reads as empty.
            a->Return(label                     ? *label
                      : e->HasTagName("option") ? OptionText(e)
                                                : std::string());
          })
      .SetProperty(
          "index",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("option"))
              return Undefined(a);
            DomNode* up = e->parent();
            // The same climb as in the "form" row, so options inside an optgroup are found in
            // their select as well.
            while (up && up->IsElement() &&
                   !up->AsElement()->HasTagName("select")) {
              up = up->parent();
            }
            std::vector<DomElement*> options =
                up && up->IsElement() ? SelectOptions(up->AsElement())
                                      : std::vector<DomElement*>();
            // The index is the position in SelectOptions: the third option gives 2. An option
            // without a select searches an empty list and ends at the 0 below, the same answer as
            // for a first option.
            for (size_t i = 0; i < options.size(); ++i) {
              if (options[i] == e)
                return a->Return(int32_t(i));
            }
            a->Return(0);
          })
      .SetProperty(
          "files",
          +[](Holder h, Args* a) {
            // The chosen files as File objects, in the order chosen.
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("input") || LowerType(e) != "file")
              return Undefined(a);
            v8::Isolate* isolate = a->isolate();
            v8::Local<v8::Context> context = isolate->GetCurrentContext();
            const auto& state = e->form_control_state();
            // A copy of the list, so the loop below works on its own entries while it creates
            // script objects.
            const std::vector<DomChosenFile> files =
                state ? state->files : std::vector<DomChosenFile>();
            // The same FileList until the next choice.
            const double choice = state ? double(state->files_choice) : 0;
            // ForApi looks the key up by name in a registry of the isolate, so each read gets the
            // same key. Private properties are not visible to page script, which therefore cannot
            // see or replace the cached list through them.
            v8::Local<v8::Private> list_key = v8::Private::ForApi(
                isolate, ToV8(isolate, "vornelle.fileList"));
            v8::Local<v8::Private> choice_key = v8::Private::ForApi(
                isolate, ToV8(isolate, "vornelle.fileListChoice"));
            v8::Local<v8::Value> kept, kept_choice;
            // The cached list is used only if the choice number stored with it equals the current
            // one. A list stored under 3 is returned while the state says 3 and rebuilt once it
            // says 4. On a first read the private property is undefined, fails IsObject and leads
            // to a build.
            if (h->GetPrivate(context, list_key).ToLocal(&kept) &&
                kept->IsObject() &&
                h->GetPrivate(context, choice_key).ToLocal(&kept_choice) &&
                kept_choice->IsNumber() &&
                kept_choice.As<v8::Number>()->Value() == choice) {
              a->SetReturnValue(kept);
              return;
            }
            std::vector<v8::Local<v8::Object>> objects;
            for (const DomChosenFile& chosen : files) {
              v8::Local<v8::Object> file;
              // One file that cannot be made ends the whole read: no partial list is returned or
              // cached, and the next read starts afresh.
              if (!DomNewChosenFile(isolate, chosen.path, chosen.size,
                                    chosen.last_modified)
                       .ToLocal(&file)) {
                return;
              }
              objects.push_back(file);
            }
            v8::Local<v8::Object> list;
            // The list is stored before its number. If storing the number fails, the old number
            // stays beside the new list, does not match, and makes the next read build again.
            if (!DomNewFileList(isolate, objects).ToLocal(&list) ||
                h->SetPrivate(context, list_key, list).IsNothing() ||
                h->SetPrivate(context, choice_key,
                              v8::Number::New(isolate, choice))
                    .IsNothing()) {
              return;
            }
            a->SetReturnValue(list);
          })
      .SetProperty(
          "list",
          +[](Holder h, Args* a) {
            DomElement* e = ElementOf(h, a);
            if (!e)
              return;
            if (!e->HasTagName("input"))
              return Undefined(a);
            const std::string* id = e->GetAttribute("list");
            // The attribute holds an id, looked up in the element's document on every read.
            // Without the attribute or a document the result is null, and so it is when the id
            // belongs to something other than a datalist.
            DomElement* list = id && e->document()
                                   ? e->document()->GetElementById(*id)
                                   : nullptr;
            ReturnNode(a,
                       list && list->HasTagName("datalist") ? list : nullptr);
          })
      .Build();
}

}  // namespace engine
